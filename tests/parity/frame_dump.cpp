// The parity check between the Linux module and the Windows DLL: the same input frames go
// through each module in the same runs, and what each drew and sent is compared.
//
//   qv_frame_dump --write-clip CLIP         the built-in clip's frames (Linux build only)
//   qv_frame_dump CLIP DUMP                 every run of CLIP through the module built beside
//                                           this program (the .so, or QuorVantile.dll), into DUMP
//   qv_frame_dump --compare DUMP DUMP       exit 0 when the two agree (Linux build only)
//
// A run is a fresh instance: one with default parameters, then one per debris material with
// the person scope and debris up. Each frame's host framebuffer (RGBA8) and each TUIO bundle
// the instance sent during the frame go into the dump, in order. The input frames come from a
// file so that both modules see the very same bytes, whatever each platform's maths library
// would round differently while drawing the clip.

#include "hostkit/headless_context.h"
#include "hostkit/host_error.h"
#include "hostkit/loopback_socket.h"
#include "tests/support/host_harness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#ifdef QV_WITH_BUILTIN_CLIP
#include "effect/tuio_bundle.h"
#include "tools/qv-render/synthetic_clip.h"

#include <algorithm>
#include <cmath>
#endif

namespace {

constexpr char kClipMagic[8] = {'Q', 'V', 'C', 'L', 'I', 'P', '1', '\n'};
constexpr char kDumpMagic[8] = {'Q', 'V', 'D', 'U', 'M', 'P', '1', '\n'};
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFrames = 24;
constexpr int kMaterials = 12; // "None" .. "Digital"

enum class RecordKind : uint32_t { kPixels = 1, kBundle = 2 };

struct Record {
    RecordKind kind{};
    uint32_t run = 0;
    uint32_t frame = 0;
    std::vector<uint8_t> bytes;
};

void WriteWord(std::ostream& out, uint32_t value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

bool ReadWord(std::istream& in, uint32_t& value) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

bool ReadMagic(std::istream& in, const char (&magic)[8]) {
    char found[8] = {};
    return in.read(found, sizeof found) && std::memcmp(found, magic, sizeof found) == 0;
}

// The clip: its magic, then width, height and frame count, then straight RGBA8 frames, top
// row first.
std::vector<std::vector<uint8_t>> ReadClip(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint32_t width = 0, height = 0, count = 0;
    if (!ReadMagic(in, kClipMagic) || !ReadWord(in, width) || !ReadWord(in, height) ||
        !ReadWord(in, count) || width != kWidth || height != kHeight) {
        throw hostkit::HostError(path + " is not a clip of this check");
    }
    std::vector<std::vector<uint8_t>> frames(count, std::vector<uint8_t>(kWidth * kHeight * 4));
    for (auto& frame : frames) {
        if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<long>(frame.size()))) {
            throw hostkit::HostError(path + " ends early");
        }
    }
    return frames;
}

// The harness takes its pictures bottom row first.
std::vector<uint8_t> BottomRowFirst(const std::vector<uint8_t>& topRowFirst) {
    std::vector<uint8_t> turned(topRowFirst.size());
    const size_t stride = kWidth * 4;
    for (size_t y = 0; y < kHeight; ++y) {
        std::memcpy(turned.data() + y * stride, topRowFirst.data() + (kHeight - 1 - y) * stride,
                    stride);
    }
    return turned;
}

void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

