#pragma once

// FFmpeg's error codes as words a user can act on.

#include <string>

namespace qvrender {

std::string FfmpegErrorText(int error);

} // namespace qvrender
