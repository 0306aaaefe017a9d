// The performance log without GL: the candidate folders, the switch and its scan, and the
// averaging window with its line, against a made-up clock, environment and file system.

#include "framework/perf/log_folder.h"
#include "framework/perf/perf_window.h"
#include "tests/support/fake_outside_world.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace {

namespace fs = std::filesystem;

using Variables = std::map<std::string, std::string>;

// The returned function holds its own copy of the map, so it can outlive the argument. A missing
// name gives nullopt and a name set to nothing gives an empty string; the rows below expect
// different results from the two.
VariableLookup Lookup(Variables variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

constexpr double kFramePeriod = 1.0 / 60.0;
constexpr double kFrameCpu = 0.002;

// One instance's window driven as the frame pipeline drives it.
struct Instance {
    // Held by reference: instances built on the same world share its clock, so a frame of one
    // moves time on for the others too.
    FakeOutsideWorld& world;
    PerfWindow window;

    // One frame that takes `cpu` seconds between its hooks, and the rest of its period idle.
    void Frame(double cpu = kFrameCpu, double period = kFramePeriod) {
        // The window learns the time from the two arguments alone: the gap between them is the
        // frame's CPU time, and the idle rest shows up only in the frame rate. `cpu` must not
        // exceed `period`, or the last step would turn the clock back.
        window.Begin(world.clock);
        world.clock += cpu;
        window.End(world.clock, 1920, 1080, 1.0f);
        world.clock += period - cpu;
    }
    void Run(double seconds) {
        // The end is checked before a frame starts, so a run can overshoot by up to one frame.
        // Expectations on line counts leave room for that.
        const double until = world.clock + seconds;
        while (world.clock < until) {
            Frame();
        }
    }
};

struct Figures {
    double fps, gpu, gpuMax, cpu, cpuMax;
};

// Matches the tail of a log line, from the fps figure to the closing newline. The GPU average may
// be negative because a window without samples prints -1.00. A mismatch fails the test but does
// not stop it, and gives zeros, so the caller's own expectations still run.
Figures ReadFigures(const std::string& line) {
    static const std::regex pattern(R"(([\d.]+) fps  gpu +(-?[\d.]+) ms \(max +([\d.]+)\)  )"
                                    R"(cpu +([\d.]+) ms \(max +([\d.]+)\)\n$)");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, pattern)) << line;
    if (match.empty()) {
        return {};
    }
    return {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4]),
            std::stod(match[5])};
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "qv-perf-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer and creates the folder under that
        // name. On failure `path` stays empty, which is how a test can tell.
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the whole test program.
        fs::remove_all(path, ignored);
    }
    const std::string& Path() const { return path; }

  private:
    std::string path;
};

