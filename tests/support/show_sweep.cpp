/*
 * Builds a list of parameter and output-size changes, plays an animated scene through an effect
 * instance while applying them one by one, and finds the frames that took far longer than those
 * after them. The index of a change in the list ties the steps together: PlayShow stamps it on the
 * first frame after the change, Judge carries it forward to later frames, and Describe looks its
 * label up again, so all need the same list. Timing covers wall clock and CPU, and a frame counts
 * as a stall only when both show the excess.
 */
#include "tests/support/show_sweep.h"

#include "host/gl_headers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <utility>

namespace showsweep {
namespace {

// A stall must pass the ratio and the seconds. 0.100 s against a median of 0.010 s is ten times as
// long but only 0.090 s extra, so it doesn't count; 0.400 s against 0.200 s is only twice as long,
// so neither does that; 0.300 s against 0.100 s passes both.
constexpr double kStallRatio = 2.5;
constexpr double kStallSeconds = 0.150;

double CpuSeconds() {
    // On POSIX systems this is the CPU time of the whole process, all threads added up, so it can
    // run faster than the wall clock.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// A large output: the field grid stays the same, the per-pixel work grows.
constexpr int kLargeWidth = 2720;
constexpr int kLargeHeight = 1530;

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

Change Set(const hostkit::ParameterDescription& parameter, float value, const std::string& shown) {
    // The zero sizes are unused here: a non-empty parameter name tells PlayShow that this is a
    // value change and not a resize.
    return {parameter.name, value, 0, 0, parameter.name + " = " + shown};
}

Change SetNumber(const hostkit::ParameterDescription& parameter, float value) {
    return Set(parameter, value, Number(value));
}

// The option of that label, or the default when there is none.
Change SetOption(const hostkit::ParameterDescription& parameter, const std::string& label) {
    for (const hostkit::ParameterOption& option : parameter.options) {
        if (option.label == label) {
            return Set(parameter, option.value, label);
        }
    }
    return Set(parameter, parameter.defaultValue, "default");
}

// A moving scene with something for every source: a soft-edged opaque figure walking across
// (alpha and motion), bright squares gliding over a dark grain background that changes every
// frame (brightness, motion, and noise for the flow), the background half transparent.
void DrawScene(int number, int width, int height, std::vector<uint8_t>& rgba) {
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Thirty frames to the second, the same rate PlayShow gives the instance as host time.
    const float t = static_cast<float>(number) / 30.0f;
    // The sine is mapped to 0..1 first, so the figure's centre stays between 0.2 and 0.8 of the
    // width.
    const float figureX = width * (0.2f + 0.6f * (0.5f + 0.5f * std::sin(t * 0.9f)));
    const float figureY = height * (0.45f + 0.05f * std::sin(t * 2.3f));
    const float figureRadius = height * 0.22f;
    const float squares[3][2] = {{width * (0.1f + 0.05f * t), height * 0.75f},
                                 {width * 0.7f, height * (0.2f + 0.04f * t)},
                                 {width * (0.9f - 0.06f * t), height * 0.3f}};
    const float squareHalf = height * 0.06f;
    // The seed depends on the frame number alone, so the grain differs from frame to frame yet is
    // the same on every run.
    uint32_t seed = 0x9e3779b9u * static_cast<uint32_t>(number + 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte is used because the low bits of a generator that wraps at a power of
            // two repeat quickly. The grain comes out between 0 and 0.08.
            const float grain = static_cast<float>(seed >> 24) / 255.0f * 0.08f;
            float r = 0.08f + grain, g = 0.09f + grain, b = 0.12f + grain, a = 0.45f;
            for (const auto& square : squares) {
                if (std::abs(x - square[0]) < squareHalf && std::abs(y - square[1]) < squareHalf) {
                    r = 0.95f, g = 0.9f, b = 0.7f, a = 1.0f;
                }
            }
            // Shrinking the vertical distance makes the figure taller than wide: it reaches 0.22
            // of the height sideways and 0.22 / 0.6, about 0.37, up and down.
            const float distance = std::hypot(x - figureX, (y - figureY) * 0.6f);
            // The edge fades over 3% of the height, inside the radius. At height 1000 the radius
            // is 220, and a pixel at distance 205 gets 15 / 30 = 0.5.
            const float cover =
                std::clamp((figureRadius - distance) / (height * 0.03f), 0.0f, 1.0f);
            if (cover > 0.0f) {
                const float stripe = 0.5f + 0.5f * std::sin(static_cast<float>(y) * 0.15f);
                r = r + (0.8f * stripe + 0.1f - r) * cover;
                g = g + (0.45f - g) * cover;
                b = b + (0.3f + 0.3f * stripe - b) * cover;
                // With half cover the background's alpha of 0.45 becomes 0.725, so the alpha edge
                // is as soft as the colour edge.
                a = a + (1.0f - a) * cover;
            }
            const size_t at =
                static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            uint8_t* pixel = &rgba[at * 4];
            // Adding 0.5 rounds to nearest. No clamp is needed, as the colours above stay within
            // 0..1.
            pixel[0] = static_cast<uint8_t>(r * 255.0f + 0.5f);
            pixel[1] = static_cast<uint8_t>(g * 255.0f + 0.5f);
            pixel[2] = static_cast<uint8_t>(b * 255.0f + 0.5f);
            pixel[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
        }
    }
}

// Takes a copy, since sorting would otherwise disturb the caller's frame order. The list must not
// be empty; Judge passes at least three values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Every frame's ratio to the median of up to `window` frames after it.
std::vector<Stall> Judge(const std::vector<TimedFrame>& frames, int window) {
    std::vector<Stall> judged;
    // Stays -1 until the first change, which Describe reports as "before any change".
    int latestChange = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].change >= 0) {
            latestChange = frames[i].change;
        }
        // Only frames before the next change: what a change brings for good (a larger output)
        // raises its own frames, not the ones it is judged against.
        std::vector<double> after;
        std::vector<double> cpuAfter;
        for (size_t j = i + 1; j < frames.size() && frames[j].change < 0 &&
                               after.size() < static_cast<size_t>(window);
             ++j) {
            after.push_back(frames[j].seconds);
            cpuAfter.push_back(frames[j].cpuSeconds);
        }
        // Fewer than three later frames make no usable median, so the last three frames before
        // each change, and of the whole show, are not judged. A change's own first frame is
        // therefore judged only with four or more frames per change and a window of at least
        // three.
        if (after.size() < 3) {
            continue;
        }
        judged.push_back({static_cast<int>(i), frames[i].seconds, Median(after),
                          frames[i].cpuSeconds - Median(cpuAfter), latestChange});
    }
    return judged;
}

} // namespace

