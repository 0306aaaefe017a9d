// Instantiation and release with a real context: shared programs, failures that leave
// nothing behind, and the stop at the first program that fails.

#include "effect/velm_vantile.h"
#include "host/shader_program.h"
#include "tests/support/gl_object_counter.h"
#include "tests/support/gl_test.h"

#include <gtest/gtest.h>

namespace {

class InspectableVelm : public Velm_Vantile {
  public:
    GLuint Main() const { return mainShader.GetGLID(); }
    GLuint Mask() const { return fieldGrid.mask.maskProgram.GetGLID(); }
    GLuint Motion() const { return fieldGrid.motion.motionProgram.GetGLID(); }
    GLuint Smoother() const { return fieldGrid.mask.smootherProgram.GetGLID(); }
};

// An effect whose body or switches can be broken on purpose.
class ProbeEffect : public FXBase {
  public:
    ProbeEffect(const std::string& body, bool withState) {
        if (withState) {
            EnableState(1.0f, 1);
        }
        FinishConstruction(body, false, 0, 2);
    }
    FFResult RenderFrame(const ffgl::ProcessOpenGLStruct&) override { return ffgl::kFail; }
    bool MainLinked() const { return mainShader.IsLinked(); }
    bool QuadMade() const { return quad.IsCreated(); }
    GLuint Mask() const { return fieldGrid.mask.maskProgram.GetGLID(); }
    GLuint Blur() const { return fieldGrid.mask.maskBlurProgram.GetGLID(); }
    GLuint Motion() const { return fieldGrid.motion.motionProgram.GetGLID(); }
    GLuint State() const { return state.stateProgram.GetGLID(); }
    GLuint Physics() const { return fieldGrid.physics.physicsProgram.GetGLID(); }
    GLuint Smoother() const { return fieldGrid.mask.smootherProgram.GetGLID(); }
    GLuint Inertia() const { return fieldGrid.ride.inertiaProgram.GetGLID(); }
};

using InstantiationTest = GlTest;

TEST_F(InstantiationTest, InstancesInOneContextShareEveryProgram) {
    const size_t before = SharedProgramCount();
    InspectableVelm first;
    InspectableVelm second;
    ASSERT_TRUE(first.InstantiateGL({0, 0, 64, 36}));
    const size_t afterFirst = SharedProgramCount();
    ASSERT_TRUE(second.InstantiateGL({0, 0, 64, 36}));
    EXPECT_EQ(SharedProgramCount(), afterFirst) << "the second instance links nothing";
    EXPECT_EQ(first.Main(), second.Main());
    EXPECT_EQ(first.Mask(), second.Mask());
    EXPECT_EQ(first.Smoother(), second.Smoother());
    EXPECT_NE(first.Motion(), 0u);

    const GLuint main = first.Main();
    first.DeinstantiateGL();
    EXPECT_TRUE(glIsProgram(main));
    second.DeinstantiateGL();
    EXPECT_FALSE(glIsProgram(main));
    EXPECT_EQ(SharedProgramCount(), before);
}

TEST_F(InstantiationTest, BrokenBodyFailsCleanlyWithTheMessage) {
    const size_t programsBefore = SharedProgramCount();
    GlObjectCounter counter;
    ProbeEffect effect("void main() { this is not glsl }", false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(effect.InstantiateGL({0, 0, 64, 36}));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Fragment Shader error: ", 0), 0u) << printed;
    EXPECT_FALSE(effect.MainLinked());
    EXPECT_FALSE(effect.QuadMade());
    EXPECT_EQ(effect.Mask(), 0u) << "InitGpu is not reached";
    EXPECT_EQ(SharedProgramCount(), programsBefore);
    EXPECT_EQ(counter.Created().Describe(), counter.Deleted().Describe());
}

TEST_F(InstantiationTest, InitGpuFailsWhenAProgramItNeedsFails) {
    // With the state memory on, the body must define fxState; this one doesn't, so the
    // state program fails. The others of the batch compile all the same.
    const size_t programsBefore = SharedProgramCount();
    ProbeEffect effect("void main() { fragColor = vec4(1.0); }", true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(effect.InstantiateGL({0, 0, 64, 36}));
    testing::internal::GetCapturedStdout();
    // The failed instantiation has released everything again.
    EXPECT_EQ(effect.Mask(), 0u);
    EXPECT_EQ(effect.State(), 0u);
    EXPECT_EQ(effect.Smoother(), 0u);
    EXPECT_EQ(SharedProgramCount(), programsBefore);

    // Run InitGpu by hand to see what it left.
    ProbeEffect manual("void main() { fragColor = vec4(1.0); }", true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(manual.InitGpu(), ffgl::kFail);
    const std::string reported = testing::internal::GetCapturedStdout();
    EXPECT_NE(reported.find("Fragment Shader error: "), std::string::npos) << reported;
    EXPECT_EQ(manual.State(), 0u);
    for (GLuint program : {manual.Mask(), manual.Blur(), manual.Motion(), manual.Physics(),
                           manual.Smoother(), manual.Inertia()}) {
        EXPECT_NE(program, 0u);
    }
    manual.ReleaseGpu();
    EXPECT_EQ(manual.Mask(), 0u);
    manual.ReleaseGpu();
    EXPECT_EQ(SharedProgramCount(), programsBefore);
}

// The inertia ride's programs exist only for effects whose body leaves body motion to the
// framework; every other program of the table is compiled either way.
TEST_F(InstantiationTest, InertiaProgramFollowsTheBody) {
    struct Case {
        const char* body;
        bool inertiaProgram;
    };
    const Case cases[] = {
        {"void main() { fragColor = vec4(Inertia); }", true},
        {"void main() { fragColor = vec4(inertiaD(vec2(0.5)), 0.0, 1.0); }", false},
        {"void main() { fragColor = vec4(bodyVel(vec2(0.5)), 0.0, 1.0); }", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ProbeEffect effect(c.body, false);
        ASSERT_TRUE(effect.InstantiateGL({0, 0, 64, 36}));
        EXPECT_NE(effect.Physics(), 0u);
        EXPECT_NE(effect.Smoother(), 0u);
        EXPECT_EQ(effect.Inertia() != 0u, c.inertiaProgram);
        effect.DeinstantiateGL();
    }
}

// A uniform name that differs from its declaration sets nothing, silently. Every name the
// frame sends is declared, and those the label shader reads are live in the linked program.
TEST_F(InstantiationTest, MainProgramHasEveryUniformItIsSent) {
    InspectableVelm effect;
    ASSERT_TRUE(effect.InstantiateGL({0, 0, 64, 36}));
    const std::string text = effect.MainFragmentText();
    for (const char* name :
         {"time", "deltaTime", "frame", "resolution", "bpm", "phase", "inputTexture", "maxUV",
          "fieldTexel", "maskField", "motionField", "physField", "beatClock", "inertiaField",
          "blobBox", "blobInfo", "blobCount", "blobReach"}) {
        const std::string declared = std::string(" ") + name;
        EXPECT_TRUE(text.find(declared + ";") != std::string::npos ||
                    text.find(declared + "[") != std::string::npos)
            << name << " is not declared";
    }
    const GLuint program = effect.Main();
    for (const char* name :
         {"resolution", "inputTexture", "maxUV", "fieldTexel", "maskField", "physField",
          "inertiaField", "blobBox", "blobInfo", "blobCount", "blobReach", "Labels", "Curves",
          "Smear", "Volume_3D", "Mix", "Inertia", "Studio_3D"}) {
        EXPECT_GE(glGetUniformLocation(program, name), 0) << name;
    }
    effect.DeinstantiateGL();
}

} // namespace
