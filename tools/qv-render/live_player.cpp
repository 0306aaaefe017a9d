/*
 * Plays the input through the effect in a window until the user quits, a limit is reached or
 * something fails. A decode thread pushes frames into a LiveFrameQueue; the render loop in Play
 * takes the newest, uploads it, draws the effect, shows the picture and, if asked, records it.
 * Keys change LiveParameters or set flags, and the loop acts on both before or after the next
 * draw. GL calls stay on the loop's thread, and only the queue and the DecodeThread object are
 * shared with the decoder. PlayLive sets this up, and FormatLiveSummary turns the resulting report
 * into one line.
 */
#include "tools/qv-render/live_player.h"

#include "tools/qv-render/clip_reader.h"
#include "tools/qv-render/clip_writer.h"
#include "tools/qv-render/decode_thread.h"
#include "tools/qv-render/gpu_frame_pipeline.h"
#include "tools/qv-render/hosted_effect.h"
#include "tools/qv-render/interrupt.h"
#include "tools/qv-render/live_frame_queue.h"
#include "tools/qv-render/live_keys.h"
#include "tools/qv-render/live_overlay.h"
#include "tools/qv-render/live_parameters.h"
#include "tools/qv-render/live_snapshot.h"
#include "tools/qv-render/live_window.h"
#include "tools/qv-render/module_locator.h"
#include "tools/qv-render/parameter_settings.h"
#include "tools/qv-render/preset_slots.h"
#include "tools/qv-render/render_error.h"
#include "tools/qv-render/synthetic_clip.h"
#include "tools/qv-render/track_recorder.h"
#include "tools/qv-render/tuio_environment.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

namespace qvrender {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMessageSeconds = 3.0; // a note in the overlay stays this long
constexpr size_t kParameterLines = 7;   // parameters the overlay lists around the chosen one
constexpr double kRateWindowSeconds = 1.0;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The input as the decode thread plays it: the source's own limits (--frames, --seconds) say
// how long to play, not how much of the clip to use.
ClipRequest SourceRequest(const RenderOptions& options) {
    ClipRequest request = options.clip;
    // Negative means no limit, as in the tests at the top of Play's loop, which apply the user's
    // limits instead.
    request.maxFrames = -1;
    request.maxSeconds = -1.0;
    return request;
}

std::unique_ptr<FrameSource> OpenLiveSource(const RenderOptions& options) {
    if (options.input.empty()) {
        return std::make_unique<SyntheticClip>(SourceRequest(options));
    }
    return std::make_unique<ClipReader>(options.input, SourceRequest(options), options.capture);
}

// Frames per second over the last second or so, from a running count.
class RateMeter {
  public:
    void Count(Clock::time_point now, int64_t total) {
        samples.push_back({now, total});
        // At least two samples stay however old they are, so a loop slower than one pass a second
        // still has a span to measure.
        while (samples.size() > 2 &&
               std::chrono::duration<double>(now - samples.front().first).count() >
                   kRateWindowSeconds) {
            samples.pop_front();
        }
    }
    // The rise of the count divided by the time between the oldest and newest samples: 100 at 4.0
    // s and 160 at 5.0 s give 60. With fewer than two samples, or no time between them, the rate
    // is 0.
    double PerSecond() const {
        if (samples.size() < 2) {
            return 0.0;
        }
        const double span =
            std::chrono::duration<double>(samples.back().first - samples.front().first).count();
        return span > 0.0
                   ? static_cast<double>(samples.back().second - samples.front().second) / span
                   : 0.0;
    }

  private:
    std::deque<std::pair<Clock::time_point, int64_t>> samples;
};

// One playing session. It keeps references to the options and the effect, so both must outlive it.
// The key handlers write the fields below and Play reads them on the same thread, so they need no
// lock.
class LivePlayer {
  public:
    LivePlayer(const RenderOptions& options_, const LoadedEffect& effect_)
        : options(options_), effect(effect_),
          parameters(effect_.Description().parameters,
                     ParseSettings(options_.settings, effect_.Description().parameters)),
          slots(options_.slots.empty() ? DefaultSlotFolder(effect_.Description().identity.name)
                                       : options_.slots,
                effect_.Description().identity.name),
          overlay(options_.fullscreen < 0) {}

    LiveReport Play();

