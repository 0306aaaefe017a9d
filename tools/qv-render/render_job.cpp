/*
 * Renders a clip through an effect, from checking the options to the final summary text.
 * RenderClip sets up the effect, settings, source and requested outputs, then hands them to a
 * FrameLoop, which uploads, draws and reads back frame by frame. Readback runs one frame behind
 * drawing, so finished pictures wait in a short queue before they reach the writer, audio copy and
 * contact sheet. Outputs are finished after the loop has returned, so an error or interrupt inside
 * it skips those steps.
 */
#include "tools/qv-render/render_job.h"

#include "hostkit/effect_description.h"
#include "hostkit/headless_context.h"
#include "hostkit/picture.h"
#include "tools/qv-render/audio_copy.h"
#include "tools/qv-render/clip_reader.h"
#include "tools/qv-render/clip_writer.h"
#include "tools/qv-render/contact_sheet.h"
#include "tools/qv-render/gpu_frame_pipeline.h"
#include "tools/qv-render/hosted_effect.h"
#include "tools/qv-render/interrupt.h"
#include "tools/qv-render/module_locator.h"
#include "tools/qv-render/parameter_settings.h"
#include "tools/qv-render/render_error.h"
#include "tools/qv-render/still_image.h"
#include "tools/qv-render/synthetic_clip.h"
#include "tools/qv-render/track_recorder.h"
#include "tools/qv-render/tuio_environment.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

namespace qvrender {
namespace {

// In seconds: a frame whose time falls a rounding error short of the requested end still counts as
// having reached it.
constexpr double kTimeSlack = 1e-9;

using Clock = std::chrono::steady_clock;

// Adds the time since the last call to one stage.
class StageClock {
  public:
    explicit StageClock(StageTimes& times_) : times(times_) {}
    // Each call also restarts the measurement, so consecutive charges cover the time without gaps
    // or overlap. Whatever ran since the previous charge goes to the stage named here, which makes
    // the placing of the calls matter.
    void Charge(double StageTimes::*stage) {
        const auto now = Clock::now();
        times.*stage += std::chrono::duration<double>(now - last).count();
        last = now;
    }

  private:
    StageTimes& times;
    Clock::time_point last = Clock::now();
};

// An estimate for the bar, ramps and contact sheet; the loop itself stops by its own checks.
// Negative limits mean no limit.
int64_t PlannedFrames(const ClipFormat& format, const ClipRequest& request) {
    int64_t planned = format.expectedFrames;
    if (request.maxFrames >= 0) {
        planned = std::min(planned, request.maxFrames);
    }
    if (request.maxSeconds >= 0.0) {
        // Two seconds at 30 fps plan 60 frames. The 1e-6 keeps a product that rounds to slightly
        // above 60 from becoming 61.
        planned = std::min<int64_t>(
            planned, static_cast<int64_t>(
                         std::ceil(request.maxSeconds * format.frameRate.ToDouble() - 1e-6)));
    }
    // At least one, even if the source expects none.
    return std::max<int64_t>(planned, 1);
}

std::unique_ptr<FrameSource> OpenSource(const RenderOptions& options) {
    if (options.input.empty()) {
        return std::make_unique<SyntheticClip>(options.clip);
    }
    return std::make_unique<ClipReader>(options.input, options.clip);
}

// A frame on its way back from the GPU.
struct PendingFrame {
    int64_t number;
    double outputTime; // from the start of the output
};

// Borrows what it works on: the references and pointers must outlive the loop, and RenderClip
// keeps their owners as locals. Writer, sheet, tracks and audio may be null, which means that
// output was not asked for or does not apply.
class FrameLoop {
  public:
    FrameLoop(const RenderOptions& options_, const LoadedEffect& effect_,
              std::vector<ParameterSetting> settings_, FrameSource& source_, ClipWriter* writer_,
              ContactSheet* sheet_, TrackRecorder* tracks_, int64_t planned_)
        : options(options_), effect(effect_), settings(std::move(settings_)), source(source_),
          writer(writer_), sheet(sheet_), tracks(tracks_), planned(planned_) {}

    RenderReport Run(ProgressReporter& progress);
    // The input's audio goes out beside the frames written.
    void CopyAudioWith(AudioCopy* copy) { audio = copy; }

  private:
    void ApplySettings(EffectDrawer& drawer, int64_t number, bool all);
    void Deliver(GpuFramePipeline& pipeline, StageClock& clock);

