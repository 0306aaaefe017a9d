#include "tests/support/gl_object_counter.h"

#include "tests/support/gl_object_counting.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace glcounting {

bool counting = false;
GlObjectCounts created;
GlObjectCounts deleted;

} // namespace glcounting

using namespace glcounting;

std::string GlObjectCounts::Describe() const {
    std::ostringstream out;
    out << framebuffers << " framebuffers, " << textures << " textures, " << renderbuffers
        << " renderbuffers, " << buffers << " buffers, " << programs << " programs, " << shaders
        << " shaders, " << vertexArrays << " vertex arrays, " << queries << " queries, " << samplers
        << " samplers, " << syncs << " syncs";
    return out.str();
}

GlObjectCounter::GlObjectCounter() {
    // A second counter would take the first one's entry points for the GL's own and call
    // itself for ever.
    if (counting) {
        std::fprintf(stderr, "GlObjectCounter: only one may count at a time\n");
        std::abort();
    }
    created = {};
    deleted = {};
    InstallCountingEntryPoints();
    counting = true;
}

GlObjectCounter::~GlObjectCounter() {
    counting = false;
    RemoveCountingEntryPoints();
}

// The reference is to the running tally, not a snapshot: copy it before a step to compare the
// counts before and after.
const GlObjectCounts& GlObjectCounter::Created() const {
    return created;
}
const GlObjectCounts& GlObjectCounter::Deleted() const {
    return deleted;
}
