/*
 * Runs the built qv-render as a child process, makes synthetic pictures and clips for it to read,
 * and decodes files back into pictures and samples that tests can compare. Pictures from
 * TestPicture go to disk either through FFmpeg's PNG encoder directly or through the ClipWriter
 * that qv-render also uses. DecodeClip and AudioOf both start from OpenInput and then follow the
 * one stream FFmpeg rates best. The two comparisons at the end take pictures from either side.
 * Setup that cannot go on mostly throws std::runtime_error, whereas a failing qv-render is
 * reported through RunResult.
 */
#include "tests/render/render_test_support.h"

#include "tools/qv-render/clip_writer.h"
#include "tools/qv-render/ffmpeg_owners.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <ftw.h>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; RunQvRender copies the list to build the child's
// environment.
extern char** environ;

namespace rendertest {

const char* const kQvRender = QV_RENDER_BINARY;
const char* const kPluginModule = QV_PLUGIN_MODULE;
const char* const kPassThroughModule = QV_PASSTHROUGH_MODULE;
const char* const kFailingInstantiateModule = QV_FAILING_INSTANTIATE_MODULE;
const char* const kFailingFrameModule = QV_FAILING_FRAME_MODULE;
const char* const kLeakyStateModule = QV_LEAKY_STATE_MODULE;
const char* const kNotAnEffectModule = QV_NOT_AN_EFFECT_MODULE;

// The log level is a setting of the whole process, so it stays lowered after the folder is gone.
TempFolder::TempFolder() {
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are noise in a test log
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qv-render-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path = pattern;
}

TempFolder::~TempFolder() {
    // FTW_DEPTH visits a folder's contents before the folder, which remove() can delete only once
    // it is empty. FTW_PHYS does not follow symbolic links, so a link is removed and its target
    // left alone. A non-zero result from the callback ends the walk at that entry.
    nftw(
        path.c_str(),
        [](const char* file, const struct stat*, int, struct FTW*) { return std::remove(file); },
        16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> TempFolder::Entries() const {
    std::vector<std::string> names;
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(folder);
    }
    // readdir promises no order; sorting lets a test compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Blocks until the child has ended. The strings and pointer arrays are built before the fork, so
// that the child makes nothing but plain system calls before execve replaces it.
RunResult RunQvRender(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    // Added to the copy only, so the test process's own environment stays as it was.
    environment.emplace_back("FX_DEMO_CLOCK=1");
    std::vector<char*> argv = {const_cast<char*>(kQvRender)};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // Pointers are taken only once the list is complete: growing the vector could move its strings
    // and leave earlier pointers dangling.
    for (auto& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t child = fork();
    if (child == 0) {
        // Both streams share one pipe, so the output holds their text in the order it was written.
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execve(kQvRender, argv.data(), envp.data());
        // Reached only when execve fails. 127 is the shell's status for a command that could not
        // be run, and _exit skips the exit handlers and stdio buffers inherited from the test
        // process.
        _exit(127);
    }
    // The parent must give up its write end, or read would never see the end of the output.
    close(pipeEnds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t count;
    // The pipe is emptied before waiting: a child that had filled it would block in write and
    // never exit.
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(count));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// A file opened by FFmpeg, its streams found; throws when it cannot be opened.
qvrender::InputFormat OpenInput(const std::string& path) {
    // When opening fails, FFmpeg frees what it allocated, so nothing has to be released before the
    // throw.
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    qvrender::InputFormat input(opened);
    // Reads ahead to fill in stream details a header may lack, such as the size and pixel format
    // DecodeClip takes from codecpar.
    avformat_find_stream_info(input.get(), nullptr);
    return input;
}

} // namespace

// Feeds the video stream's packets to a decoder, collects frames as they come out and drains the
// rest at the end. Throws when the file has no video stream.
DecodedClip DecodeClip(const std::string& path) {
    using namespace qvrender;
    InputFormat input = OpenInput(path);
    const AVCodec* codec = nullptr;
    // Also sets codec to a decoder for the chosen stream, so no separate lookup is needed.
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0) {
        throw std::runtime_error("no video in " + path);
    }
    const AVStream& stream = *input->streams[index];
    CodecContext decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    avcodec_open2(decoder.get(), codec, nullptr);
    // Times are counted from the stream's start. With a time base of 1/12800 and a start of 1024,
    // a frame stamped 1536 gets 512/12800 = 0.04 s. A stream without a known start counts from 0.
    const int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;

    DecodedClip clip;
    clip.width = stream.codecpar->width;
    clip.height = stream.codecpar->height;
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(stream.codecpar->format));
    // Tells whether the pixel format can carry alpha, not whether any pixel is transparent.
    clip.hasAlpha = format != nullptr && (format->flags & AV_PIX_FMT_FLAG_ALPHA);

    AvPacket packet(av_packet_alloc());
    AvFrame frame(av_frame_alloc());
    // One packet may give no frame or several, so this loops until the decoder wants more input or
    // has ended.
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            DecodedFrame decoded;
            decoded.time = static_cast<double>(frame->best_effort_timestamp - start) *
                           av_q2d(stream.time_base);
            decoded.picture.Resize(frame->width, frame->height);
            SwsContext* scaler = sws_getContext(
                frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                frame->width, frame->height, AV_PIX_FMT_RGBA,
                SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
            // Frames that name their colour matrix are converted with it instead of the scaler's
            // default; RGBA needs no matrix. JPEG range means full-range input, and the 1 asks for
            // full-range output. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point,
            // leave brightness, contrast and saturation unchanged.
            if (frame->colorspace != AVCOL_SPC_UNSPECIFIED && frame->format != AV_PIX_FMT_RGBA) {
                sws_setColorspaceDetails(scaler, sws_getCoefficients(frame->colorspace),
                                         frame->color_range == AVCOL_RANGE_JPEG,
                                         sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                         1 << 16);
            }
            // RGBA is packed, so only the first plane is used, and the scaler writes straight into
            // the picture.
            uint8_t* destination[4] = {decoded.picture.rgba.data(), nullptr, nullptr, nullptr};
            const int stride[4] = {static_cast<int>(decoded.picture.Stride()), 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination, stride);
            sws_freeContext(scaler);
            clip.frames.push_back(std::move(decoded));
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder.get(), packet.get());
            receive();
        }
        av_packet_unref(packet.get());
    }
    // A null packet starts draining. Without it, frames the decoder still holds for reordering
    // would be missing from the end of the clip.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return clip;
}