void WriteFile(const fs::path& path, const std::string& text) {
    // ofstream makes no folders, so the parents must exist first. Binary mode writes a row's line
    // ends exactly as typed, \r\n included.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PerfLogFolder, CandidatesKeepTheirOrder) {
    struct Case {
        const char* name;
        std::string documents;
        Variables variables;
        std::vector<std::string> candidates;
    };
    // The order is the documents folder, then OneDrive, USERPROFILE and PUBLIC, whatever order the
    // variables are given in. The documents folder gets "/QuorFX/" added and is skipped when
    // empty; a variable gets "/Documents/QuorFX/" and counts as soon as it exists, so OneDrive set
    // to nothing still gives a folder at the root.
    const Case cases[] = {
        {"documents only", "/home/ann/Documents", {}, {"/home/ann/Documents/QuorFX/"}},
        {"all four",
         "/home/ann/Documents",
         {{"PUBLIC", "/mnt/c/Users/Public"},
          {"USERPROFILE", "/mnt/c/Users/ann"},
          {"OneDrive", "/mnt/c/Users/ann/OneDrive"}},
         {"/home/ann/Documents/QuorFX/", "/mnt/c/Users/ann/OneDrive/Documents/QuorFX/",
          "/mnt/c/Users/ann/Documents/QuorFX/", "/mnt/c/Users/Public/Documents/QuorFX/"}},
        {"no documents folder",
         "",
         {{"USERPROFILE", "/mnt/c/Users/ann"}},
         {"/mnt/c/Users/ann/Documents/QuorFX/"}},
        {"duplicates stay",
         "/p/Documents",
         {{"OneDrive", "/p"}, {"PUBLIC", "/p"}},
         {"/p/Documents/QuorFX/", "/p/Documents/QuorFX/", "/p/Documents/QuorFX/"}},
        {"a variable set to nothing still exists", "", {{"OneDrive", ""}}, {"/Documents/QuorFX/"}},
        {"other variables are not looked at", "", {{"HOME", "/home/ann"}, {"APPDATA", "/a"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildLogFolderCandidates(c.documents, Lookup(c.variables)), c.candidates);
    }
}

TEST(PerfLogFolder, DocumentsFolderFromTheXdgUserDirs) {
    TemporaryFolder temporary;
    // This has to stop the test: with an empty path, `home` would be "/home", and the set-up of
    // each row below deletes that folder with all it holds.
    ASSERT_FALSE(temporary.Path().empty());
    const std::string home = temporary.Path() + "/home";
    const std::string config = temporary.Path() + "/config";
    enum class ConfigHome { kUnset, kFolder, kRelative };
    struct Case {
        const char* name;
        bool homeSet;
        ConfigHome configHome;
        std::string configHomeFile; // user-dirs.dirs in $XDG_CONFIG_HOME; empty for none
        std::string dotConfigFile;  // user-dirs.dirs in $HOME/.config; empty for none
        std::string expected;       // "~" stands for $HOME
    };
    // The rows go from a file found through XDG_CONFIG_HOME, to the one in $HOME/.config, to plain
    // ~/Documents when neither gives a usable folder. A value counts if it starts with $HOME as a
    // whole name or is absolute. In the row with two settings, the winning line is indented and
    // ends in \r\n, so the blanks in front and the \r must not end up in the result.
    const Case cases[] = {
        {"$XDG_CONFIG_HOME's file", true, ConfigHome::kFolder,
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "XDG_DOCUMENTS_DIR=\"$HOME/Other\"\n",
         "~/Dokumente"},
        {"~/.config's file without XDG_CONFIG_HOME", true, ConfigHome::kUnset, "",
         "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "~/Docs"},
        {"a relative XDG_CONFIG_HOME is ignored", true, ConfigHome::kRelative, "",
         "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "~/Docs"},
        {"an absolute folder", true, ConfigHome::kUnset, "",
         "XDG_DOCUMENTS_DIR=\"/srv/documents\"\n", "/srv/documents"},
        {"comments and other folders are skipped; the last setting wins", true, ConfigHome::kUnset,
         "",
         "# XDG_DOCUMENTS_DIR=\"$HOME/commented\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/first\"\n  XDG_DOCUMENTS_DIR=\"$HOME/second\"\r\n",
         "~/second"},
        {"no file: ~/Documents", true, ConfigHome::kFolder, "", "", "~/Documents"},
        {"a file without the folder: ~/Documents", true, ConfigHome::kUnset, "",
         "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "~/Documents"},
        {"a relative folder is ignored", true, ConfigHome::kUnset, "",
         "XDG_DOCUMENTS_DIR=\"Documents/mine\"\n", "~/Documents"},
        {"$HOMEWORK is not $HOME", true, ConfigHome::kUnset, "",
         "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", "~/Documents"},
        {"no HOME: nothing", false, ConfigHome::kUnset, "", "", ""},
        {"no HOME: $HOME cannot be expanded", false, ConfigHome::kFolder,
         "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "", ""},
        {"no HOME: an absolute folder still counts", false, ConfigHome::kFolder,
         "XDG_DOCUMENTS_DIR=\"/srv/documents\"\n", "", "/srv/documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees go before each row, or a file written for an earlier row would answer for
        // this one. Only `home` is made again: in the "no file" row XDG_CONFIG_HOME names a folder
        // that does not exist.
        fs::remove_all(home);
        fs::remove_all(config);
        fs::create_directories(home);
        if (!c.configHomeFile.empty()) {
            WriteFile(config + "/user-dirs.dirs", c.configHomeFile);
        }
        if (!c.dotConfigFile.empty()) {
            WriteFile(home + "/.config/user-dirs.dirs", c.dotConfigFile);
        }
        // What a row leaves unset stays out of the map, so the lookup reports it as missing and
        // not as empty.
        Variables variables;
        if (c.homeSet) {
            variables["HOME"] = home;
        }
        if (c.configHome == ConfigHome::kFolder) {
            variables["XDG_CONFIG_HOME"] = config;
        } else if (c.configHome == ConfigHome::kRelative) {
            variables["XDG_CONFIG_HOME"] = "config";
        }
        // Only a "~" at the very start is replaced, so "~/Docs" becomes `home` followed by
        // "/Docs", while "/srv/documents" and the empty result are compared as they stand.
        const std::string expected =
            c.expected.rfind("~", 0) == 0 ? home + c.expected.substr(1) : c.expected;
        EXPECT_EQ(XdgDocumentsFolder(Lookup(variables)), expected);
    }
}

TEST(PerfLogFolder, CandidatesAreKeptOnceFoundAndDocumentsLookedUpOnce) {
    FakeOutsideWorld world;
    // The candidates are kept between calls, outside any object of this test. The counts here hold
    // only if nothing found under an earlier test's world carries over.
    EXPECT_TRUE(LogFolderCandidates().empty());
    EXPECT_TRUE(LogFolderCandidates().empty());
    EXPECT_EQ(world.documentsLookups, 1);

    // While the list is empty, each use looks at the environment again...
    world.documents = "/home/ann/Documents"; // ...but not for the documents folder
    // USERPROFILE alone decides this list. Had the documents folder been asked for again,
    // "/home/ann/Documents/QuorFX/" would stand in front of it.
    world.variables["USERPROFILE"] = "/u";
    EXPECT_EQ(LogFolderCandidates(), std::vector<std::string>{"/u/Documents/QuorFX/"});

    // ...and once it is not, the list stays.
    world.variables["OneDrive"] = "/o";
    // OneDrive ranks ahead of USERPROFILE, so a rebuilt list would start with
    // "/o/Documents/QuorFX/"; an unchanged one shows that it was not rebuilt.
    EXPECT_EQ(LogFolderCandidates(), std::vector<std::string>{"/u/Documents/QuorFX/"});
    EXPECT_EQ(world.documentsLookups, 1);
}

TEST(PerfLogSwitch, MarkerAndVariableChooseTheFolder) {
    const std::string documents = "/home/ann/Documents";
    const std::string first = "/home/ann/Documents/QuorFX/";
    const std::string second = "/od/Documents/QuorFX/";
    const std::string third = "/u/Documents/QuorFX/";
    const Variables folders = {{"OneDrive", "/od"}, {"USERPROFILE", "/u"}};
    struct Case {
        const char* name;
        std::string documents;
        Variables variables;
        std::set<std::string> files;
        bool on;
        std::string folder;
    };
    // With all of `folders` set, the candidates are `first`, `second` and `third` in that order. A
    // marker decides by candidate order and beats FX_PERF, which falls back on the first
    // candidate, or on an empty folder when there is none. The empty folder makes the path plain
    // "perf.log", in the current directory.
    const Case cases[] = {
        {"marker in the second candidate", documents, folders, {second + "perf_on"}, true, second},
        {"markers in two candidates: the first wins",
         documents,
         folders,
         {third + "perf_on", second + "perf_on"},
         true,
         second},
        {"FX_PERF alone: the first candidate",
         documents,
         [&] {
             Variables v = folders;
             v["FX_PERF"] = "1";
             return v;
         }(),
         {},
         true,
         first},
        {"FX_PERF set to nothing counts", documents, {{"FX_PERF", ""}}, {}, true, first},
        {"FX_PERF and a marker: the marker's folder",
         documents,
         [&] {
             Variables v = folders;
             v["FX_PERF"] = "1";
             return v;
         }(),
         {third + "perf_on"},
         true,
         third},
        {"neither", documents, folders, {}, false, ""},
        {"a marker outside the candidates does nothing",
         documents,
         folders,
         {documents + "/perf_on", "/od/QuorFX/perf_on"},
         false,
         ""},
        {"FX_PERF with no candidate: the current directory", "", {{"FX_PERF", "1"}}, {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOutsideWorld world;
        world.documents = c.documents;
        world.variables = c.variables;
        world.files = c.files;

        // The switch is refreshed at the same clock reading at which the instance's first frame
        // begins, so the frames below start from the state checked here.
        const PerfLogSwitch& logSwitch = RefreshPerfLogSwitch(world.clock);
        EXPECT_EQ(logSwitch.on, c.on);
        EXPECT_EQ(logSwitch.folder, c.folder);

        // An instance writes where the switch says, or nowhere.
        Instance instance{world, {}};
        // 5.5 s is enough for one full 5 s window and too short for a second, so a log that is on
        // gives exactly one line.
        instance.Run(5.5);
        if (c.on) {
            ASSERT_EQ(world.appends.size(), 1u);
            EXPECT_EQ(world.appends[0].path, c.folder + "perf.log");
        } else {
            EXPECT_TRUE(world.appends.empty());
        }
    }
}

// Switching on, moving and switching off are each said once, with where the log goes; the
// marker's name as Windows Explorer makes it counts, and "FX_PERF" alone says when its
// folder is not there (the plugin makes none).
TEST(PerfLogSwitch, SaysOnceWhenItTurnsOnMovesAndTurnsOff) {
    const std::string first = "/home/ann/Documents/QuorFX/";
    const std::string second = "/od/Documents/QuorFX/";
    FakeOutsideWorld world;
    world.documents = "/home/ann/Documents";
    world.variables["OneDrive"] = "/od";
    testing::internal::CaptureStdout();
    // Moving the clock on by 3 s after each look makes the next one due for a scan. With a smaller
    // step the changes made between looks would go unseen.
    auto look = [&] {
        RefreshPerfLogSwitch(world.clock);
        world.clock += 3.0;
    };
    look(); // off, as it was: nothing to say
    world.variables["FX_PERF"] = "1";
    look();
    // Nothing has changed since the last look, so this one must add no text; a repeated message
    // would break the comparison at the end.
    look();
    world.variables.erase("FX_PERF");
    // Dropping FX_PERF and adding the marker between two looks means the switch never reads as
    // off: the log moves from `first` to `second` and is announced as on again, with no "off" in
    // between.
    world.files.insert(second + "perf_on.txt");
    look();
    world.files.clear();
    look();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Quor Vantile: performance log on (FX_PERF): " + first +
                  "perf.log; that folder is not there and nothing is written until it is\n" +
                  "Quor Vantile: performance log on (" + second + "perf_on.txt): " + second +
                  "perf.log\n" + "Quor Vantile: performance log off\n");
}

TEST(PerfLogSwitch, ScansEveryThreeSecondsAndAfterTheClockWentBack) {
    FakeOutsideWorld world;
    world.documents = "/home/ann/Documents"; // one candidate: a scan is two status queries
    struct Step {
        const char* name;
        double now;
        bool scans;
    };
    // Each scan sets the next one 3 s later. After the scan at 103.0 the next is due at 106.0: at
    // 97.0 that is 9 s ahead and still believed, at 95.9 it is 10.1 s ahead and taken as a clock
    // that jumped, so a scan runs at once and the next is due at 98.9.
    const Step steps[] = {
        {"the first use", 100.0, true},
        {"1 s later", 101.0, false},
        {"just before 3 s", 102.999, false},
        {"3 s later", 103.0, true},
        {"the clock went back 7 s: the schedule is 9 s ahead", 97.0, false},
        {"the clock went back further: the schedule is over 10 s ahead", 95.9, true},
        {"rescheduled from there", 98.8, false},
        {"3 s after that", 98.9, true},
        {"a long pause", 5000.0, true},
    };
    size_t queries = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        RefreshPerfLogSwitch(step.now);
        // The world keeps a running list of queries, so each step is judged by its growth: two
        // more for a scan, none otherwise.
        EXPECT_EQ(world.statusQueryTimes.size(), queries + (step.scans ? 2 : 0));
        queries = world.statusQueryTimes.size();
    }
}

TEST(PerfLogWindow, MarkerStartsAndStopsTheLogWithinTwoChecks) {
    FakeOutsideWorld world;
    world.documents = "/home/ann/Documents";
    const std::string marker = "/home/ann/Documents/QuorFX/perf_on";
    Instance instance{world, {}};
    // 10.37 s is not a multiple of the 3 s scan period, so the marker appears between two scans
    // and has to wait for the next one.
    instance.Run(10.37);
    EXPECT_FALSE(instance.window.Enabled());

    world.files.insert(marker);
    const double created = world.clock;
    double enabled = created;
    // The time limit ends the loop if the log never comes on. `enabled` is taken before the frame,
    // so on leaving the loop it holds the start of the frame in which the window switched on, the
    // moment its 5 s begin to count.
    while (!instance.window.Enabled() && world.clock < created + 20.0) {
        enabled = world.clock;
        instance.Frame();
    }
    EXPECT_LE(enabled - created, 6.0);

    instance.Run(20.0);
    ASSERT_FALSE(world.appends.empty());
    EXPECT_GE(world.appends.front().time - enabled, 5.0) << "a full window first";

    world.files.erase(marker);
    const double deleted = world.clock;
    instance.Run(20.0);
    EXPECT_FALSE(instance.window.Enabled());
    // A window already under way may still write between the deletion and the moment the instance
    // notices it. Taking the last line of all also shows that nothing followed in the rest of the
    // 20 s.
    EXPECT_LE(world.appends.back().time - deleted, 6.0) << "no line after the instance saw it";
}

TEST(PerfLogWindow, LinesComeEveryFiveSecondsFromEnabling) {
    FakeOutsideWorld world;
    world.variables["FX_PERF"] = "1";
    Instance instance{world, {}};
    // Each window's frames take a CPU time of their own: no figure carries over.
    double windowStart = world.clock;
    // The windows use 1, 2 and 3 ms per frame. The inner loop stops at the frame that writes, so
    // the new CPU time starts with the new window; one frame left over from the window before
    // would show in the maximum.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const double cpu = 0.001 * static_cast<double>(i + 1);
        for (int frame = 0; frame < 1000 && world.appends.size() == i; ++frame) {
            instance.Frame(cpu);
        }
        ASSERT_EQ(world.appends.size(), i + 1);
        // Written by the first frame that ends 5 s or more into the window; the write starts
        // the next one.
        const FakeOutsideWorld::Append& line = world.appends.back();
        EXPECT_GE(line.time - windowStart, 5.0);
        EXPECT_LT(line.time - windowStart, 5.0 + kFramePeriod);
        const Figures figures = ReadFigures(line.text);
        EXPECT_NEAR(figures.fps, 60.0, 0.5);
        // Figures are printed with two decimals, so rounding can move them by 0.005 ms; the
        // tolerance is just above that.
        EXPECT_NEAR(figures.cpu, cpu * 1000.0, 0.006);
        EXPECT_NEAR(figures.cpuMax, cpu * 1000.0, 0.006);
        windowStart = line.time;
    }

    // Off, then on again: the instance starts a fresh window when it sees the switch.
    world.variables.clear();
    instance.Run(10.0);
    EXPECT_FALSE(instance.window.Enabled());
    // Counted after the run, because a line may still come before the instance sees that the
    // switch is off.
    const size_t linesWhileOff = world.appends.size();
    world.variables["FX_PERF"] = "1";
    double enabled = world.clock;
    while (!instance.window.Enabled()) {
        enabled = world.clock;
        instance.Frame();
    }
    // 6 s holds one full window but not two, so a single new line is expected.
    instance.Run(6.0);
    ASSERT_EQ(world.appends.size(), linesWhileOff + 1);
    EXPECT_GE(world.appends.back().time - enabled, 5.0);
    EXPECT_NEAR(ReadFigures(world.appends.back().text).fps, 60.0, 0.5) << "nothing carried over";
}

// Twenty-one frames 0.25 s apart, the first at the moment the instance is switched on: the
// last one ends just past the 5 s window. Each takes 2 ms of CPU but the fifth, 8 ms.
TEST(PerfLogWindow, LineFormat) {
    struct Case {
        const char* name;
        int width;
        int height;
        float scale;
        std::vector<double> gpuSamples;
        std::string line;
    };
    // All three rows share the same frame times: 21 frames over 5.002 s give 4.2 fps, and 20 x 2
    // ms plus 8 ms over 21 frames give 2.29 ms. GPU samples are averaged over their own number,
    // not the frames: (2.0 + 4.0 + 3.5) / 3 is 3.17. Width is aligned right and height left, so
    // the scale starts in the same column for 1280x720 and 10240x4320.
    const Case cases[] = {
        {"no GPU sample",
         1920,
         1080,
         1.0f,
         {},
         "2024-05-06 07:08:09  Quor Vantile       1920x1080  scale 100%    4.2 fps  "
         "gpu  -1.00 ms (max   0.00)  cpu  2.29 ms (max  8.00)\n"},
        {"GPU samples, scaled",
         1280,
         720,
         0.75f,
         {2.0, 4.0, 3.5},
         "2024-05-06 07:08:09  Quor Vantile       1280x720   scale  75%    4.2 fps  "
         "gpu   3.17 ms (max   4.00)  cpu  2.29 ms (max  8.00)\n"},
        {"wide figures",
         10240,
         4320,
         0.5f,
         {123.456},
         "2024-05-06 07:08:09  Quor Vantile      10240x4320  scale  50%    4.2 fps  "
         "gpu 123.46 ms (max 123.46)  cpu  2.29 ms (max  8.00)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOutsideWorld world;
        world.variables["FX_PERF"] = "1";
        PerfWindow window;
        // Begin times run from 100.0 to 105.0. The 20th frame ends at 104.752, too early to write,
        // and the 21st at 105.002, so exactly one line appears.
        for (int i = 0; i <= 20; ++i) {
            const double begin = 100.0 + 0.25 * i;
            ASSERT_TRUE(window.Begin(begin));
            if (i < static_cast<int>(c.gpuSamples.size())) {
                window.AddGpuSample(c.gpuSamples[static_cast<size_t>(i)]);
            }
            window.End(begin + (i == 4 ? 0.008 : 0.002), c.width, c.height, c.scale);
        }
        ASSERT_EQ(world.appends.size(), 1u);
        EXPECT_EQ(world.appends[0].text, c.line);
        EXPECT_EQ(world.appends[0].path, "perf.log");
    }
}

TEST(PerfLogWindow, AFrameThatFailsBeforeItsEndIsNotCounted) {
    FakeOutsideWorld world;
    world.variables["FX_PERF"] = "1";
    Instance instance{world, {}};
    // 1.0 s of frames, 0.5 s of failed ones and 4.2 s more make 5.7 s: one window closes and the
    // next does not.
    instance.Run(1.0);
    // Ten frames begin and fail; the next one's CPU time runs from its own begin.
    for (int i = 0; i < 10; ++i) {
        instance.window.Begin(world.clock);
        world.clock += 0.05;
    }
    instance.Run(4.2);
    ASSERT_EQ(world.appends.size(), 1u);
    const Figures figures = ReadFigures(world.appends[0].text);
    // The failed frames' time stays in the window but they add no count, so 4.5 s of good frames
    // over 5 s give about 54 fps.
    EXPECT_NEAR(figures.fps, 60.0 * 4.5 / 5.0, 0.5) << "0.5 s of failed frames";
    // If a failed frame's begin were kept, the next good frame would seem to take over 50 ms and
    // show up here as the maximum.
    EXPECT_NEAR(figures.cpuMax, kFrameCpu * 1000.0, 1e-6);
}

TEST(PerfLogWindow, AnUnwritableFolderLosesTheLineAndTheShowGoesOn) {
    TemporaryFolder temporary;
    ASSERT_FALSE(temporary.Path().empty());
    FakeOutsideWorld world;
    // With a disk folder set, lines for paths inside it go to real files, so a missing folder
    // makes the write really fail and `written` tells the outcome.
    world.diskFolder = temporary.Path();
    world.documents = temporary.Path() + "/Documents"; // does not exist
    world.variables["FX_PERF"] = "1";
    const std::string folder = world.documents + "/QuorFX/";

    Instance instance{world, {}};
    // Windows close at about 5 s and 10 s, so 11 s covers two attempts, both while the folder is
    // missing.
    instance.Run(11.0);
    ASSERT_EQ(world.appends.size(), 2u);
    EXPECT_EQ(world.appends[0].path, folder + "perf.log");
    EXPECT_FALSE(world.appends[0].written);
    EXPECT_FALSE(world.appends[1].written);
    EXPECT_NEAR(world.appends[1].time - world.appends[0].time, 5.0, kFramePeriod)
        << "the window restarts as after a write";
    EXPECT_FALSE(fs::exists(world.documents)) << "the log never makes a folder";

    // Once the folder exists the next line lands, with its own window's figures.
    fs::create_directories(folder);
    instance.Run(5.0);
    ASSERT_EQ(world.appends.size(), 3u);
    EXPECT_TRUE(world.appends[2].written);
    std::ifstream file(folder + "perf.log", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    // The file must hold the third line alone: the two lost ones are not kept back and written
    // later.
    EXPECT_EQ(text, world.appends[2].text);
    EXPECT_NEAR(ReadFigures(text).fps, 60.0, 0.2);
}

TEST(PerfLogWindow, TheFileSystemIsTouchedAtMostEveryThreeSeconds) {
    struct Case {
        const char* name;
        bool marker;
    };
    const Case cases[] = {{"log on", true}, {"log off", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOutsideWorld world;
        world.documents = "/home/ann/Documents";
        world.variables["OneDrive"] = "/od";
        if (c.marker) {
            world.files.insert("/od/Documents/QuorFX/perf_on");
        }
        // Two instances, frames interleaved, for a minute.
        Instance first{world, {}};
        Instance second{world, {}};
        // Each frame takes half a period, so one turn of the loop is 1/60 s and 3600 turns are a
        // minute. Both instances use the same switch, and its scans must not double with their
        // number.
        for (int i = 0; i < 3600; ++i) {
            first.Frame(0.001, kFramePeriod / 2.0);
            second.Frame(0.001, kFramePeriod / 2.0);
        }
        ASSERT_FALSE(world.statusQueryTimes.empty());
        // Two candidates with two marker names each make at most 4 queries per scan, and 60 s hold
        // at most 21 scans, the one at the start included: 84 in all.
        EXPECT_LE(world.statusQueryTimes.size(), 4u * (60u / 3u + 1u));
        double lastScan = world.statusQueryTimes.front();
        for (double time : world.statusQueryTimes) {
            // Queries of one scan carry the same clock reading, so a different time marks the
            // start of another scan.
            if (time != lastScan) {
                EXPECT_GE(time - lastScan, 3.0);
                lastScan = time;
            }
        }
        EXPECT_EQ(world.documentsLookups, 1);

        // One line per instance and window.
        EXPECT_EQ(world.appends.size(), c.marker ? 2u * 11u : 0u);
        for (size_t i = 2; i < world.appends.size(); ++i) {
            // The two instances take turns, so a line and the one two places before it come from
            // the same instance.
            EXPECT_GE(world.appends[i].time - world.appends[i - 2].time, 5.0);
        }
    }
}

} // namespace
