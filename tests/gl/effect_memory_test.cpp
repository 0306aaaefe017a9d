// Effect memory through whole frames of effects built for these tests only: history (echoes
// newest first, with their ages, captured at the effect's interval), the pre-pass (its size
// and format) and the state (its iterations, time step and resets). The bodies write what
// they read, so the bindings are read back from the pixels of a float host framebuffer.

#include "framework/fx_base.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_faults.h"
#include "tests/support/gl_object_counter.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<float, 4>;

// Four columns of the output, each a different reading: the red of echoes 0 to 3; the four
// echo ages; the state cell (count of passes, stateDt, last stateIter, beatClock); and the
// pre-pass cell's beatClock with the main pass's own, echoCount and the pre-pass's size.
const char* const kMemoryBody = R"(
// With "Poison" at 1, a value that is not a number wherever stateIter is 0: at the state's
// first pass of a frame, and in the pre-pass, which has no stateIter of its own; at 2, plus
// infinity there; at 3, minus infinity.
vec4 poisoned()
{
    float infinite = inversesqrt( float( stateIter ) );
    if ( Poison > 2.5 ) return vec4( -infinite );
    if ( Poison > 1.5 ) return vec4( infinite );
    return Poison > 0.5 ? vec4( infinite * float( stateIter ) ) : vec4( 0.0 );
}

vec4 fxPre( vec2 p ) { return vec4( p, beatClock, 1.0 ) + poisoned(); }

vec4 fxState( vec2 p )
{
    vec4 last = stateCell( p );
    return vec4( last.r + 1.0, stateDt, float( stateIter ), beatClock ) + poisoned();
}

void main()
{
    vec2 uv = i_uv / maxUV;
    if ( uv.x < 0.25 )
        fragColor = vec4( echoAt( 0, uv ).r, echoAt( 1, uv ).r, echoAt( 2, uv ).r, echoAt( 3, uv ).r );
    else if ( uv.x < 0.5 )
        fragColor = echoAge;
    else if ( uv.x < 0.75 )
        fragColor = stateCell( uv );
    else
        fragColor = vec4( preCell( uv ).b, beatClock, float( echoCount ), 1.0 / preTexel.x );
}
)";

struct MemorySettings {
    int historyCount = 0;
    float historyInterval = 0.1f;
    bool withDelay = true;
    bool pre = false;
    int preFixed[2] = {0, 0};
    bool state = false;
    int stateIterations = 1;
};

// An effect that switches on what the settings ask for, with a "Delay" of its own unless told
// otherwise and a "Poison" switch for its state body.
class MemoryEffect : public FXBase {
  public:
    explicit MemoryEffect(const MemorySettings& settings) {
        if (settings.withDelay) {
            AddRangeParam("Delay", 0.0f, 2.0f, 0.0f);
        }
        AddRangeParam("Poison", 0.0f, 3.0f, 0.0f);
        if (settings.historyCount > 0) {
            EnableHistory(settings.historyCount, 0.5f, settings.historyInterval);
        }
        if (settings.pre) {
            EnablePre(0.5f, 1036800.0, settings.preFixed[0], settings.preFixed[1]);
        }
        if (settings.state) {
            EnableState(1.0f, settings.stateIterations);
        }
        FinishConstruction(kMemoryBody, false, 0, 2);
    }
};

class EffectMemoryTest : public GlTest {
  protected:
    void Start(const MemorySettings& settings, int width = 64, int height = 36) {
        outputWidth = width;
        surface =
            std::make_unique<hostkit::HostSurface>(width, height, width, height, 0, 0, GL_RGBA32F);
        effect = std::make_unique<MemoryEffect>(settings);
        const ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(width),
                                      static_cast<uint32_t>(height)};
        ASSERT_TRUE(effect->InstantiateGL(viewport));
        Set("Inertia", 0.0f); // the body reads where it is
        Set("Render_Scale", 1.0f);
    }
    void TearDown() override {
        if (effect) {
            effect->DeinstantiateGL();
        }
        effect.reset();
        surface.reset();
        GlTest::TearDown();
    }
    void Set(const char* name, float value) { effect->FindParam(name)->SetValue(value); }
    // One frame at host time `at` of a grey picture at `level` (a multiple of 1/255).
    void FrameAt(double at, float level = 0.0f) {
        surface->SetPicture([level](int, int) { return Rgba{level, level, level, 1.0f}; });
        effect->SetHostTime(at);
        ASSERT_EQ(surface->Run([&] { return effect->ProcessFrame(*surface->FrameRecord()); }),
                  ffgl::kSuccess);
    }
    // The output in the middle of column 0..3, in the first row.
    Rgba Column(int column) const {
        const std::vector<float> out = surface->ReadOutputFloats();
        const size_t x = static_cast<size_t>(outputWidth) * static_cast<size_t>(2 * column + 1) / 8;
        return {out[x * 4], out[x * 4 + 1], out[x * 4 + 2], out[x * 4 + 3]};
    }

    int outputWidth = 0;
    std::unique_ptr<hostkit::HostSurface> surface;
    std::unique_ptr<MemoryEffect> effect;
};

