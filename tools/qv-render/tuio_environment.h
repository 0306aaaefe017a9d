#pragma once

// The effect learns where to send its tracks from "QV_TUIO" in qv-render's own environment,
// a comma-separated list of targets. Each part of qv-render that wants the tracks adds its
// target to what is there, so that --tracks, --tuio and a user's own QV_TUIO all get them.

#include <string>

namespace qvrender {

// Adds `target` ("host:port") to QV_TUIO, before the effect's first frame; throws RenderError
// when the environment cannot be changed.
void AddTuioTarget(const std::string& target);

} // namespace qvrender
