// The pass timer, as a user switches it on: "FX_PASS_TIMES" set before the plugin loads, one
// line on standard error every 30 frames with the eight stages. Runs in a fresh process, which
// loads the plugin after setting the variable.

#include "hostkit/headless_context.h"
#include "tests/support/host_harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The pass timer's form, every figure with three decimals: the line the timer would print for
// the figures read back from it.
bool IsPassLine(const std::string& text) {
    double ms[8];
    if (std::sscanf(text.c_str(),
                    "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf "
                    "debris %lf",
                    &ms[0], &ms[1], &ms[2], &ms[3], &ms[4], &ms[5], &ms[6], &ms[7]) != 8) {
        return false;
    }
    char again[256];
    std::snprintf(again, sizeof again,
                  "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f "
                  "blit %.3f debris %.3f",
                  ms[0], ms[1], ms[2], ms[3], ms[4], ms[5], ms[6], ms[7]);
    return text == again;
}

// The lines standard error received so far that are the pass timer's, and whether they all
// have its form.
int PassLines(const std::string& path, bool& wellFormed) {
    std::fflush(stderr);
    std::ifstream file(path);
    int count = 0;
    for (std::string text; std::getline(file, text);) {
        if (text.rfind("passes ms:", 0) == 0) {
            ++count;
            wellFormed = wellFormed && IsPassLine(text);
        }
    }
    return count;
}

// Sixty frames with the timer on; exits 0 when standard error got no line by frame 29, one
// at frame 30 and two at frame 60, all of the timer's form. The shader warm-up's offstage
// frames at instantiation count for nothing.
[[noreturn]] void RunSixtyFramesAndExit() {
#ifdef _WIN32
    _putenv_s("FX_PASS_TIMES", "1");
    _putenv_s("FX_WARMUP", "1");
#else
    setenv("FX_PASS_TIMES", "1", 1);
    setenv("FX_WARMUP", "1", 1);
#endif
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qv-pass-timer-" + std::to_string(std::random_device{}())))
                                 .string();
    if (std::freopen(path.c_str(), "w", stderr) == nullptr) {
        std::exit(10);
    }
    hostkit::ProcessContext();
    HostHarness host(64, 36, 64, 36);
    if (!host.Instantiate()) {
        std::exit(11);
    }
    bool wellFormed = true;
    int linesAt29 = -1, linesAt30 = -1, linesAt60 = -1;
    for (int frame = 1; frame <= 60; ++frame) {
        host.Frame(frame / 60.0);
        if (frame == 29) {
            linesAt29 = PassLines(path, wellFormed);
        } else if (frame == 30) {
            linesAt30 = PassLines(path, wellFormed);
        }
    }
    linesAt60 = PassLines(path, wellFormed);
    host.Deinstantiate();
    std::remove(path.c_str());
    std::exit(linesAt29 == 0 && linesAt30 == 1 && linesAt60 == 2 && wellFormed ? 0 : 1);
}

TEST(PassTimerDeathTest, PrintsTheEightStagesEveryThirtyFrames) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunSixtyFramesAndExit(), testing::ExitedWithCode(0), "");
}

} // namespace
