/*
 * Opens a video, image sequence or capture device through FFmpeg and turns its frames into RGBA
 * pictures with times. The constructor does the whole setup: it opens the input, picks the
 * streams, starts the decoder, fills in the output format and seeks near the requested start. Each
 * Next then pulls frames from Decode, which leaves its result in the shared decoded and
 * decodedTime, and has Convert scale the chosen one into the caller's picture. Audio packets met
 * while reading wait in a queue for TakeAudio.
 */
#include "tools/qv-render/clip_reader.h"

#include "tools/qv-render/ffmpeg_error.h"
#include "tools/qv-render/render_error.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace qvrender {
namespace {

// Presentation times closer than this count as equal: rounding of rational time bases.
constexpr double kTimeSlack = 1e-6;

// A format without a descriptor, such as AV_PIX_FMT_NONE, counts as opaque.
bool HasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

bool IsRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

// Tries the average rate, then r_frame_rate, then settles for 25/1. The result is therefore
// positive, and the constructor can divide by it.
Rational StreamFrameRate(const AVStream& stream) {
    AVRational rate = stream.avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream.r_frame_rate;
    }
    if (rate.num <= 0 || rate.den <= 0) {
        rate = {25, 1};
    }
    return {rate.num, rate.den};
}

// Frees an options dictionary whatever happens.
struct OptionList {
    // avformat_open_input replaces this with a dictionary of the entries it did not use, so the
    // destructor frees whichever one is current, also when the constructor throws.
    AVDictionary* entries = nullptr;
    ~OptionList() { av_dict_free(&entries); }
};

// The device's name for what --input-format, --input-size and --input-fps ask, and which of
// those options names it.
struct DeviceOption {
    const char* ffmpegName;
    const char* optionName;
    const std::string* value;
};

} // namespace

// rfind from position 0 matches at the beginning alone: /dev/video0 is a capture, /tmp/dev/video0
// is not unless a device is named.
bool IsCapture(const std::string& path, const CaptureRequest& capture) {
    return !capture.device.empty() || path.rfind("/dev/video", 0) == 0;
}

