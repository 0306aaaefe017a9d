/*
 * Turns the argument list into a RenderOptions, or throws UsageError at the first problem it
 * meets, and builds the help text. ParseCommandLine looks each option up in one of two tables, one
 * of handlers that take a value and one of switches, and the small parsers above it check and
 * convert the values. Names that are not options are gathered on the way and given their roles
 * only at the end, because the same name means INPUT or OUTPUT depending on --live and on how many
 * there are. Checks between options run after the whole list has been read, so the order in which
 * options are typed does not matter to them.
 */
#include "tools/qv-render/command_line.h"

#include "tools/qv-render/module_locator.h"
#include "tools/qv-render/synthetic_clip.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace qvrender {
namespace {

// The whole text has to be a finite number of at least `min`, the bound included. strtod stops at
// the first character it cannot use, so "1.5x" leaves `end` on the x and is refused.
double ParseDouble(const std::string& option, const std::string& text, double min) {
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so a value left by an earlier call
    // would look like a failure here.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // An empty text needs its own test: strtod gives 0 for it with `end` already on the
    // terminator. "inf" and "nan" do parse, and the finite test turns them away.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < min) {
        throw UsageError(option + " needs a number" +
                         (min > 0.0    ? " above 0"
                          : min == 0.0 ? " of 0 or more"
                                       : "") +
                         ", not '" + text + "'");
    }
    return value;
}

// Accepts a decimal whole number within `min` and `max`, both included. Base 10 is fixed, so "010"
// is ten, while "0x10" stops at the x and is refused, as is "1.5". Callers narrow the result to
// int or uint32_t, so the limits they pass must fit the type they cast to.
long long ParseInteger(const std::string& option, const std::string& text, long long min,
                       long long max) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < min || value > max) {
        throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + text + "'");
    }
    return value;
}

// Splits at the first lower-case x. "1280x720" gives 1280 and 720; in "1280x720x2" the height text
// is "720x2", which ParseInteger refuses, and "x720" fails on its empty width. The part at fault
// is named in the message, as in "--size height".
void ParseSize(const std::string& text, ClipRequest& clip, const std::string& option) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        throw UsageError(option + " needs WIDTHxHEIGHT such as 1280x720, not '" + text + "'");
    }
    clip.width = static_cast<int>(ParseInteger(option + " width", text.substr(0, x), 2, 16384));
    clip.height = static_cast<int>(ParseInteger(option + " height", text.substr(x + 1), 2, 16384));
}

// Returns the rate as a fraction, so that 30000/1001 comes back as numerator 30000 and denominator
// 1001 instead of a rounded decimal. Both parts are positive in whatever is returned, so the rate
// can be inverted to a frame length.
Rational ParseFrameRate(const std::string& text, const std::string& option) {
    AVRational rate{0, 1};
    if (av_parse_video_rate(&rate, text.c_str()) < 0 || rate.num <= 0 || rate.den <= 0) {
        throw UsageError(option + " needs a frame rate such as 30, 29.97 or 30000/1001, not '" +
                         text + "'");
    }
    return {rate.num, rate.den};
}

} // namespace