// Every parameter is returned to its default before the next one is swept, so a slow frame can be
// put down to one change. A range from 0 to 1 with default 0.5 gives three changes: 0, 1 and 0.5.
std::vector<Change> ShowChanges(const hostkit::EffectDescription& effect, int width, int height) {
    std::vector<Change> changes;
    const hostkit::ParameterDescription* scope = effect.FindParameter("Scope");
    const hostkit::ParameterDescription* debris = effect.FindParameter("Debris");
    const hostkit::ParameterDescription* material = effect.FindParameter("Material");
    for (const hostkit::ParameterDescription& parameter : effect.parameters) {
        // This compares addresses, so it relies on FindParameter pointing into effect.parameters
        // itself and not at a copy.
        if (&parameter == material) {
            continue; // below, where pieces can be born
        }
        if (parameter.IsOption()) {
            for (const hostkit::ParameterOption& option : parameter.options) {
                changes.push_back(Set(parameter, option.value, option.label));
            }
            changes.push_back(Set(parameter, parameter.defaultValue, "default"));
        } else if (parameter.HasRange()) {
            changes.push_back(SetNumber(parameter, parameter.min));
            changes.push_back(SetNumber(parameter, parameter.max));
            changes.push_back(SetNumber(parameter, parameter.defaultValue));
        }
    }
    // Scope and Debris are set before the materials are tried and go back to their defaults
    // afterwards. An effect lacking any of the three gets no Material changes at all.
    if (scope != nullptr && debris != nullptr && material != nullptr) {
        changes.push_back(SetOption(*scope, "Person"));
        changes.push_back(SetNumber(*debris, 0.8f));
        for (const hostkit::ParameterOption& option : material->options) {
            changes.push_back(Set(*material, option.value, option.label));
        }
        changes.push_back(Set(*material, material->defaultValue, "default"));
        changes.push_back(SetNumber(*debris, debris->defaultValue));
        changes.push_back(Set(*scope, scope->defaultValue, "default"));
    }
    const std::string large = std::to_string(kLargeWidth) + "x" + std::to_string(kLargeHeight);
    const std::string normal = std::to_string(width) + "x" + std::to_string(height);
    // An empty name marks a resize. Both come last, so every parameter change plays at the normal
    // size, and the show ends at that size again.
    changes.push_back({"", 0.0f, kLargeWidth, kLargeHeight, "output " + large});
    changes.push_back({"", 0.0f, width, height, "output " + normal});
    return changes;
}

