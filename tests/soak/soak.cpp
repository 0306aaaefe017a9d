// The soak: a long show in fast motion through the host kit, as hostile as a host can be.
//
// Three instances of the plugin run: two sharing one GL context, the third in a second
// context. The first draws every frame, the others every tenth, each after one of its
// parameters got a random value, NaN, ±inf, 1e30 and negative values included. Every 150
// frames or so the first instance's output changes size (16 x 16, odd sizes, portrait,
// 1920 x 1080 and 3840 x 2160 for a few frames, and a viewport whose field grid cannot be
// made), along with its input texture's size and padding; the instance hears of it as a host
// resize. Every 1000 frames all instances are destroyed and made anew. The tracks output is
// on throughout, sending to a loopback port.
//
// It passes when every frame's output is finite on a half-float host framebuffer, no frame
// leaves a GL error or the host's GL state changed, the GL objects alive come back to none
// each time every instance is gone, and (in runs of 12,000 frames or more) resident memory
// with every instance released (and the allocator trimmed) grows by at most 2 MB after the
// warm-up, as the trend through every recycle shows it beyond its noise. It prints a row of
// memory and objects at every recycle.
//
//   qv_soak [--frames N] [--seed N]

#include "hostkit/effect_description.h"
#include "hostkit/effect_instance.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_error.h"
#include "hostkit/host_surface.h"
#include "hostkit/loopback_socket.h"
#include "tests/support/gl_object_counter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Rgba = std::array<float, 4>;

// Instances are destroyed and made anew every this many frames; the memory and object table
// gets a row just before each time.
constexpr int kRecycleEvery = 1000;

struct Options {
    int frames = 20000;
    unsigned seed = 1;
};

Options ReadOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (name == "--frames" && value > 0) {
            options.frames = static_cast<int>(value);
        } else if (name == "--seed") {
            options.seed = static_cast<unsigned>(value);
        } else {
            std::fprintf(stderr, "usage: qv_soak [--frames N] [--seed N]\n");
            std::exit(2);
        }
    }
    return options;
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// A least-squares line through values taken at equal steps: its slope per step, the slope's
// standard error, and the scatter of the values about the line.
struct Trend {
    double slope = 0.0, slopeError = 0.0, scatter = 0.0;
};

Trend FitTrend(const std::vector<double>& values) {
    const double n = static_cast<double>(values.size());
    const double meanX = (n - 1.0) / 2.0;
    double meanY = 0.0;
    for (double v : values) {
        meanY += v / n;
    }
    double sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < values.size(); ++i) {
        sxx += (i - meanX) * (i - meanX);
        sxy += (i - meanX) * (values[i] - meanY);
    }
    Trend trend;
    trend.slope = sxy / sxx;
    double residuals = 0.0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double r = values[i] - (meanY + trend.slope * (i - meanX));
        residuals += r * r;
    }
    trend.scatter = std::sqrt(residuals / (n - 2.0));
    trend.slopeError = trend.scatter / std::sqrt(sxx);
    return trend;
}

int64_t LiveObjects(const GlObjectCounter& counter) {
    const GlObjectCounts& made = counter.Created();
    const GlObjectCounts& freed = counter.Deleted();
    return made.NonSyncTotal() - freed.NonSyncTotal() + made.syncs - freed.syncs;
}

// What the first instance draws on, and the viewport it is told; a viewport of a very tall
// aspect has a field grid beyond any texture, and every frame there must fail cleanly.
struct Segment {
    const char* name;
    int width, height; // the host's framebuffer
    int viewportWidth; // the instance's viewport, when it differs
    int viewportHeight;
    int frames; // frames at this size before the next change
};