constexpr float kLevelStep = 5.0f / 255.0f;

// Echoes newest first: with a capture every frame, after the levels 0..5 the echoes hold 5,
// 4, 3, 2 (count 4) or 5, 4, 4, 4 (count 2: beyond it, the oldest again), aged 0, 0.1, ...
TEST_F(EffectMemoryTest, EchoesComeNewestFirstWithTheirAges) {
    struct Case {
        int count;
        std::array<int, 4> levels;
        Rgba ages;
    };
    for (const Case& c : {Case{4, {5, 4, 3, 2}, {0.0f, 0.1f, 0.2f, 0.3f}},
                          Case{2, {5, 4, 4, 4}, {0.0f, 0.1f, 0.1f, 0.1f}}}) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        MemorySettings settings;
        settings.historyCount = c.count;
        Start(settings);
        Set("Delay", 0.05f);
        for (int frame = 0; frame <= 5; ++frame) {
            FrameAt(1.0 + 0.1 * frame, kLevelStep * static_cast<float>(frame));
        }
        const Rgba echoes = Column(0);
        const Rgba ages = Column(1);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(echoes[i], kLevelStep * static_cast<float>(c.levels[i]), 0.5f / 255) << i;
            EXPECT_NEAR(ages[i], c.ages[i], 1e-4f) << i;
        }
        EXPECT_EQ(Column(3)[2], static_cast<float>(c.count)) << "echoCount";
        EXPECT_EQ(effect->History().size, (TargetSize{32, 18})) << "half the viewport";

        // Time going back fills every slot with the frame of now, aged 0.
        FrameAt(0.5, kLevelStep * 9.0f);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(Column(0)[i], kLevelStep * 9.0f, 0.5f / 255) << i;
            EXPECT_EQ(Column(1)[i], 0.0f) << i;
        }
        TearDown();
        GlTest::SetUp();
    }
}

// When captures happen: at the first frame, then once "Delay" (at least 0.02 s; the effect's
// interval without the parameter) has passed, and again at once after time went back or
// stalled for more than 1.5 s. Returned: the frames that captured.
TEST_F(EffectMemoryTest, CapturesFollowTheDelayAndResetOnJumps) {
    struct Case {
        const char* name;
        bool withDelay;
        float delay;
        std::vector<double> times;
        std::vector<int> captures;
    };
    auto steps = [](int frames, double dt) {
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            times.push_back(10.0 + dt * i);
        }
        return times;
    };
    const Case cases[] = {
        {"Delay 0.25 at 60 fps", true, 0.25f, steps(40, 1.0 / 60), {0, 15, 30}},
        {"Delay 0 acts as 0.02", true, 0.0f, steps(7, 1.0 / 60), {0, 2, 4, 6}},
        {"no Delay: the interval", false, 0.0f, steps(8, 0.03), {0, 4}},
        {"time stands still", true, 0.1f, {10.0, 10.0, 10.0, 10.0}, {0}},
        {"time goes back", true, 0.5f, {10.0, 10.1, 9.0, 9.1}, {0, 2}},
        {"a gap over 1.5 s", true, 0.5f, {10.0, 10.1, 11.7, 11.8}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettings settings;
        settings.historyCount = 3;
        settings.historyInterval = 0.1f;
        settings.withDelay = c.withDelay;
        Start(settings);
        if (c.withDelay) {
            Set("Delay", c.delay);
        }
        std::vector<int> captured;
        for (size_t frame = 0; frame < c.times.size(); ++frame) {
            FrameAt(c.times[frame]);
            if (effect->History().lastCapture == c.times[frame] &&
                (captured.empty() ||
                 c.times[frame] != c.times[static_cast<size_t>(captured.back())])) {
                captured.push_back(static_cast<int>(frame));
            }
        }
        // A capture every 15 or 16 frames at 60 fps: the time adds up in steps of 1/60.
        if (std::string(c.name) == "Delay 0.25 at 60 fps") {
            ASSERT_EQ(captured.size(), 3u);
            EXPECT_TRUE(captured[1] == 15 || captured[1] == 16) << captured[1];
            EXPECT_TRUE(captured[2] - captured[1] == 15 || captured[2] - captured[1] == 16);
        } else {
            EXPECT_EQ(captured, c.captures);
        }
        TearDown();
        GlTest::SetUp();
    }
}

