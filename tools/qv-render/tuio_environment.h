#pragma once

// The effect learns where to send its tracks from "QV_TUIO" in qv-render's own environment,
// a comma-separated list of targets. Each part of qv-render that wants the tracks adds its
// target to what is there, so that --tracks, --tuio and a user's own QV_TUIO all get them,
// and puts back what was there when it is done, so that a second render in the same process
// (a benchmark, a test) does not send to the first one's targets.

#include <optional>
#include <string>

namespace qvrender {

class ScopedTuioTarget {
  public:
    // Adds `target` ("host:port") to QV_TUIO, before the effect's first frame; throws
    // RenderError when the environment cannot be changed.
    explicit ScopedTuioTarget(const std::string& target);
    // QV_TUIO as it was: held longer than the effect that read it.
    ~ScopedTuioTarget();
    ScopedTuioTarget(const ScopedTuioTarget&) = delete;
    ScopedTuioTarget& operator=(const ScopedTuioTarget&) = delete;

  private:
    std::optional<std::string> before; // none: QV_TUIO was not set
};

} // namespace qvrender