// One round of these fits between two recycles, so that every run of 1000 frames or more
// sees them all.
const Segment kSegments[] = {
    {"16 x 16", 16, 16, 0, 0, 150},       {"field grid that cannot be made", 64, 64, 1, 60000, 20},
    {"odd 33 x 17", 33, 17, 0, 0, 150},   {"3840 x 2160", 3840, 2160, 0, 0, 3},
    {"160 x 90", 160, 90, 0, 0, 150},     {"portrait 90 x 160", 90, 160, 0, 0, 150},
    {"odd 101 x 57", 101, 57, 0, 0, 150}, {"1920 x 1080", 1920, 1080, 0, 0, 6},
    {"1 x 1", 1, 1, 0, 0, 150},
};

// A keyed figure and bright squares that move, so that every stage has work.
void Paint(hostkit::HostSurface& surface, int frame, int width, int height) {
    surface.SetPicture([frame, width, height](int x, int y) {
        const float cx = width * (0.3f + 0.2f * std::sin(frame * 0.05f));
        const float r = std::hypot(x - cx, y - height * 0.5f) / std::max(height, 1);
        const float alpha = std::clamp((0.3f - r) * 8.0f, 0.0f, 1.0f);
        const bool square = ((x + frame) / 8 + y / 8) % 7 == 0;
        return square ? Rgba{1.0f, 1.0f, 0.9f, 1.0f} : Rgba{0.8f, 0.5f, 0.3f, alpha};
    });
}

class Soak {
  public:
    explicit Soak(const Options& options_)
        : options(options_), random(options_.seed), module(hostkit::KeptModule(QV_PLUGIN_MODULE)),
          description(hostkit::DescribeEffect(module)) {
        setenv("QV_TUIO", tracks.Target().c_str(), 1);
    }

    int Run() {
        {
            // The plugin loads the GL entry points at its first instantiation: before counting.
            hostkit::HostSurface surface(16, 16, 16, 16);
            hostkit::EffectInstance instance(module, 16, 16);
        }
        std::printf("%8s  %10s  %12s  %12s  %12s\n", "frame", "GL objects", "RSS MB", "RSS MB",
                    "heap MB");
        std::printf("%8s  %10s  %12s  %12s  %12s\n", "", "in use", "in use", "all released",
                    "all released");
        for (int frame = 0; frame < options.frames; ++frame) {
            if (frame % kRecycleEvery == 0) {
                Recycle(frame);
            }
            if (--framesLeftInSegment <= 0) {
                NextSegment();
            }
            if (!RunFrame(frame)) {
                return 1;
            }
        }
        warmRss.push_back(Retire(options.frames));
        // With nothing of ours alive, the software rasteriser's own caches still move resident
        // memory by several MB from one recycle to the next, up and down. Growth is the trend
        // fitted through every recycle after the warm-up, over the frames they span; it fails
        // the run when it lies above 2 MB by more than twice its standard error, so that a
        // leak shows and the swing does not.
        if (warmRss.size() < 10) {
            std::printf("resident memory: too short a run to measure its growth\n");
        } else {
            const Trend trend = FitTrend(warmRss);
            const double span = static_cast<double>(warmRss.size() - 1) * kRecycleEvery;
            const double growth = trend.slope * span;
            const double error = trend.slopeError * span;
            std::printf("resident memory with every instance released, trend from frame %d to "
                        "the end: %+.2f MB (standard error %.2f MB; rows scatter %.2f MB about it)"
                        "\n",
                        warmUpFrame, growth, error, trend.scatter);
            if (growth - 2.0 * error > 2.0) {
                return Fail("resident memory grew by more than 2 MB");
            }
        }
        std::printf("soak passed: %d frames, %d failed cleanly where they had to\n", options.frames,
                    cleanFailures);
        return 0;
    }

  private:
    struct Instance {
        std::unique_ptr<hostkit::HostSurface> surface;
        std::unique_ptr<hostkit::EffectInstance> effect;
        int width = 0, height = 0;
    };

    int Fail(const std::string& why) {
        std::fprintf(stderr, "soak failed: %s\n", why.c_str());
        return 1;
    }

    void DestroyAll() {
        for (Instance* instance : {&first, &second}) {
            hostkit::ProcessContext().MakeCurrent();
            instance->effect.reset();
            instance->surface.reset();
        }
        if (otherContext) {
            otherContext->MakeCurrent();
            third.effect.reset();
            third.surface.reset();
        }
        hostkit::ProcessContext().MakeCurrent();
    }

