// The performance log's GPU frame times and the pass timer, with a real headless context.

#include "framework/perf/pass_timer.h"
#include "framework/perf/perf_monitor.h"
#include "hostkit/gl_state.h"
#include "tests/support/fake_outside_world.h"
#include "tests/support/gl_object_counter.h"
#include "tests/support/gl_test.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <utility>

namespace {

// Watches the query calls through GLEW's process-wide tables and forwards each to the GL. It
// can hold the timestamps' results back: a software rasteriser has them ready almost at
// once, a GPU deep in a busy show does not. One at a time.
class QueryWatch {
  public:
    // GLEW must have loaded its entry points by now, since the pointers saved here are what the
    // replacements forward to. A second watch alive at the same time would save the first one's
    // replacements as the real functions, and each forwarded call would then call itself without
    // end.
    QueryWatch() {
        watch = this;
        realGetQueryObjectiv = std::exchange(__glewGetQueryObjectiv, GetQueryObjectiv);
        realGetQueryObjectui64v = std::exchange(__glewGetQueryObjectui64v, GetQueryObjectui64v);
        realQueryCounter = std::exchange(__glewQueryCounter, QueryCounter);
    }
    // The real pointers go back before watch is cleared, so no replacement can run with a null
    // watch.
    ~QueryWatch() {
        __glewGetQueryObjectiv = realGetQueryObjectiv;
        __glewGetQueryObjectui64v = realGetQueryObjectui64v;
        __glewQueryCounter = realQueryCounter;
        watch = nullptr;
    }
    // A copy's destructor would unhook the tables and clear watch while the original was still in
    // use.
    QueryWatch(const QueryWatch&) = delete;
    QueryWatch& operator=(const QueryWatch&) = delete;

    bool holdBack = false; // every query answers "not available"
    int timestampsWritten = 0;
    int resultReads = 0;
    int readsNotAnnounced = 0;             // results read before GL said they were available
    // The sums grow for as long as the watch lives, so a test that checks averages needs a new
    // watch for each printed line.
    std::map<GLuint, GLuint64> resultSums; // nanoseconds, by query name

  private:
    // The real call comes first, so that holdBack can overwrite its answer. What counts as
    // announced is the answer the caller gets: a result held back stays unannounced even if the GL
    // has it ready.
    static void GLAPIENTRY GetQueryObjectiv(GLuint id, GLenum name, GLint* value) {
        watch->realGetQueryObjectiv(id, name, value);
        if (name == GL_QUERY_RESULT_AVAILABLE) {
            if (watch->holdBack) {
                *value = GL_FALSE;
            }
            watch->announced[id] = *value != GL_FALSE;
        }
    }
    static void GLAPIENTRY GetQueryObjectui64v(GLuint id, GLenum name, GLuint64* value) {
        watch->realGetQueryObjectui64v(id, name, value);
        if (name == GL_QUERY_RESULT) {
            ++watch->resultReads;
            // An id whose availability was never asked about gets a false entry from the map, so
            // reading it counts as not announced.
            watch->readsNotAnnounced += watch->announced[id] ? 0 : 1;
            watch->resultSums[id] += *value;
        }
    }
    static void GLAPIENTRY QueryCounter(GLuint id, GLenum target) {
        ++watch->timestampsWritten;
        // Queries are reused, so a new timestamp cancels the announcement of the old one. Nothing
        // else cancels it, which makes readsNotAnnounced a check on timestamp queries and not on
        // elapsed-time ones.
        watch->announced[id] = false;
        watch->realQueryCounter(id, target);
    }