int Dump(const std::string& clipPath, const std::string& dumpPath) {
    const std::vector<std::vector<uint8_t>> clip = ReadClip(clipPath);
    // The frame clock follows the host's time, and the tracks go to a socket of our own:
    // both read by the module when it loads and when it first sends.
    hostkit::LoopbackSocket tracks;
    SetVariable("FX_DEMO_CLOCK", "1");
    SetVariable("QV_TUIO", tracks.Target());
    hostkit::ProcessContext();

    std::ofstream out(dumpPath, std::ios::binary);
    out.write(kDumpMagic, sizeof kDumpMagic);
    auto write = [&](RecordKind kind, uint32_t run, uint32_t frame,
                     const std::vector<uint8_t>& bytes) {
        WriteWord(out, static_cast<uint32_t>(kind));
        WriteWord(out, run);
        WriteWord(out, frame);
        WriteWord(out, static_cast<uint32_t>(bytes.size()));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    };

    std::vector<uint8_t> datagram;
    for (uint32_t run = 0; run < kMaterials; ++run) {
        // The first run's instance rehearses its programs offstage (the shader warm-up), the
        // others start cold: both ways draw the same pixels, and the check stays short.
        SetVariable("FX_WARMUP", run == 0 ? "1" : "0");
        HostHarness host(kWidth, kHeight, kWidth, kHeight);
        if (!host.Instantiate()) {
            std::cerr << "qv_frame_dump: the module failed to instantiate\n";
            return 1;
        }
        if (run > 0) {
            host.SetParam("Scope", 1.0f); // "Person"
            host.SetParam("Debris", 0.8f);
            host.SetParam("Material", static_cast<float>(run));
        }
        tracks.Drain();
        for (uint32_t frame = 0; frame < clip.size(); ++frame) {
            host.SetPicture(BottomRowFirst(clip[frame]));
            if (host.Frame(frame / 30.0) != ffgl::kSuccess) {
                std::cerr << "qv_frame_dump: run " << run << " frame " << frame << " failed\n";
                return 1;
            }
            // Reading the picture back waits for the frame; every bundle it sent is here.
            write(RecordKind::kPixels, run, frame, host.ReadOutput());
            while (tracks.Receive(datagram, 0)) {
                write(RecordKind::kBundle, run, frame, datagram);
            }
        }
        host.Deinstantiate();
    }
    return out ? 0 : 1;
}

#ifdef QV_WITH_BUILTIN_CLIP

int WriteClip(const std::string& path) {
    qvrender::ClipRequest request;
    request.width = kWidth;
    request.height = kHeight;
    request.maxFrames = kFrames;
    qvrender::SyntheticClip clip(request);
    std::ofstream out(path, std::ios::binary);
    out.write(kClipMagic, sizeof kClipMagic);
    WriteWord(out, kWidth);
    WriteWord(out, kHeight);
    WriteWord(out, kFrames);
    hostkit::Picture picture;
    picture.Resize(kWidth, kHeight);
    for (int frame = 0; frame < kFrames; ++frame) {
        clip.Render(frame, picture);
        out.write(reinterpret_cast<const char*>(picture.rgba.data()),
                  static_cast<long>(picture.rgba.size()));
    }
    return out ? 0 : 1;
}

std::vector<Record> ReadDump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!ReadMagic(in, kDumpMagic)) {
        throw hostkit::HostError(path + " is not a frame dump");
    }
    std::vector<Record> records;
    uint32_t kind = 0, size = 0;
    for (Record record; ReadWord(in, kind);) {
        record.kind = static_cast<RecordKind>(kind);
        if (!ReadWord(in, record.run) || !ReadWord(in, record.frame) || !ReadWord(in, size)) {
            throw hostkit::HostError(path + " ends inside a record");
        }
        record.bytes.resize(size);
        if (!in.read(reinterpret_cast<char*>(record.bytes.data()), size)) {
            throw hostkit::HostError(path + " ends inside a record");
        }
        records.push_back(record);
    }
    return records;
}

// A source name without the process id ("QuorVantile@host/PID.N" becomes
// "QuorVantile@host/N"): the two modules run in two processes.
std::string WithoutProcessId(const std::string& source) {
    const size_t slash = source.find('/');
    const size_t dot = source.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot < slash) {
        return source;
    }
    return source.substr(0, slash + 1) + source.substr(dot + 1);
}

std::string Where(const Record& record) {
    return "run " + std::to_string(record.run) + " frame " + std::to_string(record.frame);
}