hostkit::Picture TestPicture(int width, int height, int frame, bool withAlpha) {
    hostkit::Picture picture;
    picture.Resize(width, height);
    // The square moves 4 pixels a frame and starts again at the left before it would leave the
    // picture: at width 64 it is at 52 in frame 13 and back at 0 in frame 14. Up to width 9 the
    // modulus is 1 and it stays at 0.
    const int squareX = (frame * 4) % std::max(1, width - 8);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture.Row(y);
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = row + x * 4;
            // Dividing by width - 1 makes the last column exactly 255; the max avoids dividing by
            // zero in a picture one pixel wide.
            pixel[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            pixel[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            pixel[2] = static_cast<uint8_t>((x * 37 + y * 101) % 200);
            // Blocks are 8 by 6 pixels. The top left one has alpha 0, the one to its right 5 * 37
            // = 185, and the one below it 3 * 37 = 111.
            pixel[3] =
                withAlpha ? static_cast<uint8_t>(((x / 8) * 5 + (y / 6) * 3) * 37 % 256) : 255;
            // The square overwrites alpha too, so it is opaque even over a transparent block. The
            // loop bounds cut it off in a small picture.
            if (x >= squareX && x < squareX + 8 && y >= height / 3 && y < height / 3 + 8) {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
            }
        }
    }
    return picture;
}