ClipReader::ClipReader(const std::string& path_, const ClipRequest& request_,
                       const CaptureRequest& capture)
    : path(path_), request(request_) {
    const AVInputFormat* device = nullptr;
    OptionList options;
    std::string deviceName;
    if (IsCapture(path, capture)) {
        // The static initialiser registers the devices once per process, however many readers are
        // opened, and before the lookup below needs them.
        static const bool registered = [] {
            avdevice_register_all();
            return true;
        }();
        (void)registered;
        deviceName = capture.device.empty() ? "v4l2" : capture.device;
        device = av_find_input_format(deviceName.c_str());
        if (device == nullptr) {
            throw RenderError("FFmpeg has no input device or format called '" + deviceName + "'");
        }
        // V4L2 calls what the camera sends its input format; raw inputs call it the pixel format.
        const DeviceOption wanted[] = {{deviceName == "v4l2" ? "input_format" : "pixel_format",
                                        "--input-format", &capture.pixelFormat},
                                       {"video_size", "--input-size", &capture.size},
                                       {"framerate", "--input-fps", &capture.frameRate}};
        // Empty values are left out, so the device keeps its own defaults for them.
        for (const DeviceOption& option : wanted) {
            if (!option.value->empty()) {
                av_dict_set(&options.entries, option.ffmpegName, option.value->c_str(), 0);
            }
        }
        AVFormatContext* opened = nullptr;
        // On failure FFmpeg frees the context itself and leaves the pointer null, so input takes
        // ownership only after the error check.
        const int error = avformat_open_input(&opened, path.c_str(), device, &options.entries);
        if (error < 0) {
            std::string asked;
            for (const DeviceOption& option : wanted) {
                if (!option.value->empty()) {
                    // A size of 640x480 and a rate of 30 build " (with --input-size 640x480,
                    // --input-fps 30"; the closing bracket is added in the throw.
                    asked += (asked.empty() ? " (with " : ", ") + std::string(option.optionName) +
                             " " + *option.value;
                }
            }
            throw RenderError("cannot open " + path + " through " + deviceName + ": " +
                              FfmpegErrorText(error) + (asked.empty() ? "" : asked + ")"));
        }
        input.reset(opened);
        // Whatever is still in the dictionary was not recognised by the device. Refusing it here
        // keeps a mistaken option from being dropped silently.
        for (const DeviceOption& option : wanted) {
            if (av_dict_get(options.entries, option.ffmpegName, nullptr, 0) != nullptr) {
                throw RenderError(std::string("the input device ") + deviceName + " takes no " +
                                  option.optionName);
            }
        }
    } else {
        AVFormatContext* opened = nullptr;
        const int error = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
        if (error < 0) {
            throw RenderError("cannot read the input " + path + ": " + FfmpegErrorText(error));
        }
        input.reset(opened);
    }
    int error = avformat_find_stream_info(input.get(), nullptr);
    if (error < 0) {
        throw RenderError("cannot read the input " + path + ": " + FfmpegErrorText(error));
    }
    const AVCodec* codec = nullptr;
    streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || codec == nullptr) {
        throw RenderError("the input " + path + " has no video FFmpeg can decode");
    }
    const AVStream& stream = *input->streams[streamIndex];
    // Naming the video stream as the related one prefers audio of the same programme. A negative
    // result is no error: AudioStream reports it as null.
    audioIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, streamIndex, nullptr, 0);
    decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    decoder->thread_count = 0; // as many as the machine has
    error = avcodec_open2(decoder.get(), codec, nullptr);
    if (error < 0) {
        throw RenderError("cannot decode the input " + path + ": " + FfmpegErrorText(error));
    }
    packet.reset(av_packet_alloc());
    decoded.reset(av_frame_alloc());
    held.reset(av_frame_alloc());

    streamTimeBase = stream.time_base;
    // Streams need not start at 0. Taking this off in TimeOf makes times, and --start with them,
    // count from the stream's beginning.
    streamStart = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    const Rational inputRate = StreamFrameRate(stream);
    inputFrameDuration = 1.0 / inputRate.ToDouble();

    format.width = request.width > 0 ? request.width : stream.codecpar->width;
    format.height = request.height > 0 ? request.height : stream.codecpar->height;
    if (format.width <= 0 || format.height <= 0) {
        throw RenderError("the input " + path + " reports no picture size");
    }
    format.hasAlpha = HasAlpha(static_cast<AVPixelFormat>(stream.codecpar->format));
    // FFmpeg uses a zero numerator for an unknown pixel shape. Square pixels then stay in force,
    // which also keeps FitInside from dividing by zero.
    if (stream.codecpar->sample_aspect_ratio.num > 0 &&
        stream.codecpar->sample_aspect_ratio.den > 0) {
        sampleAspect = stream.codecpar->sample_aspect_ratio;
    }
    // A requested rate gets a time base of one tick per frame: 30000/1001 gives 1001/30000.
    // Otherwise the stream's own ticks are kept, since its frames pass through at their own times.
    if (request.frameRate.IsSet()) {
        format.frameRate = request.frameRate;
        format.timeBase = {request.frameRate.den, request.frameRate.num};
    } else {
        format.frameRate = inputRate;
        format.timeBase = {stream.time_base.num, stream.time_base.den};
    }
    double duration = 0.0;
    if (stream.duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    } else if (input->duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    // The container's frame count is preferred when frames pass through: 300 frames at 30 fps with
    // a start of 2 s leave 300 - 60 = 240. Otherwise the length decides: 10 s from 4 s on at 25
    // fps gives 150. An unknown length counts as 0 s and ends at 0 after the clamp below.
    if (!request.frameRate.IsSet() && stream.nb_frames > 0) {
        format.expectedFrames = stream.nb_frames - std::llround(request.start / inputFrameDuration);
    } else {
        format.expectedFrames =
            std::llround((duration - request.start) * format.frameRate.ToDouble());
    }
    format.expectedFrames = std::max<int64_t>(format.expectedFrames, 0);

    // The backward seek lands on a key frame at or before the start, since later frames depend on
    // it; the Next methods pass over the pictures in between. A failed seek is no error, as
    // reading then goes on from where the input stands.
    if (request.start > 0.0) {
        const int64_t target =
            streamStart + static_cast<int64_t>(request.start / av_q2d(stream.time_base));
        if (av_seek_frame(input.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(decoder.get());
        }
    }
}

// Asks the decoder for a frame first and reads another packet only when it answers EAGAIN, so it
// has room for each packet sent. One packet may yield no frame or several.
bool ClipReader::Decode() {
    while (true) {
        int result = avcodec_receive_frame(decoder.get(), decoded.get());
        if (result == 0) {
            // TimeOf must run before lastTime changes, because it may extrapolate from the
            // previous frame's time.
            decodedTime = TimeOf(*decoded);
            lastTime = decodedTime;
            return true;
        }
        if (result == AVERROR_EOF) {
            return false;
        }
        if (result != AVERROR(EAGAIN)) {
            throw RenderError("cannot decode the input " + path + ": " + FfmpegErrorText(result));
        }
        if (flushing) {
            return false;
        }
        result = av_read_frame(input.get(), packet.get());
        if (result < 0) { // the end, or a damaged tail: decode what was read
            flushing = true;
            // A null packet starts draining: the frames the decoder held back for reordering come
            // out of the next receive calls, until AVERROR_EOF.
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        KeepIfAudio(*packet);
        if (packet->stream_index == streamIndex) {
            result = avcodec_send_packet(decoder.get(), packet.get());
            // A packet with invalid data is skipped and decoding goes on with the next one; other
            // errors end the render.
            if (result < 0 && result != AVERROR_INVALIDDATA) {
                av_packet_unref(packet.get());
                throw RenderError("cannot decode the input " + path + ": " +
                                  FfmpegErrorText(result));
            }
        }
        av_packet_unref(packet.get());
    }
}

const AVStream* ClipReader::AudioStream() const {
    return audioIndex >= 0 ? input->streams[audioIndex] : nullptr;
}

// Moves a packet to the output's clock. With a video start of 3000 ticks at 1/90000, audio at
// 1/48000 and --start 2, origin is 1600 + 96000 = 97600, so a packet stamped 98624 is queued with
// 1024.
void ClipReader::KeepIfAudio(const AVPacket& read) {
    if (!keepAudio || read.stream_index != audioIndex || read.pts == AV_NOPTS_VALUE) {
        return;
    }
    const AVRational audioBase = input->streams[audioIndex]->time_base;
    // The output's time 0 is --start on the video's clock.
    const int64_t origin = av_rescale_q(streamStart, streamTimeBase, audioBase) +
                           static_cast<int64_t>(std::llround(request.start / av_q2d(audioBase)));
    // Set before the early return below, so that packets dropped for being too early still move
    // ReadAudioUntil forward.
    lastAudioTime = static_cast<double>(read.pts - origin) * av_q2d(audioBase);
    if (read.pts < origin || (read.dts != AV_NOPTS_VALUE && read.dts < origin)) {
        return; // sounds from before the output starts
    }
    // The clone holds its own reference to the data, because the caller unreferences the packet it
    // read straight afterwards.
    AvPacket kept(av_packet_clone(&read));
    if (!kept) {
        throw RenderError("out of memory for the input's audio");
    }
    kept->pts -= origin;
    if (kept->dts != AV_NOPTS_VALUE) {
        kept->dts -= origin;
    }
    audioPackets.push_back(std::move(kept));
}

bool ClipReader::TakeAudio(AvPacket& audio) {
    if (audioPackets.empty()) {
        return false;
    }
    audio = std::move(audioPackets.front());
    audioPackets.pop_front();
    return true;
}

// Reads from the same input as Decode and discards the video packets it meets, so call it after
// the last picture has been taken. It does nothing unless KeepAudio found a stream.
void ClipReader::ReadAudioUntil(double outputTime) {
    while (keepAudio && lastAudioTime < outputTime &&
           av_read_frame(input.get(), packet.get()) >= 0) {
        KeepIfAudio(*packet);
        av_packet_unref(packet.get());
    }
}

// A frame without a stamp follows the previous one by one frame duration: at 25 fps, 0.40 is
// followed by 0.44. The first such frame gets 0, as lastTime starts at -1.
double ClipReader::TimeOf(const AVFrame& frame) const {
    const int64_t stamp = frame.best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) {
        return lastTime < 0.0 ? 0.0 : lastTime + inputFrameDuration;
    }
    return static_cast<double>(stamp - streamStart) * av_q2d(streamTimeBase);
}

// Compares shapes as displayed. A 720x576 source with 16:15 pixels has shape 1.333; in 1920x1080
// (1.778) the height limits it, so the width becomes 1440 and x is 240. The clamp leaves at least
// one pixel for extreme shapes.
PictureArea FitInside(int sourceWidth, int sourceHeight, AVRational sampleAspect, int width,
                      int height) {
    const double shape = static_cast<double>(sourceWidth) * sampleAspect.num /
                         (static_cast<double>(sourceHeight) * sampleAspect.den);
    PictureArea area{0, 0, width, height};
    if (static_cast<double>(width) / height > shape) {
        area.width = std::clamp(static_cast<int>(std::lround(height * shape)), 1, width);
    } else {
        area.height = std::clamp(static_cast<int>(std::lround(width / shape)), 1, height);
    }
    area.x = (width - area.width) / 2;
    area.y = (height - area.height) / 2;
    return area;
}

void ClipReader::Convert(const AVFrame& frame, hostkit::Picture& picture) {
    const auto sourceFormat = static_cast<AVPixelFormat>(frame.format);
    const PictureArea area = request.stretch ? PictureArea{0, 0, format.width, format.height}
                                             : FitInside(frame.width, frame.height, sampleAspect,
                                                         format.width, format.height);
    const bool scaling = frame.width != area.width || frame.height != area.height;
    // The call takes over the old context and returns it if the settings are unchanged, or else
    // frees it and makes a new one. Hence release before reset, and hence frames may change size
    // or format midway.
    scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height, sourceFormat,
                                      area.width, area.height, AV_PIX_FMT_RGBA,
                                      (scaling ? SWS_BICUBIC : SWS_POINT) | SWS_ACCURATE_RND |
                                          SWS_FULL_CHR_H_INT,
                                      nullptr, nullptr, nullptr));
    if (!scaler) {
        throw RenderError("cannot convert the input's pixel format " +
                          std::string(av_get_pix_fmt_name(sourceFormat)) + " to RGBA");
    }
    if (!IsRgb(sourceFormat)) {
        // Honour the file's colour matrix and range instead of assuming BT.601 limited.
        const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(frame.colorspace), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    picture.Resize(format.width, format.height);
    // The scaler writes inside the area alone, so the bars must be filled here or they could show
    // what the picture held before.
    if (area.width != format.width || area.height != format.height) {
        const uint8_t bar[4] = {0, 0, 0, static_cast<uint8_t>(format.hasAlpha ? 0 : 255)};
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            std::copy(bar, bar + 4, &picture.rgba[i]);
        }
    }
    // Starts at the area's corner but keeps the whole picture's stride, so each row skips the
    // bars. With x 240 and y 0 the offset is 960 bytes.
    uint8_t* destination[4] = {picture.rgba.data() +
                                   static_cast<size_t>(area.y) * picture.Stride() +
                                   static_cast<size_t>(area.x) * 4,
                               nullptr, nullptr, nullptr};
    const int stride[4] = {static_cast<int>(picture.Stride()), 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination, stride);
    if (!HasAlpha(sourceFormat)) {
        for (size_t i = 3; i < picture.rgba.size(); i += 4) {
            picture.rgba[i] = 255;
        }
    }
}

