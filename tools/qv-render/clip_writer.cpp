/*
 * Encodes RGBA pictures and muxes them, with an optional copy of an audio stream, into one output.
 * The constructor sets up the muxer, encoder and streams and writes the header, so the streams are
 * settled before the first Write. Write fills the one reused frame and stamps it, and Send carries
 * it through the encoder to the muxer; WriteAudio goes to the muxer directly. Finish comes last,
 * since it drains the encoder and closes the file.
 */
#include "tools/qv-render/clip_writer.h"

#include "tools/qv-render/ffmpeg_error.h"
#include "tools/qv-render/render_error.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cmath>

namespace qvrender {
namespace {

// The default serves numbered PNG patterns, for which image2 writes each packet to its own file;
// the constructor refuses single pictures.
const char* MuxerName(OutputKind kind) {
    switch (kind) {
    case OutputKind::Mp4:
        return "mp4";
    case OutputKind::Mov:
        return "mov";
    default:
        return "image2";
    }
}

} // namespace

ClipWriter::ClipWriter(const std::string& path, const ClipFormat& format, ExistingFile existing,
                       const AVStream* audioSource)
    : target(path, existing) {
    if (target.Kind() == OutputKind::PngImage) {
        throw RenderError("'" + path +
                          "' names a single picture; for a sequence give a pattern "
                          "with the frame number, such as frames_%04d.png");
    }
    AVFormatContext* context = nullptr;
    // The muxer is named outright, so the choice does not hang on the extension of the path being
    // written.
    int error = avformat_alloc_output_context2(&context, nullptr, MuxerName(target.Kind()),
                                               target.WritePath().c_str());
    if (error < 0 || context == nullptr) {
        Fail("cannot set up the output", error);
    }
    muxer.reset(context);
    // Needs the muxer, whose flags it reads, and must precede the stream, which copies the opened
    // encoder's parameters.
    OpenEncoder(format);

    stream = avformat_new_stream(muxer.get(), nullptr);
    avcodec_parameters_from_context(stream->codecpar, encoder.get());
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
    // Only a definite yes from the container counts. With a no or an unknown, audioStream stays
    // null, CopiesAudio is false and WriteAudio drops its packets.
    if (audioSource != nullptr && target.Kind() != OutputKind::PngSequence &&
        avformat_query_codec(muxer->oformat, audioSource->codecpar->codec_id,
                             FF_COMPLIANCE_NORMAL) == 1) {
        audioStream = avformat_new_stream(muxer.get(), nullptr);
        if (audioStream == nullptr ||
            avcodec_parameters_copy(audioStream->codecpar, audioSource->codecpar) < 0) {
            throw RenderError("out of memory for the output's audio");
        }
        audioStream->codecpar->codec_tag = 0; // the container chooses its own
        audioStream->time_base = audioSource->time_base;
        audioSourceBase = audioSource->time_base;
    }
    // image2 carries AVFMT_NOFILE because it opens its numbered files itself.
    if (!(muxer->oformat->flags & AVFMT_NOFILE)) {
        error = avio_open(&muxer->pb, target.WritePath().c_str(), AVIO_FLAG_WRITE);
        if (error < 0) {
            Fail("cannot write", error);
        }
    }
    // Writing the header may change the streams' time bases, which is why Send and WriteAudio
    // rescale to the stream's value at the time of writing.
    error = avformat_write_header(muxer.get(), nullptr);
    if (error < 0) {
        Fail("cannot write", error);
    }
    packet.reset(av_packet_alloc());
}

void ClipWriter::OpenEncoder(const ClipFormat& format) {
    const bool h264 = target.Kind() == OutputKind::Mp4;
    const AVCodec* codec =
        h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) {
        throw RenderError(std::string("this FFmpeg has no ") + (h264 ? "H.264 (libx264)" : "PNG") +
                          " encoder; write .mov or a .png sequence instead");
    }
    // In 4:2:0 one colour sample covers 2x2 pixels, so a size such as 641x480 is refused before
    // the encoder is opened.
    if (h264 && (format.width % 2 != 0 || format.height % 2 != 0)) {
        throw RenderError("H.264 in .mp4 needs an even width and height, not " +
                          std::to_string(format.width) + "x" + std::to_string(format.height) +
                          "; use --size, or write .mov or a .png sequence");
    }
    encoder.reset(avcodec_alloc_context3(codec));
    encoder->width = format.width;
    encoder->height = format.height;
    encoder->time_base = {format.timeBase.num, format.timeBase.den};
    encoder->framerate = {format.frameRate.num, format.frameRate.den};
    encoder->thread_count = 0;
    if (h264) {
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_BT709;
        encoder->color_range = AVCOL_RANGE_MPEG;
        av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
        av_opt_set(encoder->priv_data, "crf", "18", 0);
    } else {
        encoder->pix_fmt = AV_PIX_FMT_RGBA;
    }
    // Containers with this flag keep the codec's parameters in their header instead of in the
    // packets. The encoder must know before avcodec_open2.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int error = avcodec_open2(encoder.get(), codec, nullptr);
    if (error < 0) {
        Fail("cannot start the encoder for", error);
    }

