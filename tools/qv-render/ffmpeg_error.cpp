/*
 * Turns an FFmpeg error code into text through a zero-filled buffer on the stack.
 */
#include "tools/qv-render/ffmpeg_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace qvrender {

std::string FfmpegErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

} // namespace qvrender