    // GL entry points carry no user pointer, so the static replacements reach their object through
    // this.
    static inline QueryWatch* watch = nullptr;
    PFNGLGETQUERYOBJECTIVPROC realGetQueryObjectiv = nullptr;
    PFNGLGETQUERYOBJECTUI64VPROC realGetQueryObjectui64v = nullptr;
    PFNGLQUERYCOUNTERPROC realQueryCounter = nullptr;
    std::map<GLuint, bool> announced;
};

struct LineFigures {
    double gpu, gpuMax;
};

LineFigures GpuFigures(const std::string& line) {
    // Only the first figure may carry a minus sign, so a line with a negative gpu still parses and
    // then fails the callers' check for at least zero. "gpu 1.25 ms (max 2.50)" gives 1.25 and
    // 2.5.
    static const std::regex pattern(R"(gpu +(-?[\d.]+) ms \(max +([\d.]+)\))");
    std::smatch match;
    // ASSERT_TRUE needs a function returning void, so a mismatch is recorded here and zeros are
    // returned.
    EXPECT_TRUE(std::regex_search(line, match, pattern)) << line;
    if (match.empty()) {
        return {};
    }
    return {std::stod(match[1]), std::stod(match[2])};
}

constexpr double kFramePeriod = 1.0 / 60.0;

class PerfLogGlTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        canvas = std::make_unique<FloatCanvas>(256, 256);
        // Set before any frame runs, because the log stays off without it, as
        // NoQueriesWhileTheLogIsOff shows.
        world.variables["FX_PERF"] = "1";
    }
    void TearDown() override {
        // Deleting GL objects takes a current context, so the monitors and the canvas go before
        // the base class tears down.
        monitor.Release();
        other.Release();
        canvas.reset();
        GlTest::TearDown();
    }

    // One frame as the pipeline runs it: the begin hook, some drawing, the end hook; then the
    // host presents it, which sends the frame's commands on their way.
    void Frame(PerfMonitor& instance) {
        PerfFrameBegin(instance);
        canvas->Render([] {});
        // The fake clock moves 2 ms between the hooks and the rest of the period after them, so
        // each frame advances it by exactly one sixtieth of a second.
        world.clock += 0.002;
        PerfFrameEnd(instance, 640, 360, 1.0f);
        glFlush();
        world.clock += kFramePeriod - 0.002;
    }
    void RunUntilLine(PerfMonitor& instance) {
        const size_t lines = world.appends.size();
        // 600 frames are ten seconds on the fake clock. The limit turns a log that never writes
        // into a failure instead of an endless loop.
        for (int i = 0; i < 600 && world.appends.size() == lines; ++i) {
            Frame(instance);
        }
        ASSERT_EQ(world.appends.size(), lines + 1);
    }

    FakeOutsideWorld world;
    std::unique_ptr<FloatCanvas> canvas;
    PerfMonitor monitor;
    PerfMonitor other;
};

TEST_F(PerfLogGlTest, GpuFrameTimesReachTheLineWithoutWaiting) {
    QueryWatch watch;
    RunUntilLine(monitor);
    // Without at least one read, the check on unannounced reads below would pass with nothing
    // tested.
    EXPECT_GT(watch.resultReads, 0);
    EXPECT_EQ(watch.readsNotAnnounced, 0);
    const LineFigures figures = GpuFigures(world.appends.back().text);
    EXPECT_GE(figures.gpu, 0.0) << "some frame was timed";
    EXPECT_GE(figures.gpuMax, figures.gpu);
    EXPECT_LE(monitor.Gpu().PairsInFlight(), GpuFrameTimer::kPairs);
}