bool ClipReader::Next(SourceFrame& frame) {
    return request.frameRate.IsSet() ? NextResampled(frame) : NextAsDecoded(frame);
}

// After a seek the first frames may lie before the start; they are decoded and passed over. The
// slack lets a frame at 1.9999999 count for a start of 2.
bool ClipReader::NextAsDecoded(SourceFrame& frame) {
    while (Decode()) {
        if (decodedTime + kTimeSlack >= request.start) {
            Convert(*decoded, frame.picture);
            frame.time = decodedTime;
            ++emitted;
            return true;
        }
    }
    return false;
}

// Keeps the latest due frame in held and looks one frame ahead in decoded, which havePending marks
// as not yet due. From 25 fps to 50, targets 0, 0.02 and 0.04 show the frames at 0, 0 and 0.04.
// The target is computed from the count, so rounding does not add up.
bool ClipReader::NextResampled(SourceFrame& frame) {
    const double target =
        request.start + static_cast<double>(emitted) / format.frameRate.ToDouble();
    // Advance while the next decoded frame is due by the target time.
    while (!endOfInput) {
        if (!havePending) {
            havePending = Decode();
            if (!havePending) {
                endOfInput = true;
                break;
            }
        }
        // Without a held frame the first one is taken even if it is late, so a clip that starts
        // after the target still has a picture to show.
        if (haveHeld && decodedTime > target + kTimeSlack) {
            break;
        }
        // av_frame_move_ref overwrites its destination without freeing it, so the old frame must
        // be released first.
        av_frame_unref(held.get());
        av_frame_move_ref(held.get(), decoded.get());
        heldTime = decodedTime;
        haveHeld = true;
        havePending = false;
    }
    // The last frame lasts one input frame duration: at 25 fps, one at 0.96 serves targets below
    // 1.00, and 1.00 ends the clip. An input without frames ends here too.
    if (!haveHeld || (endOfInput && target >= heldTime + inputFrameDuration - kTimeSlack)) {
        return false;
    }
    Convert(*held, frame.picture);
    frame.time = target;
    ++emitted;
    return true;
}

} // namespace qvrender
