#include "effect/tuio_bundle.h"

#include "effect/tuio_bundle_writer.h"

// No liblo on this platform: the bundle is written by hand, to the same bytes.
bool BuildTuioBundle(const TuioFrame& frame, std::vector<uint8_t>& bytes) {
    return WriteTuioBundle(frame, bytes);
}