// `arguments` must not hold the program's name, since element 0 is read like the rest. When an
// option is repeated the last value wins, except for --set, which adds to a list. Nothing is
// opened or looked up here: file names pass through as typed.
RenderOptions ParseCommandLine(const std::vector<std::string>& arguments) {
    RenderOptions options;
    // Records that the option was typed, which the number alone cannot tell when somebody asks for
    // the default count.
    bool sheetFramesGiven = false;
    using Handler = std::function<void(const std::string&)>;
    // The handlers write straight into `options` through captured references, so the map is only
    // usable inside this call. Each one gets the bare value text and throws if it does not parse.
    const std::map<std::string, Handler> valued = {
        {"--size", [&](const std::string& v) { ParseSize(v, options.clip, "--size"); }},
        {"--fps",
         [&](const std::string& v) { options.clip.frameRate = ParseFrameRate(v, "--fps"); }},
        {"--frames",
         [&](const std::string& v) {
             options.clip.maxFrames = ParseInteger("--frames", v, 1, 100000000);
         }},
        {"--seconds",
         [&](const std::string& v) {
             // ParseDouble's bound is inclusive, so a tiny positive minimum is what makes 0 fail;
             // being above 0.0, it also selects the "above 0" wording.
             options.clip.maxSeconds = ParseDouble("--seconds", v, 1e-9);
         }},
        {"--start",
         [&](const std::string& v) { options.clip.start = ParseDouble("--start", v, 0.0); }},
        {"--seed",
         [&](const std::string& v) {
             // The upper limit is the largest uint32_t, so the cast keeps every accepted seed
             // unchanged.
             options.clip.seed = static_cast<uint32_t>(ParseInteger("--seed", v, 0, 4294967295LL));
         }},
        {"--set", [&](const std::string& v) { options.settings.push_back(v); }},
        {"--module", [&](const std::string& v) { options.module = v; }},
        {"--sheet", [&](const std::string& v) { options.sheet = v; }},
        {"--sheet-frames",
         [&](const std::string& v) {
             // The limit equals ContactSheet::kMaxCells. The sheet would clamp a larger count
             // without a word, whereas here it is reported.
             options.sheetFrames = static_cast<int>(ParseInteger("--sheet-frames", v, 1, 100));
             sheetFramesGiven = true;
         }},
        {"--tracks", [&](const std::string& v) { options.tracks = v; }},
        {"--tuio", [&](const std::string& v) { options.tuio = v; }},
        {"--record", [&](const std::string& v) { options.record = v; }},
        {"--slots", [&](const std::string& v) { options.slots = v; }},
        {"--input-device", [&](const std::string& v) { options.capture.device = v; }},
        {"--input-format", [&](const std::string& v) { options.capture.pixelFormat = v; }},
        {"--input-size",
         [&](const std::string& v) {
             // A scratch request: ParseSize runs only for its checks, and the text itself is kept
             // because the capture settings hold the size as a string.
             ClipRequest checked;
             ParseSize(v, checked, "--input-size");
             options.capture.size = v;
         }},
        {"--input-fps",
         [&](const std::string& v) {
             // Called only to throw on a bad rate; the result is dropped and the text is stored.
             ParseFrameRate(v, "--input-fps");
             options.capture.frameRate = v;
         }},
        {"--pad",
         [&](const std::string& v) {
             options.padding = static_cast<int>(ParseInteger("--pad", v, 0, 4096));
         }},
    };
    // Each switch points at the bool it turns on, so two spellings can share one field, as
    // --overwrite and -y do. A switch can only be set, never cleared, from the command line.
    const std::map<std::string, bool*> flags = {
        {"--list-params", &options.listParams},
        {"--markdown", &options.markdown},
        {"--quiet", &options.quiet},
        {"--stats", &options.showStats},
        {"--check-gl-state", &options.checkGlState},
        {"--stretch", &options.clip.stretch},
        {"--realtime", &options.realtime},
        {"--overwrite", &options.overwrite},
        {"--live", &options.live},
        {"-y", &options.overwrite},
        {"--help", &options.help},
        {"-h", &options.help},
    };

    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" count as names, not options. "--" would pass as an
        // option by its length and first character, so it is tested for separately.
        if (argument.size() < 2 || argument[0] != '-' || argument == "--") {
            if (argument == "--") {
                // Everything after "--" is a name even if it starts with a dash, so "-- -clip.mp4"
                // gives the file -clip.mp4.
                positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1,
                                  arguments.end());
                break;
            }
            positional.push_back(argument);
            continue;
        }
        // Only the first '=' separates name from value: "--set=Blob_Source=Bright" yields the name
        // "--set" and the value "Blob_Source=Bright". Without one, `equals` is npos and substr
        // returns the whole argument as the name.
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        // Handled before the tables because its value may be left out, which neither table allows.
        // "--fullscreen 1 clip.mp4" picks monitor 1, while "--fullscreen clip.mp4" picks 0 and
        // leaves the name for INPUT. A file name made only of digits directly after it is read as
        // the monitor.
        if (name == "--fullscreen") {
            // The monitor is optional: a number after it is one, anything else is not.
            std::string monitor = equals != std::string::npos ? argument.substr(equals + 1) : "0";
            if (equals == std::string::npos && i + 1 < arguments.size() &&
                !arguments[i + 1].empty() &&
                arguments[i + 1].find_first_not_of("0123456789") == std::string::npos) {
                // Advancing `i` uses up the number, which would otherwise be collected as a file
                // name on the next round.
                monitor = arguments[++i];
            }
            options.fullscreen = static_cast<int>(ParseInteger("--fullscreen", monitor, 0, 63));
            continue;
        }
        // A switch does not take a value: "--quiet=1" fails this test, is not among the valued
        // options either, and ends as an unknown option.
        if (auto flag = flags.find(name); flag != flags.end() && equals == std::string::npos) {
            *flag->second = true;
            continue;
        }
        auto handler = valued.find(name);
        if (handler == valued.end()) {
            throw UsageError("unknown option " + name);
        }
        if (equals != std::string::npos) {
            handler->second(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like. "--start -5" therefore reaches
            // ParseDouble as "-5" and is refused for its range, and "--sheet --quiet" names a
            // sheet "--quiet".
            handler->second(arguments[++i]);
        } else {
            throw UsageError(name + " needs a value");
        }
    }

    if (sheetFramesGiven && options.sheet.empty()) {
        throw UsageError("--sheet-frames needs --sheet FILE");
    }
    if (options.markdown && !options.listParams) {
        throw UsageError("--markdown only changes how --list-params prints");
    }
    // Help and the parameter list need no files, so they leave before the checks on names and on
    // --live. Option values have been parsed by now, so a malformed one is still reported even
    // beside --help.
    if (options.help || options.listParams) {
        return options;
    }
    // Monitor 0 is a valid choice, so a negative number stands for full screen not being asked
    // for. The other entries count as given when their text is not empty.
    const std::pair<const char*, bool> liveOnly[] = {
        {"--fullscreen", options.fullscreen >= 0},
        {"--record", !options.record.empty()},
        {"--slots", !options.slots.empty()},
        {"--input-device", !options.capture.device.empty()},
        {"--input-format", !options.capture.pixelFormat.empty()},
        {"--input-size", !options.capture.size.empty()},
        {"--input-fps", !options.capture.frameRate.empty()}};
    // With several such options present, the message names the first in table order, not the first
    // typed.
    for (const auto& [option, given] : liveOnly) {
        if (given && !options.live) {
            throw UsageError(std::string(option) + " is for playing live: add --live");
        }
    }
    if (options.live) {
        // --start is judged by its value, so "--start 0" is accepted with --live because it skips
        // nothing.
        const std::pair<const char*, bool> fileOnly[] = {{"--sheet", !options.sheet.empty()},
                                                         {"--sheet-frames", sheetFramesGiven},
                                                         {"--realtime", options.realtime},
                                                         {"--start", options.clip.start > 0.0}};
        for (const auto& [option, given] : fileOnly) {
            if (given) {
                throw UsageError(std::string(option) + " is for rendering files, not --live");
            }
        }
        if (positional.size() > 1) {
            throw UsageError("--live plays one INPUT (or the built-in clip without one); to "
                             "keep what it shows, add --record FILE");
        }
        if (positional.size() == 1) {
            options.input = positional[0];
        }
        return options;
    }
    if (positional.size() > 2) {
        throw UsageError("too many file names: give [INPUT] OUTPUT");
    }
    // With two names the first is read and the second written. A single name is the output, so
    // "qv-render out.mp4" renders the built-in clip into out.mp4.
    if (positional.size() == 2) {
        options.input = positional[0];
        options.output = positional[1];
    } else if (positional.size() == 1) {
        options.output = positional[0];
    }
    // A contact sheet or a tracks file is a result in its own right, so either one is enough
    // without OUTPUT.
    if (options.output.empty() && options.sheet.empty() && options.tracks.empty()) {
        throw UsageError("name an output file (or a contact sheet with --sheet FILE, or a "
                         "tracks file with --tracks FILE)");
    }
    return options;
}