    const RenderOptions& options;
    const LoadedEffect& effect;
    std::vector<ParameterSetting> settings;
    std::vector<std::optional<float>> sent; // last value sent per setting
    FrameSource& source;
    ClipWriter* writer;
    ContactSheet* sheet;
    TrackRecorder* tracks;
    AudioCopy* audio = nullptr;
    int64_t planned;
    std::deque<PendingFrame> pending;
    // Reused for each readback, so its contents hold until the next Deliver.
    hostkit::Picture result;
    RenderReport report;
};

void FrameLoop::ApplySettings(EffectDrawer& drawer, int64_t number, bool all) {
    const double progress = planned > 1 ? static_cast<double>(number) / (planned - 1) : 0.0;
    sent.resize(settings.size());
    for (size_t i = 0; i < settings.size(); ++i) {
        const ParameterSetting& setting = settings[i];
        const hostkit::ParameterDescription& param = setting.parameter;
        if (param.IsText()) {
            if (all) {
                drawer.SetText(param, setting.text);
            }
            continue;
        }
        const float value = setting.ValueAt(progress);
        // A fixed setting therefore goes out once, and a ramp over options just when it moves to
        // another entry.
        if (all || !sent[i] || *sent[i] != value) {
            drawer.SetValue(param, value);
            sent[i] = value;
        }
    }
}

// Takes the oldest frame through readback and on to the outputs. The caller must make sure that
// `pending` is not empty, and entries must be queued in the order their readbacks were started, or
// a picture would get another frame's time.
void FrameLoop::Deliver(GpuFramePipeline& pipeline, StageClock& clock) {
    const PendingFrame frame = pending.front();
    pending.pop_front();
    // Waiting is kept apart from fetching so that the two can be charged to separate stages.
    pipeline.WaitForOldestReadback();
    clock.Charge(&StageTimes::gpuWait);
    pipeline.FinishReadback(result);
    clock.Charge(&StageTimes::readback);
    if (writer != nullptr) {
        writer->Write(result, frame.outputTime);
    }
    if (audio != nullptr) {
        // Audio follows the video up to the same time, so the two advance together in the output.
        audio->CopyUntil(frame.outputTime);
    }
    if (sheet != nullptr) {
        sheet->Offer(frame.number, result, frame.outputTime);
    }
    clock.Charge(&StageTimes::encode);
}

RenderReport FrameLoop::Run(ProgressReporter& progress) {
    const ClipFormat& format = source.Format();
    const auto started = Clock::now();
    // Declared before the pipeline and the drawer, so it is destroyed after both of them, also
    // when an exception leaves this function.
    hostkit::HeadlessContext context;
    GpuFramePipeline pipeline(format.width, format.height, options.padding);
    EffectDrawer drawer(effect, format.width, format.height, options.checkGlState);
    // The effect receives all its settings, with ramps at their first value, before it is
    // connected.
    ApplySettings(drawer, 0, true);
    drawer.Connect();

    // Starts after the setup, which thus counts in the report's total seconds but in no stage.
    StageClock clock(report.stages);
    Clock::time_point paceStart;
    SourceFrame frame;
    int64_t number = 0;
    for (;; ++number) {
        if (Interrupted()) {
            // Leaving by exception skips the finishing steps in RenderClip.
            throw RenderError("interrupted; no output written");
        }
        if (options.clip.maxFrames >= 0 && number >= options.clip.maxFrames) {
            break; // before reading: a file would decode one frame for nothing
        }
        if (!source.Next(frame)) {
            break;
        }
        clock.Charge(&StageTimes::source);
        // Source time counts from the input's beginning, output time from --start: with a start of
        // 2 s, a frame at 2.5 s goes out at 0.5 s.
        const double outputTime = frame.time - options.clip.start;
        // The time is known only once the frame has been read, so the first frame past the limit
        // is read but not drawn.
        if (options.clip.maxSeconds >= 0.0 && outputTime >= options.clip.maxSeconds - kTimeSlack) {
            break;
        }
        if (options.realtime) {
            // As a live input would: the frame is drawn no sooner than its time comes.
            const auto sinceStart = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(outputTime));
            if (number == 0) {
                // Moves the origin back by the first frame's own time, so that frame is drawn
                // without waiting. If it lies at 0.1 s, a frame at 0.6 s is due 0.5 s after it.
                paceStart = Clock::now() - sinceStart;
            }
            std::this_thread::sleep_until(paceStart + sinceStart);
            clock.Charge(&StageTimes::source);
        }
        const ffgl::TextureInfo& input = pipeline.Upload(frame.picture);
        clock.Charge(&StageTimes::upload);

        // Frame 0 was already covered before Connect, so here it sends a value again only if that
        // value differs.
        ApplySettings(drawer, number, false);
        // The effect sees the source time, while the outputs are stamped with the output time.
        drawer.Draw(input, pipeline.Output(), frame.time, FrameLabel(number, frame.time));
        pipeline.Submit();
        clock.Charge(&StageTimes::effect);
        if (tracks != nullptr) {
            tracks->Record(number, outputTime);
        }

        // The previous frame goes out while this one is being drawn; then this one's copy is
        // queued behind its drawing.
        if (!pending.empty()) {
            Deliver(pipeline, clock);
        }
        pipeline.StartReadback();
        // The queue was emptied just above, so at most one frame is waiting at any time.
        pending.push_back({number, outputTime});
        // The end of this frame, not its start: one at 1.5 s in a 10 fps clip makes the duration
        // 1.6 s. The audio is later finished to this length.
        report.duration = outputTime + 1.0 / format.frameRate.ToDouble();
        clock.Charge(&StageTimes::gpuWait);
        progress.Update(number + 1);
    }
    // The last frame drawn has no successor to push it out, so it is delivered here.
    while (!pending.empty()) {
        Deliver(pipeline, clock);
    }
    // Also reached when a limit stops the loop before its first frame.
    if (number == 0) {
        throw RenderError(options.input.empty()
                              ? "nothing to render: the clip has no frames"
                              : "nothing to render: the input " + options.input + " has no frames" +
                                    (options.clip.start > 0.0 ? " after --start" : ""));
    }
    report.frames = number;
    report.width = format.width;
    report.height = format.height;
    report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return report;
}

// Before anything is made: an output that is the input is refused whatever --overwrite says,
// and a lone name that is a file already is someone's clip, not a place to render to.
void CheckOutputs(const RenderOptions& options) {
    const std::pair<const char*, const std::string*> outputs[] = {{"output", &options.output},
                                                                  {"contact sheet", &options.sheet},
                                                                  {"tracks file", &options.tracks}};
    for (const auto& [what, path] : outputs) {
        if (!path->empty() && !options.input.empty() && SamePlace(*path, options.input)) {
            throw RenderError(std::string("the ") + what + " " + *path +
                              " is the input: qv-render never writes over what it reads");
        }
    }
    // Applies just when no input was named; with an input, the --overwrite choice reaches the
    // outputs through ExistingFile.
    if (options.input.empty() && !options.output.empty() && !options.overwrite &&
        OutputExists(options.output)) {
        throw RenderError(options.output +
                          " is there already. To put it through the effect, name an output as "
                          "well: qv-render " +
                          options.output +
                          " OUTPUT. To render the built-in clip over it, add --overwrite");
    }
}

} // namespace