// The state runs its passes in order, each reading the last: three iterations a frame count
// three passes, the last with stateIter 2; its time step follows the host, held to
// 1/240 .. 1/15 s, and a pause of more than a second starts it over from zero at 1/60.
TEST_F(EffectMemoryTest, StateIteratesStepsAndResets) {
    MemorySettings settings;
    settings.state = true;
    settings.stateIterations = 3;
    Start(settings);
    struct Step {
        double at;
        float passes, dt;
    };
    const Step steps[] = {{5.0, 3, 1.0f / 60}, {5.001, 6, 1.0f / 240}, {5.5, 9, 1.0f / 15},
                          {5.52, 12, 0.02f},   {7.6, 3, 1.0f / 60},    {7.0, 3, 1.0f / 60}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        FrameAt(step.at);
        const Rgba cell = Column(2);
        EXPECT_EQ(cell[0], step.passes);
        EXPECT_NEAR(cell[1], step.dt, step.dt / 1024) << "a half float's precision";
        EXPECT_EQ(cell[2], 2.0f) << "the last pass's stateIter";
        EXPECT_FLOAT_EQ(effect->State().dt, step.dt);
    }
    EXPECT_EQ(effect->State().size, (TargetSize{64, 36}));
}

// A pre-pass or state pass that returns something other than a number leaves 0 behind: not
// a NaN that a clamp may keep (in the state, for ever), nor the bound another clamp makes of
// it. An infinity is clamped to the bound it runs past (in half floats, 64992 is the nearest
// to 65000).
TEST_F(EffectMemoryTest, NonNumbersBecomeZeroAndInfinitiesTheBound) {
    struct Case {
        const char* name;
        float poison;
        float pre, state;
    };
    const Case cases[] = {{"not a number", 1.0f, 0.0f, 0.0f},
                          {"plus infinity", 2.0f, 65000.0f, 65000.0f},
                          {"minus infinity", 3.0f, -65000.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettings settings;
        settings.state = true;
        settings.pre = true;
        Start(settings, 16, 8);
        Set("Poison", c.poison);
        for (int frame = 0; frame < 3; ++frame) {
            FrameAt(1.0 + frame / 60.0);
        }
        const RenderTarget& state = effect->State().statePair.Current();
        const RenderTarget& pre = effect->Pre().target;
        for (float value : ReadTextureFloats(state.Texture(), state.Width(), state.Height())) {
            ASSERT_NEAR(value, c.state, 8.0f) << "state";
        }
        for (float value : ReadTextureFloats(pre.Texture(), pre.Width(), pre.Height())) {
            ASSERT_NEAR(value, c.pre, 8.0f) << "pre-pass";
        }
        TearDown();
        GlTest::SetUp();
    }
}

// The pre-pass follows the render size (keeping 720 rows) or its fixed size, in 16- or
// 32-bit floats; the main pass reads it, and every pass of a frame sees one beatClock.
TEST_F(EffectMemoryTest, PrePassSizeFormatAndOneBeatClock) {
    struct Case {
        const char* name;
        int width, height;
        float renderScale; // option index
        int fixed[2];
        TargetSize size;
        GLenum format;
    };
    const Case cases[] = {
        {"1080p keeps 720 rows", 1920, 1080, 1.0f, {0, 0}, {1280, 720}, GL_RGBA16F},
        {"at 50% the render size is small", 1920, 1080, 3.0f, {0, 0}, {960, 540}, GL_RGBA16F},
        {"fixed", 320, 180, 1.0f, {64, 36}, {64, 36}, GL_RGBA32F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettings settings;
        settings.pre = true;
        settings.state = true;
        settings.preFixed[0] = c.fixed[0];
        settings.preFixed[1] = c.fixed[1];
        Start(settings, c.width, c.height);
        Set("Render_Scale", c.renderScale);
        effect->SetBeatInfo(120.0f, 0.9f);
        FrameAt(1.0);
        effect->SetBeatInfo(120.0f, 0.05f); // a new bar
        FrameAt(1.0 + 1.0 / 60);
        EXPECT_EQ(effect->Pre().size, c.size);
        EXPECT_EQ(effect->Pre().target.Format(), c.format);
        if (c.renderScale == 1.0f) { // scaled, the main pass would pass through 8 bits
            // The pre-pass and the state hold half floats, unless fixed: 2^-10 of the value.
            const Rgba reading = Column(3);
            EXPECT_FLOAT_EQ(reading[1], 1.05f) << "the main pass's beatClock";
            EXPECT_NEAR(reading[0], reading[1], c.format == GL_RGBA32F ? 0.0f : 1.05f / 1024)
                << "the pre-pass's";
            EXPECT_NEAR(Column(2)[3], reading[1], 1.05f / 1024) << "the state pass's";
            EXPECT_EQ(reading[3], static_cast<float>(c.size[0])) << "preTexel";
        }
        TearDown();
        GlTest::SetUp();
    }
}

// Targets that cannot be made skip their stage for the frame (the frame still succeeds and
// binds nothing of it) and are made on the next. A smaller host viewport makes the history,
// pre-pass and state anew while the field grid stays.
TEST_F(EffectMemoryTest, FailedTargetsSkipTheirStageAndComeBack) {
    MemorySettings settings;
    settings.historyCount = 2;
    settings.state = true;
    settings.pre = true;
    Start(settings);
    FrameAt(1.0);
    auto frameInViewport = [&](double at, int width, int height) {
        surface->EnterFrameState();
        glViewport(0, 0, width, height);
        effect->SetHostTime(at);
        EXPECT_EQ(effect->ProcessFrame(*surface->FrameRecord()), ffgl::kSuccess);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    {
        GlFaults faults;
        faults.FailFramebufferCheck(1); // the first history target
        frameInViewport(1.1, 32, 18);
    }
    EXPECT_EQ(effect->History().size, (TargetSize{0, 0}));
    EXPECT_EQ(effect->History().lastCapture, 1.0) << "no capture without targets";
    EXPECT_EQ(effect->State().size, (TargetSize{32, 18}));
    frameInViewport(1.2, 32, 18);
    EXPECT_EQ(effect->History().size, (TargetSize{16, 9}));
    EXPECT_EQ(effect->History().lastCapture, 1.2);
    // New targets are all filled, though the time alone would not reset.
    EXPECT_EQ(effect->History().times[0], 1.2);
    EXPECT_EQ(effect->History().times[1], 1.2);
    EXPECT_EQ(effect->History().writeIndex, 0);

    {
        GlFaults faults;
        faults.FailFramebufferCheck(5); // history 1 and 2, the pre-pass, state 1, state 2
        frameInViewport(1.3, 48, 27);
    }
    EXPECT_EQ(effect->Pre().size, (TargetSize{48, 27}));
    EXPECT_EQ(effect->State().size, (TargetSize{0, 0}));
    EXPECT_FALSE(effect->State().statePair[0].Exists()) << "no half pair is kept";
    frameInViewport(1.4, 48, 27);
    ASSERT_EQ(effect->State().size, (TargetSize{48, 27}));
    const RenderTarget& made = effect->State().statePair.Current();
    EXPECT_EQ(ReadTextureFloats(made.Texture(), 48, 27)[0], 1.0f)
        << "cleared when made, then one pass";
}

// A fixed pre-pass size beyond what the GL can hold fails cleanly: no pre-pass, no preTex in
// the main pass, and the frame goes on.
TEST_F(EffectMemoryTest, APrePassTooLargeForTheGlIsSkipped) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    MemorySettings settings;
    settings.pre = true;
    settings.preFixed[0] = largest + 1;
    settings.preFixed[1] = 8;
    Start(settings);
    FrameAt(1.0);
    FrameAt(1.1);
    EXPECT_EQ(effect->Pre().size, (TargetSize{0, 0}));
    EXPECT_FALSE(effect->Pre().target.Exists());
}

// Everything on: release frees what the frames made, and steady frames make nothing.
MemorySettings EverythingOn() {
    MemorySettings settings;
    settings.historyCount = 4;
    settings.pre = true;
    settings.state = true;
    settings.stateIterations = 2;
    return settings;
}

TEST_F(EffectMemoryTest, ReleaseFreesEverything) {
    // The first instantiation in a process loads the GL entry points, the counter's with them.
    Start(EverythingOn());
    effect->DeinstantiateGL();
    surface.reset();
    GlObjectCounter counter;
    Start(EverythingOn());
    for (int frame = 0; frame < 3; ++frame) {
        FrameAt(1.0 + 0.1 * frame);
    }
    effect->DeinstantiateGL();
    effect.reset();
    surface.reset(); // the host's side, made after the counter too
    EXPECT_GT(counter.Created().framebuffers, 20) << "history, pre-pass and state included";
    EXPECT_EQ(counter.Created().Describe(), counter.Deleted().Describe());
}

TEST_F(EffectMemoryTest, SteadyFramesMakeNothing) {
    Start(EverythingOn());
    for (int frame = 0; frame < 3; ++frame) {
        FrameAt(1.0 + 0.1 * frame);
    }
    GlObjectCounter counter;
    for (int frame = 3; frame < 8; ++frame) {
        FrameAt(1.0 + 0.1 * frame);
    }
    EXPECT_EQ(counter.Created().NonSyncTotal(), 0) << counter.Created().Describe();
    EXPECT_EQ(counter.Deleted().NonSyncTotal(), 0) << counter.Deleted().Describe();
}

} // namespace