  private:
    void HandleKeys(LiveWindow& window);
    void RecallSlot(int slot);
    void StoreSlot(int slot);
    void Note(const std::string& message);
    void SendChangedParameters(EffectDrawer& drawer);
    std::vector<std::string> OverlayLines() const;
    void ShowOnWindow(const hostkit::HostFramebuffer& picture, int windowWidth,
                      int windowHeight) const;

    const RenderOptions& options;
    const LoadedEffect& effect;
    LiveParameters parameters;
    PresetSlots slots;
    LiveReport report;
    // Points at the decode thread that is local to Play, and is set before the loop because
    // HandleKeys uses it without a check.
    DecodeThread* feed = nullptr;
    RateMeter shownRate;
    RateMeter inputRate;
    bool paused = false;
    bool overlay; // shown in a window; on a projector, only when asked for
    bool quit = false;
    // Stays set until a picture has been drawn, so S pressed before the first input frame still
    // gives a snapshot.
    bool snapshotWanted = false;
    std::string message;
    Clock::time_point messageTime;
};

// A new note replaces the one on show and restarts its time. Standard error gets it as well, so it
// can be read while the overlay is hidden.
void LivePlayer::Note(const std::string& text) {
    message = text;
    messageTime = Clock::now();
    std::fprintf(stderr, "qv-render: %s\n", text.c_str());
}

void LivePlayer::RecallSlot(int slot) {
    try {
        const auto assignments = slots.Load(slot);
        if (!assignments) {
            Note("slot " + std::to_string(slot) + " is empty (Ctrl+" + std::to_string(slot) +
                 " stores it)");
            return;
        }
        // All assignments are parsed before any is applied, so a slot that fails to parse leaves
        // the current values as they were. The new values reach the effect at the next
        // SendChangedParameters.
        parameters.Apply(ParseSettings(*assignments, effect.Description().parameters));
        Note("slot " + std::to_string(slot) + " recalled");
    } catch (const RenderError& error) {
        Note("slot " + std::to_string(slot) + " not recalled: " + error.what());
    }
}

void LivePlayer::StoreSlot(int slot) {
    // A slot that cannot be written is only noted; the playing goes on.
    try {
        slots.Store(slot, parameters.AsAssignments());
        Note("slot " + std::to_string(slot) + " stored in " + slots.PathOf(slot));
    } catch (const RenderError& error) {
        Note("slot " + std::to_string(slot) + " not stored: " + error.what());
    }
}

void LivePlayer::HandleKeys(LiveWindow& window) {
    for (const KeyPress& press : window.TakeKeys()) {
        const LiveAction action = ActionForKey(press.key, press.mods, press.repeated);
        switch (action.command) {
        case LiveCommand::kNextParameter:
            parameters.Choose(1);
            break;
        case LiveCommand::kPreviousParameter:
            parameters.Choose(-1);
            break;
        case LiveCommand::kIncrease:
            parameters.Step(1, action.fine);
            break;
        case LiveCommand::kDecrease:
            parameters.Step(-1, action.fine);
            break;
        case LiveCommand::kRecallSlot:
            RecallSlot(action.slot);
            break;
        case LiveCommand::kStoreSlot:
            StoreSlot(action.slot);
            break;
        case LiveCommand::kPause:
            // Both ends are told: the loop stops taking frames from the queue, and the decode
            // thread is asked to pause.
            paused = !paused;
            feed->SetPaused(paused);
            break;
        case LiveCommand::kSnapshot:
            // Only a request, since the picture with this pass's changes is not drawn yet; Play
            // saves it after the draw.
            snapshotWanted = true;
            break;
        case LiveCommand::kFullscreen:
            window.ToggleFullscreen();
            break;
        case LiveCommand::kOverlay:
            overlay = !overlay;
            break;
        case LiveCommand::kQuit:
            quit = true;
            break;
        case LiveCommand::kNone:
            break;
        }
    }
}

void LivePlayer::SendChangedParameters(EffectDrawer& drawer) {
    // TakeChanged has already cleared the marks, so each change is sent once. An event's mark is
    // used up without sending anything, which keeps the first call from firing events. A value the
    // effect refuses throws RenderError, which ends the play.
    for (size_t position : parameters.TakeChanged()) {
        const hostkit::ParameterDescription& parameter = parameters.All()[position];
        if (parameter.IsText()) {
            drawer.SetText(parameter, parameters.Text(position));
        } else if (!parameter.IsEvent()) {
            drawer.SetValue(parameter, parameters.Value(position));
        }
    }
}

std::vector<std::string> LivePlayer::OverlayLines() const {
    char status[160];
    // A long effect name is cut at the buffer's end, not written past it. Paused takes precedence
    // over an ended input.
    std::snprintf(status, sizeof status, "%s  %.1f FPS  INPUT %.1f FPS  DROPPED %lld%s",
                  effect.Description().identity.name.c_str(), shownRate.PerSecond(),
                  inputRate.PerSecond(), static_cast<long long>(report.dropped),
                  paused                   ? "  PAUSED"
                  : !report.ending.empty() ? "  INPUT ENDED"
                                           : "");
    std::vector<std::string> lines = {status};
    if (parameters.HasChoice()) {
        const auto& all = parameters.All();
        const size_t chosen = parameters.ChosenIndex();
        // Keeps the chosen parameter in the middle of the seven lines where it can. Of 20,
        // choosing position 10 lists 7 to 13, position 2 lists from 0, and position 19 lists 13 to
        // 19. The comparison before the subtraction keeps the unsigned difference from wrapping.
        const size_t first =
            all.size() <= kParameterLines
                ? 0
                : std::min(chosen > kParameterLines / 2 ? chosen - kParameterLines / 2 : 0,
                           all.size() - kParameterLines);
        for (size_t i = first; i < all.size() && i < first + kParameterLines; ++i) {
            lines.push_back((i == chosen ? "> " : "  ") + all[i].name + "  " + parameters.Shown(i));
        }
    }
    lines.push_back("TAB CHOOSE  ARROWS CHANGE  0-9 SLOT  S SNAP  H HIDE");
    if (!message.empty() && SecondsSince(messageTime) < kMessageSeconds) {
        lines.push_back(message);
    }
    return lines;
}

void LivePlayer::ShowOnWindow(const hostkit::HostFramebuffer& picture, int windowWidth,
                              int windowHeight) const {
    // Bound before the clear below, which must reach the window and not the effect's framebuffer.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    const bool sameSize = picture.Width() == windowWidth && picture.Height() == windowHeight;
    int x0 = 0, y0 = 0, x1 = windowWidth, y1 = windowHeight;
    if (!sameSize) {
        // Only while recording at a fixed size: the picture fits inside, between black bars.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The smaller ratio makes the whole picture fit: 640x480 in a 1920x960 window gives min(3,
        // 2) = 2, so 1280x960, drawn from x 320 to 1600 with bars left and right.
        const double scale = std::min(static_cast<double>(windowWidth) / picture.Width(),
                                      static_cast<double>(windowHeight) / picture.Height());
        const int width = static_cast<int>(picture.Width() * scale);
        const int height = static_cast<int>(picture.Height() * scale);
        x0 = (windowWidth - width) / 2;
        y0 = (windowHeight - height) / 2;
        x1 = x0 + width;
        y1 = y0 + height;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.Name());
    // At equal sizes the copy is pixel for pixel and needs no filter; otherwise linear filtering
    // smooths the scaling.
    glBlitFramebuffer(0, 0, picture.Width(), picture.Height(), x0, y0, x1, y1, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

LiveReport LivePlayer::Play() {
    // The track file, the input and the recording are opened before the window, so a file that is
    // refused ends the run before anything appears on screen.
    std::optional<TrackRecorder> tracks;
    if (!options.tracks.empty()) {
        tracks.emplace(options.tracks,
                       options.overwrite ? ExistingFile::kReplace : ExistingFile::kRefuse);
    }
    std::unique_ptr<FrameSource> source = OpenLiveSource(options);
    // Read while the source is still held here; it is moved into the decode thread further down.
    const ClipFormat format = source->Format();
    std::optional<ClipWriter> writer;
    if (!options.record.empty()) {
        ClipFormat recorded = format;
        recorded.timeBase = {1, 1000}; // frames are stamped with the time they were shown
        writer.emplace(options.record, recorded,
                       options.overwrite ? ExistingFile::kReplace : ExistingFile::kRefuse);
    }
    const std::string title = "qv-render: " + effect.Description().identity.name + " on " +
                              (options.input.empty() ? "the built-in clip" : options.input);
    // Declared before the pipeline, the drawer and the overlay panel, because locals are destroyed
    // in reverse order: their GL objects must go while the window's context still exists.
    LiveWindow window(title, format.width, format.height, options.fullscreen);
    GpuFramePipeline pipeline(format.width, format.height, options.padding);
    EffectDrawer drawer(effect, format.width, format.height, options.checkGlState);
    // At this first call every position is marked, so the effect has its text and values, defaults
    // included, before it is connected.
    SendChangedParameters(drawer);
    drawer.Connect();
    LiveOverlay overlayPanel;
    // Declared before the decode thread that is given a reference to it, so that it is destroyed
    // after it.
    LiveFrameQueue queue;
    const bool capture = IsCapture(options.input, options.capture);
    // The function opens the same input afresh when the thread calls it. It captures this player,
    // which must stay alive as long as the thread.
    DecodeThread decoding(
        std::move(source), [this] { return OpenLiveSource(options); },
        capture ? DecodeThread::Pacing::kDevice : DecodeThread::Pacing::kClip, queue);
    feed = &decoding;

    const auto started = Clock::now();
    SourceFrame frame;
    ffgl::TextureInfo input{};
    Clock::time_point arrived;
    bool haveInput = false;
    hostkit::Picture recordedPicture;
    // Runs in step with the readbacks in flight: each StartReadback adds one time and each
    // FinishReadback takes one off the front, so a picture is written with the time it was drawn
    // at.
    std::deque<double> recordTimes; // of the frames being copied back for the recording
    double recordStart = -1.0;      // the recording starts with its first frame
    // Needs a writer and at least one readback in flight. Times are made relative to the first
    // recorded frame: if that was drawn at 0.8 s, a frame drawn at 1.3 s is written at 0.5 s.
    auto deliverRecorded = [&] {
        pipeline.FinishReadback(recordedPicture);
        if (recordStart < 0.0) {
            recordStart = recordTimes.front();
        }
        writer->Write(recordedPicture, recordTimes.front() - recordStart);
        recordTimes.pop_front();
    };
    // The quit key, closing the window and an interrupt all leave by this condition, so the
    // recording and the tracks are still finished below. An exception skips that.
    while (!quit && !window.CloseRequested() && !Interrupted()) {
        // Taken once per pass, so the effect's time, the track entry and the recording's timestamp
        // agree for a frame.
        const double now = SecondsSince(started);
        // The frame limit counts pictures shown, including those that repeat an input frame.
        if ((options.clip.maxFrames >= 0 && report.shown >= options.clip.maxFrames) ||
            (options.clip.maxSeconds >= 0.0 && now >= options.clip.maxSeconds)) {
            break;
        }
        // Polled before the keys are handled, so that a press acts on the picture drawn in this
        // same pass.
        window.PollEvents();
        HandleKeys(window);
        // The decode thread's failure arrives as text and is thrown here, on the thread that can
        // unwind the window and the files.
        if (const std::string failure = decoding.Error(); !failure.empty()) {
            throw RenderError("the input " +
                              (options.input.empty() ? std::string("clip") : options.input) +
                              " failed: " + failure);
        }
        int windowWidth = 0;
        int windowHeight = 0;
        window.DrawableSize(windowWidth, windowHeight);
        if (windowWidth <= 0 || windowHeight <= 0) {
            // Minimised: nothing to draw into, and the input's frames are dropped meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        bool fresh = false;
        // While paused the queue is left alone and the last texture is drawn again, so parameter
        // changes still show. The host time goes on meanwhile.
        if (!paused && queue.TakeNewest(frame, &arrived)) {
            input = pipeline.Upload(frame.picture);
            haveInput = true;
            fresh = true;
        } else if (haveInput) {
            ++report.repeated;
        }
        report.dropped = queue.Dropped();
        // The end of the input does not end the loop: the last frame goes on being drawn, and the
        // text is kept for the overlay and the summary.
        if (decoding.Ended() && report.ending.empty()) {
            report.ending = "the input ended";
        }
        // Without a recording the effect draws at the window's size. A recording was opened at the
        // clip's size, so the output must keep that size when the window changes.
        if (!writer) {
            pipeline.ResizeOutput(windowWidth, windowHeight);
        }
        if (haveInput) {
            SendChangedParameters(drawer);
            drawer.Draw(input, pipeline.Output(), now, FrameLabel(report.shown, now));
            pipeline.Submit();
            if (tracks) {
                tracks->Record(report.shown, now);
            }
            ShowOnWindow(pipeline.Output(), windowWidth, windowHeight);
            if (writer) {
                // With every readback slot in use, the oldest picture is written out first to free
                // one. Leaving the copies in flight until then gives the GPU several frames to
                // finish them.
                if (pipeline.ReadbacksInFlight() == GpuFramePipeline::kReadbackSlots) {
                    deliverRecorded();
                }
                pipeline.StartReadback();
                recordTimes.push_back(now);
            }
            // Read from the effect's output and not from the window, so the overlay is not in it.
            // The note is set before the overlay is drawn and so appears in this same pass.
            if (snapshotWanted) {
                snapshotWanted = false;
                try {
                    Note("snapshot " + SaveSnapshot(pipeline.Output().ReadPicture()));
                } catch (const RenderError& error) {
                    Note(std::string("no snapshot: ") + error.what());
                }
            }
            // Raised only after the draw, so the label and the track entry above used a number
            // counting from 0.
            ++report.shown;
        } else {
            // Before the first input frame the effect has nothing to draw, so the window is
            // cleared to black.
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glViewport(0, 0, windowWidth, windowHeight);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Drawn after the picture, whose copy to the window would cover it.
        if (overlay) {
            overlayPanel.Draw(OverlayLines(), windowWidth, windowHeight);
        }
        window.Present();
        shownRate.Count(Clock::now(), report.shown);
        inputRate.Count(Clock::now(), queue.Pushed());
        // Measured from the push into the queue until Present returns, and only for new frames: a
        // repeated one would add its growing age. The count is already raised, so the first drawn
        // frame has shown at 1 and is left out.
        if (fresh && report.shown > 1) { // the first frame waited for the window and shaders
            report.latencySeconds += std::chrono::duration<double>(Clock::now() - arrived).count();
            ++report.latencyFrames;
        }
    }
    // Up to a full set of pictures is still being copied when the loop ends. They must be written
    // before the writer finishes, or the recording would lose its last frames.
    while (writer && pipeline.ReadbacksInFlight() > 0) {
        deliverRecorded();
    }
    feed = nullptr;
    report.seconds = SecondsSince(started);
    report.inputFrames = queue.Pushed();
    report.dropped = queue.Dropped();
    // A frame taken but never drawn (the loop ended first) is not counted as shown or dropped.
    if (writer) {
        writer->Finish();
    }
    if (tracks) {
        tracks->Finish();
    }
    return report;
}

} // namespace

LiveReport PlayLive(const RenderOptions& options) {
    // Set up before the module is loaded, and, being declared first, undone only after the player
    // and the effect are gone.
    std::optional<ScopedTuioTarget> tuio;
    if (!options.tuio.empty()) {
        tuio.emplace(options.tuio);
    }
    const LoadedEffect effect(options.module.empty() ? DefaultModulePath() : options.module);
    LivePlayer player(options, effect);
    return player.Play();
}

std::string FormatLiveSummary(const RenderOptions& options, const LiveReport& report) {
    // A run of no length is divided by one second instead of zero.
    const double seconds = report.seconds > 0.0 ? report.seconds : 1.0;
    char text[512];
    std::snprintf(text, sizeof text,
                  "qv-render: live %.1f s: %lld frames shown (%.1f fps); input %lld frames "
                  "(%.1f fps), %lld shown again, %lld dropped",
                  report.seconds, static_cast<long long>(report.shown),
                  static_cast<double>(report.shown) / seconds,
                  static_cast<long long>(report.inputFrames),
                  static_cast<double>(report.inputFrames) / seconds,
                  static_cast<long long>(report.repeated), static_cast<long long>(report.dropped));
    std::string summary = text;
    // Latency is left out when no frame was measured, which also avoids a division by zero. In
    // display frames it is latency times the shown rate: 0.025 s with 600 frames in 10 s gives 25
    // ms and 1.50 frames. The buffer can be reused because summary already holds a copy of the
    // first part.
    if (report.latencyFrames > 0 && report.shown > 0) {
        const double latency = report.latencySeconds / static_cast<double>(report.latencyFrames);
        std::snprintf(text, sizeof text, "; latency %.0f ms (%.2f display frames)",
                      latency * 1000.0, latency * static_cast<double>(report.shown) / seconds);
        summary += text;
    }
    if (!options.record.empty()) {
        summary += "; recorded " + options.record;
    }
    if (!report.ending.empty()) {
        summary += "; " + report.ending;
    }
    return summary;
}

} // namespace qvrender