TEST_F(PerfLogGlTest, WhileResultsAreHeldBackFramesGoUntimedOnTheGpu) {
    QueryWatch watch;
    watch.holdBack = true;
    for (int i = 0; i < 12; ++i) {
        Frame(monitor);
        // The count climbs 1, 2, 3, 4 and then stays at kPairs: with every pair waiting for its
        // result, later frames write no timestamps.
        EXPECT_EQ(monitor.Gpu().PairsInFlight(), std::min(i + 1, GpuFrameTimer::kPairs));
    }
    EXPECT_EQ(watch.timestampsWritten, 2 * GpuFrameTimer::kPairs) << "four frames in flight";
    EXPECT_EQ(watch.resultReads, 0);

    // Once GL has them, the next frame reads all four and times itself again.
    watch.holdBack = false;
    // glFinish completes the pending commands, so every availability question in the next frame is
    // answered with yes.
    glFinish();
    Frame(monitor);
    EXPECT_EQ(watch.resultReads, 2 * GpuFrameTimer::kPairs);
    // The begin hook empties all four pairs before the frame takes one for itself, which leaves
    // one in flight and adds two timestamps to the earlier eight.
    EXPECT_EQ(monitor.Gpu().PairsInFlight(), 1);
    EXPECT_EQ(watch.timestampsWritten, 2 * GpuFrameTimer::kPairs + 2);

    RunUntilLine(monitor);
    EXPECT_EQ(watch.readsNotAnnounced, 0);
    EXPECT_GE(GpuFigures(world.appends.back().text).gpu, 0.0);
}

TEST_F(PerfLogGlTest, NoQueriesWhileTheLogIsOff) {
    // Cleared before the first frame, so the monitor never sees the log switched on.
    world.variables.clear();
    GlObjectCounter counter;
    QueryWatch watch;
    for (int i = 0; i < 400; ++i) {
        Frame(monitor);
    }
    EXPECT_EQ(counter.Created().queries, 0);
    EXPECT_EQ(watch.timestampsWritten, 0);
    EXPECT_TRUE(world.appends.empty());
}

TEST_F(PerfLogGlTest, ReleaseDeletesTheInstancesQueriesAndTheNextFrameMakesThemAgain) {
    GlObjectCounter counter;
    Frame(monitor);
    Frame(other);
    // Each instance makes four pairs of two timestamps at its first frame, used or not.
    EXPECT_EQ(counter.Created().queries, 16) << "eight per instance";

    Frame(monitor);
    // Makes sure that Release is tried with results still pending, which it must drop along with
    // the queries.
    ASSERT_GT(monitor.Gpu().PairsInFlight(), 0);
    monitor.Release();
    EXPECT_EQ(counter.Deleted().queries, 8);
    EXPECT_FALSE(monitor.Gpu().QueriesExist());
    EXPECT_EQ(monitor.Gpu().PairsInFlight(), 0);
    monitor.Release();
    EXPECT_EQ(counter.Deleted().queries, 8) << "safe twice";

    // The other instance's queries live on; it keeps reading its own frames back.
    QueryWatch watch;
    glFinish();
    Frame(other);
    EXPECT_EQ(watch.resultReads, 2) << "its one frame in flight";
    EXPECT_EQ(other.Gpu().PairsInFlight(), 1);

    Frame(monitor);
    // The 16 made at the start plus eight new ones for the released instance.
    EXPECT_EQ(counter.Created().queries, 24);
    EXPECT_TRUE(monitor.Gpu().QueriesExist());
    EXPECT_EQ(monitor.Gpu().PairsInFlight(), 1);
    RunUntilLine(monitor);
    EXPECT_GE(GpuFigures(world.appends.back().text).gpu, 0.0);
}

TEST_F(PerfLogGlTest, HooksLeaveTheGlStateAsFound) {
    for (int i = 0; i < 6; ++i) {
        const hostkit::GlStateSnapshot before = hostkit::GlStateSnapshot::Capture();
        // The hooks are called directly instead of through Frame, so that the canvas's drawing
        // cannot add state changes of its own.
        PerfFrameBegin(monitor);
        EXPECT_EQ(hostkit::GlStateSnapshot::Capture().ChangesFrom(before),
                  std::vector<std::string>{});
        world.clock += kFramePeriod;
        PerfFrameEnd(monitor, 640, 360, 1.0f);
        EXPECT_EQ(hostkit::GlStateSnapshot::Capture().ChangesFrom(before),
                  std::vector<std::string>{});
        // Finishing on every second frame lets the begin hook run both straight after a glFinish
        // and without one.
        if (i % 2 == 1) {
            glFinish(); // the next begin reads results back
        }
    }
}

