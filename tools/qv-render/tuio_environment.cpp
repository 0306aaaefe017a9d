#include "tools/qv-render/tuio_environment.h"

#include "tools/qv-render/render_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qvrender {

void AddTuioTarget(const std::string& target) {
    const char* before = std::getenv("QV_TUIO");
    const std::string targets =
        before != nullptr && before[0] != '\0' ? std::string(before) + "," + target : target;
    if (setenv("QV_TUIO", targets.c_str(), 1) != 0) {
        throw RenderError("cannot point the effect at " + target + ": " + std::strerror(errno));
    }
}

} // namespace qvrender