std::vector<hostkit::Picture> TestPictures(int width, int height, int count, bool withAlpha) {
    std::vector<hostkit::Picture> pictures;
    for (int i = 0; i < count; ++i) {
        pictures.push_back(TestPicture(width, height, i, withAlpha));
    }
    return pictures;
}

// The pattern is a printf format with one int conversion, such as %03d.
void WritePngSequence(const std::string& pattern, const std::vector<hostkit::Picture>& pictures) {
    using namespace qvrender;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const hostkit::Picture& picture = pictures[i];
        // A new encoder per picture lets the sizes differ within one sequence.
        CodecContext encoder(avcodec_alloc_context3(codec));
        encoder->width = picture.width;
        encoder->height = picture.height;
        encoder->pix_fmt = AV_PIX_FMT_RGBA;
        encoder->time_base = {1, 25};
        avcodec_open2(encoder.get(), codec, nullptr);
        AvFrame frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_RGBA;
        frame->width = picture.width;
        frame->height = picture.height;
        // The frame only borrows the picture's pixels. It holds no buffer reference, so freeing
        // the frame leaves them alone, and the encoder makes its own copy when it is sent.
        frame->data[0] = const_cast<uint8_t*>(picture.rgba.data());
        frame->linesize[0] = static_cast<int>(picture.Stride());
        AvPacket packet(av_packet_alloc());
        avcodec_send_frame(encoder.get(), frame.get());
        if (avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
            throw std::runtime_error("cannot encode a PNG");
        }
        char name[4096];
        std::snprintf(name, sizeof name, pattern.c_str(), static_cast<int>(i + 1));
        std::FILE* file = std::fopen(name, "wb");
        std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), file);
        std::fclose(file);
    }
}

// Needs at least one picture, whose size is taken for the whole clip. The rate is a fraction so
// that 30000/1001 stays exact: frame 30 then falls at 30 * 1001 / 30000 = 1.001 s.
void WriteVideo(const std::string& path, const std::vector<hostkit::Picture>& pictures, int fpsNum,
                int fpsDen) {
    qvrender::ClipFormat format;
    format.width = pictures.front().width;
    format.height = pictures.front().height;
    format.frameRate = {fpsNum, fpsDen};
    // One tick is one frame, so frame i lands on tick i without rounding.
    format.timeBase = {fpsDen, fpsNum};
    qvrender::ClipWriter writer(path, format, qvrender::ExistingFile::kReplace);
    for (size_t i = 0; i < pictures.size(); ++i) {
        writer.Write(pictures[i], static_cast<double>(i) * fpsDen / fpsNum);
    }
    writer.Finish();
}

void WriteVideoWithRamp(const std::string& path, const std::vector<hostkit::Picture>& pictures,
                        int fps) {
    using namespace qvrender;
    constexpr int kRate = 48000;
    constexpr int kPacketSamples = 1024;
    // Stands in for a file's audio stream: the writer copies what such a stream describes.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> holder(avformat_alloc_context(),
                                                                        avformat_free_context);
    // This stream belongs to the holder, which is declared before the writer and so is destroyed
    // after it.
    AVStream* source = avformat_new_stream(holder.get(), nullptr);
    source->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    source->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    source->codecpar->sample_rate = kRate;
    av_channel_layout_default(&source->codecpar->ch_layout, 1);
    source->codecpar->format = AV_SAMPLE_FMT_S16;
    source->codecpar->bits_per_coded_sample = 16;
    source->codecpar->block_align = 2;
    // With one tick per sample, packet timestamps below are simply sample numbers.
    source->time_base = {1, kRate};

    ClipFormat format;
    format.width = pictures.front().width;
    format.height = pictures.front().height;
    format.frameRate = {fps, 1};
    format.timeBase = {1, fps};
    ClipWriter writer(path, format, ExistingFile::kReplace, source);
    // Stops here so that no test goes on with a clip that silently lacks its audio.
    if (!writer.CopiesAudio()) {
        throw std::runtime_error("the test clip's container takes no PCM");
    }
    // Ten pictures at 25 fps give 10 * 48000 / 25 = 19200 samples.
    const int64_t total = static_cast<int64_t>(pictures.size()) * kRate / fps;
    int64_t written = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        writer.Write(pictures[i], static_cast<double>(i) / fps);
        // Audio follows each picture up to that picture's end, which keeps the two streams
        // interleaved. Packets are cut short only at the clip's end, so they may run past the due
        // point: at 25 fps the first picture needs 1920 samples and gets two packets, 2048. The
        // next picture's share starts from there.
        const int64_t due = std::min<int64_t>(total, static_cast<int64_t>(i + 1) * kRate / fps);
        while (written < due) {
            const int count = static_cast<int>(std::min<int64_t>(kPacketSamples, total - written));
            AvPacket packet(av_packet_alloc());
            av_new_packet(packet.get(), count * 2);
            auto* samples = reinterpret_cast<int16_t*>(packet->data);
            for (int k = 0; k < count; ++k) {
                // Wrapping at 30000 keeps the values within int16_t.
                samples[k] = static_cast<int16_t>((written + k) % 30000);
            }
            packet->pts = packet->dts = written;
            packet->duration = count;
            writer.WriteAudio(std::move(packet));
            written += count;
        }
    }
    writer.Finish();
}