std::vector<TimedFrame> PlayShow(hostkit::EffectInstance& instance,
                                 const hostkit::EffectDescription& effect,
                                 hostkit::HostSurface& surface, const std::vector<Change>& changes,
                                 int framesPerChange, const std::function<void(int)>& onFrame) {
    // The picture keeps this size throughout; only the output is resized.
    const int pictureWidth = static_cast<int>(surface.InputRecord().Width);
    const int pictureHeight = static_cast<int>(surface.InputRecord().Height);
    // One host surface per output size, each with the picture's input texture.
    std::map<std::pair<int, int>, std::unique_ptr<hostkit::HostSurface>> resized;
    hostkit::HostSurface* current = &surface;

    std::vector<TimedFrame> frames;
    std::vector<uint8_t> picture;
    int number = 0;
    auto play = [&](int change) {
        DrawScene(number, pictureWidth, pictureHeight, picture);
        current->SetPicture(picture);
        instance.SetTime(number / 30.0);
        // At 120 beats a minute a four-beat bar lasts two seconds, or 60 frames, so frame 90 is at
        // phase 0.5.
        instance.SetBeat(120.0f, static_cast<float>(std::fmod(number / 60.0, 1.0)));
        glFinish(); // the upload is the host's, not the frame's
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        instance.Process(current->InputRecord(), current->Output(), hostkit::FrameCheck::kNone);
        // GL may return before the drawing is done, so the clock is read only after waiting for
        // it; otherwise this frame's work would spill into the next one's time.
        glFinish();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double cpu = CpuSeconds() - cpuStart;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        frames.push_back({took.count(), cpu, change});
        if (onFrame) {
            onFrame(number);
        }
        ++number;
    };

    // An opening stretch with no change applied, so that start-up costs are not blamed on the
    // first change.
    for (int i = 0; i < framesPerChange; ++i) {
        play(-1);
    }
    for (size_t c = 0; c < changes.size(); ++c) {
        const Change& change = changes[c];
        if (change.parameter.empty()) {
            instance.ResizeTo(change.width, change.height);
            if (change.width == surface.OutputWidth() && change.height == surface.OutputHeight()) {
                current = &surface;
            } else {
                // The lookup creates an empty slot for a new size, filled just below, so a size
                // that comes up again reuses its surface. The map owns these surfaces until the
                // show ends.
                auto& slot = resized[{change.width, change.height}];
                if (!slot) {
                    slot = std::make_unique<hostkit::HostSurface>(change.width, change.height,
                                                                  pictureWidth, pictureHeight);
                }
                current = slot.get();
            }
        } else if (const hostkit::ParameterDescription* parameter =
                       effect.FindParameter(change.parameter)) {
            // A name the effect doesn't know sets nothing, but its frames are still played, so
            // indices and frame counts stay in step with the list.
            instance.SetValue(parameter->index, change.value);
        }
        for (int i = 0; i < framesPerChange; ++i) {
            // Only the first frame carries the index. Judge takes any index of 0 or more as the
            // start of a new stretch and stops its median there.
            play(i == 0 ? static_cast<int>(c) : -1);
        }
    }
    return frames;
}

std::vector<Stall> FindStalls(const std::vector<TimedFrame>& frames, int window) {
    std::vector<Stall> stalls;
    for (const Stall& frame : Judge(frames, window)) {
        // The CPU condition drops frames that were merely kept waiting, for instance by other
        // processes on a busy machine: they take long on the wall clock without using more CPU.
        if (frame.seconds > kStallRatio * frame.medianAfter &&
            frame.seconds - frame.medianAfter >= kStallSeconds && frame.extraCpu >= kStallSeconds) {
            stalls.push_back(frame);
        }
    }
    return stalls;
}

// Applies no threshold, so it shows the slowest frames even when none is a stall; fewer than
// `count` come back when fewer could be judged.
std::vector<Stall> WorstRatios(const std::vector<TimedFrame>& frames, size_t count, int window) {
    std::vector<Stall> judged = Judge(frames, window);
    std::sort(judged.begin(), judged.end(), [](const Stall& a, const Stall& b) {
        return a.seconds / a.medianAfter > b.seconds / b.medianAfter;
    });
    judged.resize(std::min(judged.size(), count));
    return judged;
}

std::string Describe(const Stall& stall, const std::vector<Change>& changes) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "frame %d: %.3f s, %.1fx the %.3f s after it (%+.3f s of CPU), ", stall.frame,
                  stall.seconds, stall.seconds / stall.medianAfter, stall.medianAfter,
                  stall.extraCpu);
    // Guards the lookup: -1 means no change had happened yet, and an index beyond the list gets
    // the same wording.
    const bool known = stall.change >= 0 && static_cast<size_t>(stall.change) < changes.size();
    return text + (known ? "after " + changes[static_cast<size_t>(stall.change)].label
                         : std::string("before any change"));
}

} // namespace showsweep