// Joins raw string pieces with the built-in clip's size and rate and the module variable's name,
// so those follow their constants. Other defaults and limits, such as 12 and 100 for
// --sheet-frames, are typed into the text and have to be changed by hand with the code. Spaces and
// line breaks inside the pieces are printed exactly as they stand.
std::string HelpText() {
    return std::string(R"(Usage: qv-render [OPTIONS] [INPUT] OUTPUT
       qv-render --live [OPTIONS] [INPUT]

Renders a clip through an FFGL 2.x effect (Quor Vantile unless --module says otherwise),
headless, and writes the result.

  INPUT    any video file or image sequence FFmpeg reads (a sequence by its pattern,
           such as shots/%04d.png); alpha is kept where the input has it. Without
           INPUT, a built-in clip: bright shapes over a dark noisy background and a
           soft-edged figure with alpha.
  OUTPUT   chosen by its name: .mp4 (H.264), .mov (PNG frames, keeps alpha) or a
           numbered .png pattern such as out/frame_%04d.png; the input's audio is
           copied into it as it is where the container takes it

Clip:
  --size WxH         output size (default: the input's; built-in clip )" +
                       std::to_string(SyntheticClip::kDefaultWidth) + "x" +
                       std::to_string(SyntheticClip::kDefaultHeight) + R"();
                     a file's picture keeps its shape, between black bars
  --stretch          fill the --size exactly, changing the picture's shape
  --fps RATE         frame rate, such as 30 or 30000/1001 (default: the input's;
                     built-in clip )" +
                       std::to_string(SyntheticClip::kDefaultFrameRate) + R"()
  --start SECONDS    start this far into the clip
  --seconds SECONDS  render at most this long (built-in clip: default 4)
  --frames N         render at most N frames
  --seed N           seed of the built-in clip (default 1)
  --realtime         render no faster than the clip plays (to rehearse with --tuio)

Effect:
  --module PATH      the FFGL module to load (default: $)" +
                       kModuleVariable + R"(, else QuorVantile.so
                     of the build this qv-render belongs to)
  --list-params      print the effect's parameters with kind, range, default, options
                     and (for Quor Vantile) what each does; --markdown as a Markdown table
  --set NAME=VALUE   set a parameter in its own units; options by label or index
                     (--set Blob_Source=Bright, --set Render_Scale=50%, --set Render_Scale=3)
  --set NAME=A..B    animate a parameter linearly from A to B over the clip

Output:
  --sheet FILE       also write a contact sheet, FILE.png or FILE.jpg: evenly spaced
                     frames with their times
  --sheet-frames N   frames on the contact sheet, 1 to 100 (default 12; 1 shows the last)
  --tracks FILE      also write the effect's tracks of every frame, as received over TUIO:
                     FILE.jsonl (a JSON object per frame) or FILE.csv (a row per track)
  --tuio HOST:PORT   also send the tracks out as TUIO while rendering, as the plugin does
                     in a host (several targets separated by commas); a QV_TUIO of your
                     own keeps its targets
  --overwrite, -y    replace output files that are there already (without it qv-render
                     refuses them; it never writes over its input)
  --quiet            no progress bar and no summary line
  --stats            add where the time per frame went to the summary

Playing live (--live): the effect shown in a window as frames come, its parameters on the
keys (Tab/Shift+Tab choose, arrows change, Shift finer, 0-9 recall a preset slot, Ctrl+0-9
store one, Space pause, S snapshot to qv-live-NNNN.png, F full screen, H overlay, Q/Esc
quit). INPUT loops at its own pace; /dev/videoN is a V4L2 camera. --set, --module,
--tracks, --tuio, --check-gl-state, --size and --fps work as for files; --frames N and
--seconds S stop the playing after that many frames shown or seconds.
  --fullscreen [N]   full screen on monitor N (default 0), for a projector
  --record FILE      also write what the effect shows (without the overlay) to FILE
  --slots DIR        folder of the preset slots (default:
                     $XDG_CONFIG_HOME/qv-render/slots/EFFECT, else ~/.config/...)
  --input-format F   what the camera sends, such as mjpeg or yuyv422
  --input-size WxH   the size the camera captures at
  --input-fps RATE   the rate the camera captures at
  --input-device D   open INPUT through FFmpeg's input device D (v4l2 for /dev/video*,
                     else a file): frames are taken as the device delivers them

Testing a module:
  --pad N            allocate the input texture N texels wider and taller than the picture
  --check-gl-state   fail when a frame leaves GL state changed or a GL error behind

Exit status is 0 on success; on any error one message goes to standard error, the status
is non-zero, and no partial output file is left behind.
)");
}

} // namespace qvrender