// The pass timer, switched on for each test whatever the process found at load.
class PassTimerTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // The switch is shared by the whole process, so its value is saved before the reset and
        // put back in TearDown.
        atLoad = PassTimerOn();
        ResetPassTimer(true);
        canvas = std::make_unique<FloatCanvas>(64, 64);
    }
    void TearDown() override {
        timer.Release();
        other.Release();
        canvas.reset();
        ResetPassTimer(atLoad);
        GlTest::TearDown();
    }

    // One frame's marks, in order, with a little drawing in the main stage, then the report.
    void Frame(PassTimer& instance) {
        // The cast relies on the stages being numbered from zero without gaps. Each mark ends the
        // stage before it, as only one elapsed-time query can run at once, and PassReport ends the
        // last.
        for (int k = 0; k < kPassStageCount; ++k) {
            PassMark(instance, static_cast<PassStage>(k));
            if (static_cast<PassStage>(k) == PassStage::kMain) {
                canvas->Render([] {});
            }
        }
        PassReport(instance);
    }

    std::unique_ptr<FloatCanvas> canvas;
    PassTimer timer;
    PassTimer other;
    bool atLoad = false;
};

// Indexed by PassStage, so the order must follow the enum. The same names build the pattern for
// the printed line.
const char* const kStageNames[kPassStageCount] = {"stab",  "fields", "hist", "pre",
                                                  "state", "main",   "blit", "debris"};

// The eight figures of a "passes ms:" line, in stage order; empty when it is not one.
std::vector<double> PassFigures(const std::string& line) {
    std::string pattern = "^passes ms:";
    for (const char* name : kStageNames) {
        pattern += std::string(" ") + name + R"( (\d+\.\d{3}))";
    }
    pattern += "\n$";
    std::smatch match;
    // regex_match must cover the whole text, so anything printed besides the one line, even a
    // second such line, gives an empty result.
    if (!std::regex_match(line, match, std::regex(pattern))) {
        return {};
    }
    std::vector<double> figures;
    // Entry 0 is the whole match; the figures start at 1.
    for (size_t k = 1; k < match.size(); ++k) {
        figures.push_back(std::stod(match[k]));
    }
    return figures;
}

// Each stage's figure is the mean over the 30 frames of what its queries measured.
void ExpectAverages(const std::string& line, const QueryWatch& watch,
                    const std::vector<const PassTimer*>& timers) {
    const std::vector<double> figures = PassFigures(line);
    ASSERT_EQ(figures.size(), static_cast<size_t>(kPassStageCount)) << line;
    for (int k = 0; k < kPassStageCount; ++k) {
        SCOPED_TRACE(kStageNames[k]);
        double nanoseconds = 0.0;
        for (const PassTimer* timer : timers) {
            // Looked up by the query's current name, so the timers must not have been released
            // since the frames ran.
            auto found = watch.resultSums.find(timer->Query(static_cast<PassStage>(k)));
            ASSERT_NE(found, watch.resultSums.end());
            nanoseconds += static_cast<double>(found->second);
        }
        // Nanoseconds over 1e6 are milliseconds: a sum of 45,000,000 over 30 frames prints as
        // 1.500. The tolerance is half of the last printed digit, plus a little for the double
        // arithmetic.
        EXPECT_NEAR(figures[static_cast<size_t>(k)], nanoseconds / 1e6 / 30.0, 0.0005 + 1e-9);
    }
}

TEST_F(PassTimerTest, PrintsTheStageAveragesEveryThirtyFrames) {
    // The second round shows that the count starts over after a line.
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        QueryWatch watch;
        testing::internal::CaptureStderr();
        for (int i = 0; i < 29; ++i) {
            Frame(timer);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        testing::internal::CaptureStderr();
        Frame(timer);
        const std::string printed = testing::internal::GetCapturedStderr();
        ExpectAverages(printed, watch, {&timer});
        // All 30 frames have been read by now, the last one included, so each report collects its
        // own frame's results.
        EXPECT_EQ(watch.resultReads, 30 * kPassStageCount);
    }
}

