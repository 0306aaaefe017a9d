/*
 * Stores one picture as PNG or JPEG, picked by the name's extension. WriteStillImage rejects other
 * names first, takes the path to write to from an OutputTarget, fills that file and commits it
 * last. PNG goes straight to the host kit, while JPEG is encoded completely in memory by
 * EncodeJpeg and then saved by WriteBytes.
 */
#include "tools/qv-render/still_image.h"

#include "hostkit/host_error.h"
#include "hostkit/png_file.h"
#include "tools/qv-render/ffmpeg_error.h"
#include "tools/qv-render/ffmpeg_owners.h"
#include "tools/qv-render/output_target.h"
#include "tools/qv-render/render_error.h"

#include <cstdio>
#include <memory>

namespace qvrender {
namespace {

bool IsJpegName(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == "jpg" || extension == "jpeg";
}

// Baseline JPEG at quality 2 of FFmpeg's 1 (best) to 31 scale: full-range 4:4:4, so that the
// thin lines and small text of a sheet keep their colour.
std::vector<uint8_t> EncodeJpeg(const hostkit::Picture& picture) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        throw RenderError("this FFmpeg has no JPEG encoder");
    }
    CodecContext encoder(avcodec_alloc_context3(codec));
    encoder->width = picture.width;
    encoder->height = picture.height;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ444P;
    encoder->color_range = AVCOL_RANGE_JPEG;
    // A still has no timing, but FFmpeg refuses to open a video encoder without a time base.
    encoder->time_base = {1, 25};
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * 2;
    int error = avcodec_open2(encoder.get(), codec, nullptr);
    if (error < 0) {
        throw RenderError("cannot start the JPEG encoder: " + FfmpegErrorText(error));
    }
    AvFrame frame(av_frame_alloc());
    frame->format = encoder->pix_fmt;
    frame->width = picture.width;
    frame->height = picture.height;
    // With the fixed-quality flag the encoder takes the quality from the frame, so it is repeated
    // here in the same lambda units.
    frame->quality = encoder->global_quality;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        throw RenderError("out of memory for the JPEG picture");
    }
    // Both sizes are equal and 4:4:4 keeps chroma at full resolution, so nothing is resampled and
    // point sampling loses no detail.
    Scaler scaler(sws_getContext(picture.width, picture.height, AV_PIX_FMT_RGBA, picture.width,
                                 picture.height, encoder->pix_fmt, SWS_POINT | SWS_ACCURATE_RND,
                                 nullptr, nullptr, nullptr));
    if (!scaler) {
        throw RenderError("cannot convert the picture for JPEG");
    }
    // Both ranges are 1 (full), matching the encoder's color_range; limited range would squeeze
    // luma into 16..235. The last three values are neutral brightness, contrast and saturation,
    // the latter two in 16.16 fixed point.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    const uint8_t* source[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {static_cast<int>(picture.Stride()), 0, 0, 0};
    sws_scale(scaler.get(), source, stride, 0, picture.height, frame->data, frame->linesize);

    AvPacket packet(av_packet_alloc());
    // MJPEG codes each picture by itself, so the one frame sent yields its packet without a flush.
    error = avcodec_send_frame(encoder.get(), frame.get());
    if (error >= 0) {
        error = avcodec_receive_packet(encoder.get(), packet.get());
    }
    if (error < 0) {
        throw RenderError("cannot encode the JPEG picture: " + FfmpegErrorText(error));
    }
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

void WriteBytes(const std::vector<uint8_t>& bytes, const std::string& path,
                const std::string& shownName) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         std::fclose);
    // Closing is part of the test because buffered bytes may fail only when flushed. release()
    // keeps the owner from closing the handle a second time; when fwrite falls short, the owner
    // closes it instead.
    const bool written = file != nullptr &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                         std::fclose(file.release()) == 0;
    if (!written) {
        throw RenderError("cannot write the picture " + shownName);
    }
}

} // namespace

bool IsStillImageName(const std::string& path) {
    return IsJpegName(path) ||
           (LowerExtension(path) == "png" && OutputKindOf(path) == OutputKind::PngImage);
}

void WriteStillImage(const hostkit::Picture& picture, const std::string& path,
                     ExistingFile existing) {
    if (!IsStillImageName(path)) {
        throw RenderError("the picture " + path +
                          " must be named .png (without a frame number) or .jpg");
    }
    OutputTarget target(path, IsJpegName(path) ? OutputKind::OwnFormat : OutputKind::PngImage,
                        existing);
    if (IsJpegName(path)) {
        WriteBytes(EncodeJpeg(picture), target.WritePath(), path);
    } else {
        try {
            hostkit::WritePngFile(picture, target.WritePath());
        } catch (const hostkit::HostError& error) {
            throw RenderError("cannot write the picture " + path + " (" + error.what() + ")");
        }
    }
    // Reached only after the whole picture is written; an exception above skips the renaming.
    target.Commit();
}

} // namespace qvrender
