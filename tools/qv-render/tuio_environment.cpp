/*
 * Appends a target to QV_TUIO while an object lives, then restores the earlier value, so nested
 * objects must end in reverse order.
 */
#include "tools/qv-render/tuio_environment.h"

#include "tools/qv-render/render_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qvrender {

ScopedTuioTarget::ScopedTuioTarget(const std::string& target) {
    const char* current = std::getenv("QV_TUIO");
    if (current != nullptr) {
        // Copied, because setenv may invalidate what getenv returned.
        before = current;
    }
    // An empty value must not leave a leading comma.
    const std::string targets =
        before && !before->empty() ? *before + "," + target : target;
    if (setenv("QV_TUIO", targets.c_str(), 1) != 0) {
        throw RenderError("cannot point the effect at " + target + ": " + std::strerror(errno));
    }
}

ScopedTuioTarget::~ScopedTuioTarget() {
    if (before) {
        setenv("QV_TUIO", before->c_str(), 1);
    } else {
        unsetenv("QV_TUIO");
    }
}

} // namespace qvrender