// Pixels agree within one step of 8 bits (1/255); bundles carry the same tracks, figures
// within a millionth of the picture.
int Compare(const std::string& firstPath, const std::string& secondPath) {
    const std::vector<Record> first = ReadDump(firstPath);
    const std::vector<Record> second = ReadDump(secondPath);
    int failures = 0;
    auto fail = [&](const std::string& what) {
        if (++failures <= 20) {
            std::cerr << "parity: " << what << "\n";
        }
    };
    if (first.size() != second.size()) {
        fail(std::to_string(first.size()) + " records against " + std::to_string(second.size()));
    }
    int worst = 0;
    size_t pixelFrames = 0, bundles = 0;
    for (size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
        const Record& a = first[i];
        const Record& b = second[i];
        if (a.kind != b.kind || a.run != b.run || a.frame != b.frame ||
            (a.kind == RecordKind::kPixels && a.bytes.size() != b.bytes.size())) {
            fail(Where(a) + ": the records differ in kind or place (" + Where(b) + ")");
            continue;
        }
        if (a.kind == RecordKind::kPixels) {
            ++pixelFrames;
            for (size_t k = 0; k < a.bytes.size(); ++k) {
                const int difference = std::abs(int{a.bytes[k]} - int{b.bytes[k]});
                worst = std::max(worst, difference);
                if (difference > 1) {
                    const size_t pixel = k / 4;
                    fail(Where(a) + " pixel (" + std::to_string(pixel % kWidth) + ", " +
                         std::to_string(pixel / kWidth) + ") channel " + std::to_string(k % 4) +
                         ": " + std::to_string(a.bytes[k]) + " against " +
                         std::to_string(b.bytes[k]));
                    break;
                }
            }
            continue;
        }
        ++bundles;
        const auto one = ParseTuioBundle(a.bytes.data(), a.bytes.size());
        const auto other = ParseTuioBundle(b.bytes.data(), b.bytes.size());
        if (!one || !other) {
            fail(Where(a) + ": a bundle that is not TUIO");
            continue;
        }
        bool same = WithoutProcessId(one->source) == WithoutProcessId(other->source) &&
                    one->sequence == other->sequence && one->blobs.size() == other->blobs.size();
        for (size_t k = 0; same && k < one->blobs.size(); ++k) {
            const TuioBlob& p = one->blobs[k];
            const TuioBlob& q = other->blobs[k];
            const float figures[][2] = {{p.x, q.x},
                                        {p.y, q.y},
                                        {p.width, q.width},
                                        {p.height, q.height},
                                        {p.velocityX, q.velocityX},
                                        {p.velocityY, q.velocityY},
                                        {p.age, q.age},
                                        {p.fade, q.fade}};
            same = p.id == q.id;
            for (const auto& pair : figures) {
                same = same && std::fabs(pair[0] - pair[1]) <= 1e-6f * (1.0f + std::fabs(pair[0]));
            }
        }
        if (!same) {
            fail(Where(a) + ": the bundles carry different tracks");
        }
    }
    std::cout << "parity: " << pixelFrames << " frames and " << bundles
              << " bundles compared; largest pixel difference " << worst << "/255; "
              << (failures == 0 ? "they agree" : std::to_string(failures) + " disagreements")
              << "\n";
    return failures == 0 ? 0 : 1;
}

#endif

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
#ifdef QV_WITH_BUILTIN_CLIP
        if (args.size() == 2 && args[0] == "--write-clip") {
            return WriteClip(args[1]);
        }
        if (args.size() == 3 && args[0] == "--compare") {
            return Compare(args[1], args[2]);
        }
#endif
        if (args.size() == 2) {
            return Dump(args[0], args[1]);
        }
    } catch (const std::exception& error) {
        std::cerr << "qv_frame_dump: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "usage: qv_frame_dump --write-clip CLIP | CLIP DUMP | --compare A B\n";
    return 2;
}