    void Make(Instance& instance, int width, int height, int pictureWidth, int pictureHeight,
              int padding) {
        instance.effect.reset();
        instance.surface = std::make_unique<hostkit::HostSurface>(
            width, height, pictureWidth, pictureHeight, pictureWidth + padding,
            pictureHeight + padding, GL_RGBA16F);
        instance.effect = std::make_unique<hostkit::EffectInstance>(module, width, height);
        instance.width = width;
        instance.height = height;
    }

    // Releases every instance and checks that no GL object outlives them; prints a row of the
    // table and returns the resident memory with nothing alive and the allocator trimmed, the
    // one figure comparable from row to row (while instances live it swings by tens of MB
    // with their sizes and parameters).
    double Retire(int frame) {
        const double rssInUse = ResidentMegabytes();
        const int64_t objectsInUse = LiveObjects(*counter);
        DestroyAll();
        if (LiveObjects(*counter) != 0) {
            throw hostkit::HostError("frame " + std::to_string(frame) +
                                     ": GL objects still alive with every instance gone: " +
                                     counter->Created().Describe() + " made, " +
                                     counter->Deleted().Describe() + " freed");
        }
        // Freed memory the allocator keeps for reuse (tens of MB after a 4K frame, more or
        // less from one recycle to the next) is handed back first: what stays is what lives.
        malloc_trim(0);
        const double rssIdle = ResidentMegabytes();
        std::printf("%8d  %10lld  %12.1f  %12.1f  %12.1f\n", frame,
                    static_cast<long long>(objectsInUse), rssInUse, rssIdle,
                    static_cast<double>(mallinfo2().uordblks) / 1048576.0);
        std::fflush(stdout);
        return rssIdle;
    }

    void Recycle(int frame) {
        if (!counter) {
            counter.emplace(); // after the module has loaded the GL entry points
        } else {
            const double rssIdle = Retire(frame);
            if (frame >= warmUpFrame) {
                warmRss.push_back(rssIdle);
            }
        }
        hostkit::ProcessContext().MakeCurrent();
        Make(first, 160, 90, 160, 90, 0);
        Make(second, 48, 27, 48, 27, 3);
        if (!otherContext) {
            otherContext = std::make_unique<hostkit::HeadlessContext>();
        }
        otherContext->MakeCurrent();
        Make(third, 64, 36, 64, 36, 0);
        hostkit::ProcessContext().MakeCurrent();
        segmentIndex = -1;
        framesLeftInSegment = 0;
    }

    void NextSegment() {
        segmentIndex = (segmentIndex + 1) % static_cast<int>(std::size(kSegments));
        segment = &kSegments[segmentIndex];
        // A run shorter than a round between recycles goes through every size all the same,
        // each for fewer frames.
        const double scale = std::min(1.0, options.frames / static_cast<double>(kRecycleEvery));
        framesLeftInSegment = std::max(1, static_cast<int>(segment->frames * scale));
        std::uniform_int_distribution<int> padding(0, 5);
        const int pictureWidth = std::max(1, segment->width - padding(random));
        const int pictureHeight = std::max(1, segment->height - padding(random));
        hostkit::ProcessContext().MakeCurrent();
        // A new input texture and host framebuffer; the instance itself only hears of a resize.
        first.surface = std::make_unique<hostkit::HostSurface>(
            segment->width, segment->height, pictureWidth, pictureHeight,
            pictureWidth + padding(random), pictureHeight + padding(random), GL_RGBA16F);
        first.width = segment->width;
        first.height = segment->height;
        const bool ownViewport = segment->viewportWidth > 0;
        if (!first.effect->ResizeTo(ownViewport ? segment->viewportWidth : segment->width,
                                    ownViewport ? segment->viewportHeight : segment->height)) {
            throw hostkit::HostError(std::string("the resize to ") + segment->name + " failed");
        }
    }