    frame.reset(av_frame_alloc());
    frame->format = encoder->pix_fmt;
    frame->width = format.width;
    frame->height = format.height;
    if (h264) {
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;
        // Stays null for PNG output, which is how Write tells that a plain copy will do.
        scaler.reset(sws_getContext(format.width, format.height, AV_PIX_FMT_RGBA, format.width,
                                    format.height, AV_PIX_FMT_YUV420P,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                    nullptr, nullptr));
        if (!scaler) {
            throw RenderError("cannot convert RGBA to the encoder's YUV 4:2:0");
        }
        // Full-range RGB goes in and limited-range BT.709 comes out, matching the labels set on
        // the encoder and frame; a mismatch would shift the colours in players.
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    // Allocates from the format and size set above, so those must come first.
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        throw RenderError("out of memory for an output frame");
    }
}

void ClipWriter::Write(const hostkit::Picture& picture, double outputTime) {
    int error = av_frame_make_writable(frame.get()); // the encoder may still hold the last one
    if (error < 0) {
        Fail("cannot write", error);
    }
    const uint8_t* source[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {static_cast<int>(picture.Stride()), 0, 0, 0};
    if (scaler) {
        sws_scale(scaler.get(), source, sourceStride, 0, picture.height, frame->data,
                  frame->linesize);
    } else {
        av_image_copy(frame->data, frame->linesize, source, sourceStride, AV_PIX_FMT_RGBA,
                      picture.width, picture.height);
    }
    // Converts seconds to encoder ticks: with a time base of 1/25, 0.48 s becomes 12. If 12 was
    // already used, the frame gets 13. As lastPts starts at -1, the first stamp is at least 0.
    int64_t pts = std::llround(outputTime * encoder->time_base.den / encoder->time_base.num);
    if (pts <= lastPts) {
        pts = lastPts + 1; // time stamps must rise even where the source's repeat
    }
    frame->pts = lastPts = pts;
    Send(frame.get());
}

// Takes the packet over, and the muxer then takes its data. The muxer also sorts audio and video
// by time, so the two need not arrive strictly interleaved.
void ClipWriter::WriteAudio(AvPacket audio) {
    if (audioStream == nullptr) {
        return;
    }
    av_packet_rescale_ts(audio.get(), audioSourceBase, audioStream->time_base);
    audio->stream_index = audioStream->index;
    // The byte position belonged to the source file and means nothing in this one.
    audio->pos = -1;
    const int error = av_interleaved_write_frame(muxer.get(), audio.get());
    if (error < 0) {
        Fail("cannot write the audio of", error);
    }
}

// One frame may yield no packet or several, so it reads until the encoder wants more input
// (EAGAIN) or has been drained (EOF); both are normal ends.
void ClipWriter::Send(AVFrame* input) {
    int error = avcodec_send_frame(encoder.get(), input);
    if (error < 0) {
        Fail("cannot encode", error);
    }
    while ((error = avcodec_receive_packet(encoder.get(), packet.get())) == 0) {
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        error = av_interleaved_write_frame(muxer.get(), packet.get());
        if (error < 0) {
            Fail("cannot write", error);
        }
    }
    if (error != AVERROR(EAGAIN) && error != AVERROR_EOF) {
        Fail("cannot encode", error);
    }
}

// The encoder's delayed packets must be written before the trailer. Afterwards the muxer is gone,
// so neither Write nor a second Finish may follow.
void ClipWriter::Finish() {
    Send(nullptr);
    const int error = av_write_trailer(muxer.get());
    if (error < 0) {
        Fail("cannot finish", error);
    }
    muxer.reset(); // closes the file before it takes its real name
    target.Commit();
}

// Joins the parts into "cannot write the output clip.mp4: ...", so what must read on into those
// words. It names the final path, not the one being written.
void ClipWriter::Fail(const std::string& what, int error) const {
    throw RenderError(what + " the output " + target.FinalPath() + ": " + FfmpegErrorText(error));
}

} // namespace qvrender