// The order of the steps matters: cheap checks first, then the environment, the effect, the
// settings that need its parameter list, and last the source and outputs. Locals are destroyed in
// reverse, so the audio copy goes before the writer and reader it was built from.
RenderReport RenderClip(const RenderOptions& options, ProgressReporter& progress) {
    CheckOutputs(options);
    const ExistingFile existing =
        options.overwrite ? ExistingFile::kReplace : ExistingFile::kRefuse;
    // Before the effect is loaded: it learns where to send its tracks from the environment.
    std::optional<TrackRecorder> tracks;
    if (!options.tracks.empty()) {
        tracks.emplace(options.tracks, existing);
    }
    std::optional<ScopedTuioTarget> tuio;
    if (!options.tuio.empty()) {
        tuio.emplace(options.tuio);
    }
    const LoadedEffect effect(options.module.empty() ? DefaultModulePath() : options.module);
    // Parsed before the source and video are opened, so a mistyped name or value fails early.
    std::vector<ParameterSetting> settings =
        ParseSettings(options.settings, effect.Description().parameters);

    std::unique_ptr<FrameSource> source = OpenSource(options);
    const ClipFormat& format = source->Format();
    const int64_t planned = PlannedFrames(format, options.clip);
    // Null for the built-in clip, which leaves inputAudio null as well, so there is no audio to
    // copy or report.
    auto* reader = dynamic_cast<ClipReader*>(source.get());
    const AVStream* inputAudio = reader != nullptr ? reader->AudioStream() : nullptr;
    std::optional<ClipWriter> writer;
    std::optional<AudioCopy> audio;
    if (!options.output.empty()) {
        writer.emplace(options.output, format, existing, inputAudio);
        // The writer is told of the audio stream when it is made and then answers whether it
        // copies it; without an AudioCopy the video is still rendered.
        if (writer->CopiesAudio()) {
            audio.emplace(*reader, *writer);
        }
    }
    std::optional<ContactSheet> sheet;
    if (!options.sheet.empty()) {
        if (!IsStillImageName(options.sheet)) {
            throw RenderError("the contact sheet " + options.sheet +
                              " must be named .png or .jpg (one picture, without a frame number)");
        }
        OutputTarget probe(options.sheet, OutputKind::OwnFormat,
                           existing); // fails now, not after the render
        sheet.emplace(planned, format.width, format.height, options.sheetFrames);
    }
    // Restarts the reporter's clock, so loading and opening do not lower the frame rate shown.
    progress.Start(planned);

    FrameLoop loop(options, effect, std::move(settings), *source, writer ? &*writer : nullptr,
                   sheet ? &*sheet : nullptr, tracks ? &*tracks : nullptr, planned);
    if (audio) {
        loop.CopyAudioWith(&*audio);
    }
    RenderReport report = loop.Run(progress);
    if (audio) {
        // Must come before writer->Finish(), while the output can still take audio.
        audio->Finish(report.duration);
    }
    // Says why the audio is absent as well as when it was copied; an input without audio leaves
    // the text empty.
    if (inputAudio != nullptr && writer) {
        report.audio = audio ? "audio copied"
                             : std::string("the input's audio (") +
                                   avcodec_get_name(inputAudio->codecpar->codec_id) +
                                   ") left out: " + LowerExtension(options.output) +
                                   " output does not take it";
    }
    // Written before the video is finished, so a sheet that fails leaves the video unfinished too.
    // The catch below handles the opposite case by removing the sheet.
    if (sheet) {
        sheet->Write(options.sheet, existing);
    }
    if (writer) {
        try {
            writer->Finish();
        } catch (...) {
            if (sheet) { // a sheet without its video would claim a render that failed
                std::remove(options.sheet.c_str());
            }
            throw;
        }
    }
    // Last, so a failure in the sheet or the video is thrown before the tracks are finished.
    if (tracks) {
        tracks->Finish();
    }
    return report;
}