TEST_F(PassTimerTest, InstancesShareTheCountAndKeepTheirOwnQueries) {
    QueryWatch watch;
    testing::internal::CaptureStderr();
    // Neither instance reaches 30 frames alone; the line appears only because both add to one
    // count.
    for (int i = 0; i < 15; ++i) {
        Frame(timer);
        Frame(other);
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    for (int k = 0; k < kPassStageCount; ++k) {
        EXPECT_NE(timer.Query(static_cast<PassStage>(k)), other.Query(static_cast<PassStage>(k)));
    }
    ExpectAverages(printed, watch, {&timer, &other});
}

TEST_F(PassTimerTest, StagesNotMarkedPrintZero) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i) {
        PassMark(timer, PassStage::kMain);
        canvas->Render([] {});
        // This mark ends the main stage, so both of these stages have measured something and are
        // left out of the zero check.
        PassMark(timer, PassStage::kDebris);
        PassReport(timer);
    }
    const std::vector<double> figures = PassFigures(testing::internal::GetCapturedStderr());
    ASSERT_EQ(figures.size(), static_cast<size_t>(kPassStageCount));
    for (PassStage stage : {PassStage::kStab, PassStage::kFields, PassStage::kHist, PassStage::kPre,
                            PassStage::kState, PassStage::kBlit}) {
        EXPECT_EQ(figures[static_cast<size_t>(stage)], 0.0) << kStageNames[static_cast<int>(stage)];
    }
}

TEST_F(PassTimerTest, AFrameLeavesNoQueryRunningAndTheGlStateAsFound) {
    // Starts at a value that is neither zero nor a query's name, so a call that wrote nothing
    // could not pass the checks.
    GLint running = -1;
    for (int i = 0; i < 3; ++i) {
        const hostkit::GlStateSnapshot before = hostkit::GlStateSnapshot::Capture();
        for (int k = 0; k < kPassStageCount; ++k) {
            PassMark(timer, static_cast<PassStage>(k));
        }
        glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
        EXPECT_EQ(static_cast<GLuint>(running), timer.Query(PassStage::kDebris));
        PassReport(timer);
        glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
        EXPECT_EQ(running, 0);
        EXPECT_EQ(hostkit::GlStateSnapshot::Capture().ChangesFrom(before),
                  std::vector<std::string>{});
    }
}

TEST_F(PassTimerTest, ReleaseEndsTheRunningStageAndDeletesTheQueries) {
    GlObjectCounter counter;
    PassMark(timer, PassStage::kStab);
    PassMark(timer, PassStage::kFields);
    // The first mark makes the queries for all the stages, although only two are marked here.
    EXPECT_EQ(counter.Created().queries, kPassStageCount);
    timer.Release();
    GLint running = -1;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(counter.Deleted().queries, kPassStageCount);
    EXPECT_EQ(timer.Query(PassStage::kStab), 0u);
    timer.Release();
    EXPECT_EQ(counter.Deleted().queries, kPassStageCount) << "safe twice";

    // Nothing of the released frame is waited for; the next frame makes the queries again.
    QueryWatch watch;
    PassReport(timer);
    EXPECT_EQ(watch.resultReads, 0);
    Frame(timer);
    // One full set from before the release and one from this frame.
    EXPECT_EQ(counter.Created().queries, 2 * kPassStageCount);
}

TEST_F(PassTimerTest, OffItMakesNoQueriesAndPrintsNothing) {
    ResetPassTimer(false);
    GlObjectCounter counter;
    testing::internal::CaptureStderr();
    // Twice the thirty frames after which a running timer would print.
    for (int i = 0; i < 60; ++i) {
        Frame(timer);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(counter.Created().queries, 0);
    GLint running = -1;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
    EXPECT_EQ(running, 0);
}

} // namespace
