#pragma once

// One frame call the way an FFGL host makes it, checked: the entry state with the host
// framebuffer bound at the output size, the host's own GL errors cleared, the effect's call,
// then the proof that the call left every binding and switch of the entry state as it found
// it and no GL error behind. A failed check throws, naming each change, so a test or a render
// that goes through here cannot forget to look.

#include "host/gl_headers.h"
#include "hostkit/host_error.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostkit {

enum class FrameCheck {
    kStateAndErrors, // the state as it was and no GL error: what every frame should meet
    kStateOnly,      // for a test that makes GL fail on purpose: its errors are cleared
    kNone,           // nothing read back, for timing; check the state after the timed part
};

class GlStateError : public HostError {
  public:
    explicit GlStateError(std::vector<std::string> changes);
    // "program is 3, expected 0", "GL error 0x502 (invalid operation) left behind", ...
    const std::vector<std::string>& Changes() const { return changes; }
    // The changes on one line, separated by "; ".
    static std::string Join(const std::vector<std::string>& changes);

  private:
    std::vector<std::string> changes;
};

// Runs `call` (code 17, or an effect's frame entry in-process) into `framebuffer` at
// width x height and returns what it answered. Throws GlStateError when the check fails.
uint32_t RunHostFrame(GLuint framebuffer, int width, int height,
                      const std::function<uint32_t()>& call,
                      FrameCheck check = FrameCheck::kStateAndErrors);

// Every GL error pending on the context, as "GL error 0x502 (invalid operation) left behind"
// lines; reading them clears them.
std::vector<std::string> TakeGlErrors();

} // namespace hostkit