std::string FormatSummary(const RenderOptions& options, const RenderReport& report,
                          bool withStages) {
    char text[512];
    const double fps = report.seconds > 0.0 ? report.frames / report.seconds : 0.0;
    std::snprintf(text, sizeof text, "qv-render: %lld frames %dx%d in %.1f s (%.1f fps)",
                  static_cast<long long>(report.frames), report.width, report.height,
                  report.seconds, fps);
    std::string summary = text;
    if (!options.output.empty()) {
        summary += " -> " + options.output;
    }
    if (!options.sheet.empty()) {
        // Gives "-> OUTPUT, sheet SHEET" with both, or "-> sheet SHEET" when there is no video.
        summary += (options.output.empty() ? " -> sheet " : ", sheet ") + options.sheet;
    }
    if (!report.audio.empty()) {
        summary += ", " + report.audio;
    }
    if (withStages && report.frames > 0) {
        // Turns a stage's total seconds into milliseconds per frame: 2 s over 100 frames is 2 * 10
        // = 20 ms. The check for frames above zero avoids dividing by zero.
        const double perFrame = 1000.0 / static_cast<double>(report.frames);
        const StageTimes& s = report.stages;
        std::snprintf(text, sizeof text,
                      "\nqv-render: ms per frame: source %.2f, upload %.2f, effect calls %.2f, "
                      "GPU wait %.2f, readback %.2f, encode %.2f",
                      s.source * perFrame, s.upload * perFrame, s.effect * perFrame,
                      s.gpuWait * perFrame, s.readback * perFrame, s.encode * perFrame);
        summary += text;
    }
    return summary;
}

} // namespace qvrender