// Copies packet bytes as 16-bit samples without a decoder, so the samples mean something only for
// 16-bit PCM in the machine's byte order. A file without audio is a normal result here, not an
// error.
DecodedAudio AudioOf(const std::string& path) {
    using namespace qvrender;
    InputFormat input = OpenInput(path);
    DecodedAudio audio;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        return audio;
    }
    const AVStream& stream = *input->streams[index];
    audio.codec = avcodec_get_name(stream.codecpar->codec_id);
    AvPacket packet(av_packet_alloc());
    bool first = true;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            if (first) {
                // Unlike DecodeClip's times, this is not shifted by the stream's start, so audio
                // that begins late shows up as such.
                audio.firstTime = static_cast<double>(packet->pts) * av_q2d(stream.time_base);
                first = false;
            }
            const auto* samples = reinterpret_cast<const int16_t*>(packet->data);
            audio.samples.insert(audio.samples.end(), samples, samples + packet->size / 2);
        }
        av_packet_unref(packet.get());
    }
    return audio;
}

::testing::AssertionResult SameAfterPremultiplying(const hostkit::Picture& expected,
                                                   const hostkit::Picture& actual) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure()
               << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
               << "x" << expected.height;
    }
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const uint8_t* e = expected.Row(y) + x * 4;
            const uint8_t* a = actual.Row(y) + x * 4;
            // Opaque pixels may be off by 1 (limit 1.5), those with alpha 51 by 3 (limit 2.5 + 1),
            // and under alpha 0 any colour passes.
            const double tolerance = e[3] == 0 ? 255.0 : 255.0 / (2.0 * e[3]) + 1.0;
            bool same = e[3] == a[3];
            for (int c = 0; c < 3 && same; ++c) {
                same = std::abs(e[c] - a[c]) <= tolerance;
            }
            // Stops at the first pixel that differs, in row order, and names it in the message.
            if (!same) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(a[0]) << "," << int(a[1])
                       << "," << int(a[2]) << "," << int(a[3]) << ", expected " << int(e[0]) << ","
                       << int(e[1]) << "," << int(e[2]) << "," << int(e[3]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

int MaxDifference(const hostkit::Picture& a, const hostkit::Picture& b) {
    if (a.width != b.width || a.height != b.height) {
        // More than two 8-bit values can differ, so a wrong size fails whatever limit a test sets.
        return 256;
    }
    int largest = 0;
    // Alpha counts like the colours, and colour under alpha 0 is compared as well, unlike in
    // SameAfterPremultiplying.
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        largest = std::max(largest, std::abs(a.rgba[i] - b.rgba[i]));
    }
    return largest;
}

} // namespace rendertest
