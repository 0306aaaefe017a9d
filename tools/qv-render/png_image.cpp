#include "tools/qv-render/png_image.h"

#include "tools/qv-render/ffmpeg_error.h"
#include "tools/qv-render/ffmpeg_owners.h"
#include "tools/qv-render/output_target.h"
#include "tools/qv-render/render_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvrender {

void WritePngImage(const Picture& picture, const std::string& path) {
    OutputTarget target(path);
    if (target.Kind() != OutputKind::PngImage) {
        throw RenderError("the picture " + path + " must be named .png, without a frame number");
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) {
        throw RenderError("this FFmpeg has no PNG encoder");
    }
    CodecContext encoder(avcodec_alloc_context3(codec));
    encoder->width = picture.width;
    encoder->height = picture.height;
    encoder->pix_fmt = AV_PIX_FMT_RGBA;
    encoder->time_base = {1, 1};
    int error = avcodec_open2(encoder.get(), codec, nullptr);
    AvFrame frame(av_frame_alloc());
    AvPacket packet(av_packet_alloc());
    if (error >= 0) {
        frame->format = AV_PIX_FMT_RGBA;
        frame->width = picture.width;
        frame->height = picture.height;
        frame->data[0] = const_cast<uint8_t*>(picture.rgba.data()); // copied by the encoder
        frame->linesize[0] = static_cast<int>(picture.Stride());
        error = avcodec_send_frame(encoder.get(), frame.get());
    }
    if (error >= 0) {
        error = avcodec_receive_packet(encoder.get(), packet.get());
    }
    if (error < 0) {
        throw RenderError("cannot encode the picture " + path + ": " + FfmpegErrorText(error));
    }
    std::FILE* file = std::fopen(target.WritePath().c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), file) ==
                               static_cast<size_t>(packet->size);
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!written || !closed) {
        throw RenderError("cannot write the picture " + path + ": " + std::strerror(errno));
    }
    target.Commit();
}

} // namespace qvrender