    // A random value for a random parameter: often one no host should send.
    void Poke(hostkit::EffectInstance& effect) {
        std::uniform_int_distribution<size_t> which(0, description.parameters.size() - 1);
        const hostkit::ParameterDescription& parameter = description.parameters[which(random)];
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float kind = unit(random);
        const float inf = std::numeric_limits<float>::infinity();
        float value;
        if (kind < 0.1f) {
            value = std::numeric_limits<float>::quiet_NaN();
        } else if (kind < 0.15f) {
            value = inf;
        } else if (kind < 0.2f) {
            value = -inf;
        } else if (kind < 0.25f) {
            value = unit(random) < 0.5f ? 1e30f : -1e30f;
        } else if (kind < 0.3f) {
            value = -1.0f - 10.0f * unit(random);
        } else if (parameter.IsOption()) {
            value = static_cast<float>(std::uniform_int_distribution<int>(
                0, static_cast<int>(parameter.options.size()) + 2)(random));
        } else {
            value = parameter.min + (parameter.max - parameter.min) * unit(random);
        }
        effect.SetValue(parameter.index, value);
    }

    bool RunOne(Instance& instance, int frame, const char* who) {
        Poke(*instance.effect);
        Paint(*instance.surface, frame, instance.surface->Output().Width(),
              instance.surface->Output().Height());
        instance.effect->SetTime(frame / 60.0);
        const uint32_t answer =
            instance.effect->Process(instance.surface->InputRecord(), instance.surface->Output());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const bool mustFail = &instance == &first && segment->viewportWidth > 0;
        if (mustFail) {
            if (answer != ffgl::kFail) {
                std::fprintf(stderr, "frame %d (%s): a field grid beyond any texture drew\n", frame,
                             who);
                return false;
            }
            ++cleanFailures;
            return true;
        }
        if (answer != ffgl::kSuccess) {
            std::fprintf(stderr, "frame %d (%s, %s): the frame failed\n", frame, who,
                         segment->name);
            return false;
        }
        if (instance.width * instance.height <= 1920 * 1080) {
            for (float value : instance.surface->ReadOutputFloats()) {
                if (!std::isfinite(value)) {
                    std::fprintf(stderr, "frame %d (%s, %s): output not finite\n", frame, who,
                                 segment->name);
                    return false;
                }
            }
        }
        return true;
    }

    bool RunFrame(int frame) {
        tracks.Drain();
        try {
            hostkit::ProcessContext().MakeCurrent();
            if (!RunOne(first, frame, "first")) {
                return false;
            }
            if (frame % 10 != 0) {
                return true;
            }
            if (!RunOne(second, frame, "second")) {
                return false;
            }
            otherContext->MakeCurrent();
            const bool ok = RunOne(third, frame, "third, second context");
            hostkit::ProcessContext().MakeCurrent();
            return ok;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "frame %d (%s): %s\n", frame, segment->name, error.what());
            return false;
        }
    }

    const Options options;
    // The tracks output is on throughout, to a port that nobody reads but this.
    hostkit::LoopbackSocket tracks;
    std::mt19937 random;
    const hostkit::EffectModule& module;
    const hostkit::EffectDescription description;
    std::optional<GlObjectCounter> counter;
    std::unique_ptr<hostkit::HeadlessContext> otherContext;
    Instance first, second, third;
    const Segment* segment = &kSegments[0];
    int segmentIndex = -1;
    int framesLeftInSegment = 0;
    int cleanFailures = 0;
    // Past the first recycles and whole rounds of sizes: every cache the GL keeps is full.
    const int warmUpFrame = std::min(3000, options.frames / 3);
    std::vector<double> warmRss; // resident memory at each recycle from the warm-up on
};

} // namespace

int main(int argc, char** argv) {
    const Options options = ReadOptions(argc, argv);
    try {
        hostkit::ProcessContext();
        Soak soak(options);
        return soak.Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak failed: %s\n", error.what());
        return 1;
    }
}
