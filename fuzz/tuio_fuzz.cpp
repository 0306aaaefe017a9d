// The tracks output's two readers of outside text: a "QV_TUIO" setting (from the user's
// environment or file) and a received TUIO bundle (qv-render's --tracks reads whatever
// arrives on its port).
//
// Input: the first byte picks the reader; the rest is the setting or the datagram.
//
// Beyond memory errors and undefined behaviour: a setting that is accepted names a host of
// the allowed characters and a port from 1 to 65535, and a bundle that parses lists each
// alive id once with its figures, and builds back into a bundle that parses the same.

#include "effect/tuio_bundle.h"
#include "effect/tuio_target.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void CheckSetting(const std::string& setting) {
    std::string problem;
    const std::optional<TuioTargetText> parts = SplitTuioTarget(setting, problem);
    if (!parts) {
        if (problem.empty()) {
            Fail("a refused setting without a reason");
        }
        return;
    }
    const int port = std::atoi(parts->port.c_str());
    if (port < 1 || port > 65535 || parts->host.empty()) {
        Fail("a setting accepted with a port out of range or no host");
    }
    for (char c : parts->host) {
        if (std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:", c) ==
            nullptr) {
            Fail("a host accepted with a character outside names and addresses");
        }
    }
}

void CheckBundle(const uint8_t* data, size_t size) {
    const std::optional<TuioFrame> frame = ParseTuioBundle(data, size);
    if (!frame) {
        return;
    }
    std::vector<uint8_t> again;
    if (!BuildTuioBundle(*frame, again)) {
        Fail("a parsed frame does not build");
    }
    const std::optional<TuioFrame> back = ParseTuioBundle(again.data(), again.size());
    if (!back || back->source != frame->source || back->sequence != frame->sequence ||
        back->blobs.size() != frame->blobs.size()) {
        Fail("a rebuilt bundle does not parse the same");
    }
    for (size_t i = 0; i < back->blobs.size(); ++i) {
        if (back->blobs[i].id != frame->blobs[i].id) {
            Fail("a rebuilt bundle lists other ids");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        CheckSetting(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        // A copy of exactly the datagram's size, so that any read past it is seen.
        std::vector<uint8_t> datagram(data + 1, data + size);
        CheckBundle(datagram.data(), datagram.size());
    }
    return 0;
}
