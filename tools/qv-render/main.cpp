// qv-render: renders a clip through an FFGL 2.x effect, headless. See --help.

#include "hostkit/effect_description.h"
#include "hostkit/effect_module.h"
#include "tools/qv-render/command_line.h"
#include "tools/qv-render/interrupt.h"
#include "tools/qv-render/live_player.h"
#include "tools/qv-render/module_locator.h"
#include "tools/qv-render/parameter_listing.h"
#include "tools/qv-render/render_job.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr int kUsageFailure = 2;

int ListParameters(const qvrender::RenderOptions& options) {
    const hostkit::EffectModule module(options.module.empty() ? qvrender::DefaultModulePath()
                                                              : options.module);
    const hostkit::EffectDescription description = hostkit::DescribeEffect(module);
    const std::string listing = options.markdown ? qvrender::FormatParameterMarkdown(description)
                                                 : qvrender::FormatParameterTable(description);
    std::fputs(listing.c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace qvrender;
    av_log_set_level(AV_LOG_QUIET); // FFmpeg's chatter would bury the one message that matters
    std::optional<ProgressReporter> progress;
    try {
        const RenderOptions options =
            ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        }
        if (options.listParams) {
            return ListParameters(options);
        }
        CatchInterrupts();
        if (options.live) {
            // Live, the plugin's shader warm-up is what keeps the first frames in time: kept.
            const LiveReport report = PlayLive(options);
            if (!options.quiet) {
                std::fprintf(stderr, "%s\n", FormatLiveSummary(options, report).c_str());
            }
            return 0;
        }
        // A file has no frame deadline: the plugin's shader warm-up at instantiation would
        // only delay the render (the user's own FX_WARMUP is kept).
        setenv("FX_WARMUP", "0", 0);
        progress.emplace(ProgressReporter::StyleFor(stderr, options.quiet), 0);
        const RenderReport report = RenderClip(options, *progress);
        progress->Finish(FormatSummary(options, report, options.showStats));
        return 0;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qv-render: %s\nTry 'qv-render --help'.\n", error.what());
        return kUsageFailure;
    } catch (const std::exception& error) {
        if (progress) {
            progress->Abandon();
        }
        std::fprintf(stderr, "qv-render: %s\n", error.what());
        return kFailure;
    }
}
