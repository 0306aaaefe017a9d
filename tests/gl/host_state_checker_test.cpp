// The host kit's frame call: it hands the effect the state the FFGL interface promises,
// whatever the host did with GL before, and it names every kind of change a frame can leave
// behind.

#include "host/ffgl_abi.h"
#include "hostkit/gl_state.h"
#include "hostkit/host_frame.h"
#include "hostkit/host_framebuffer.h"
#include "tests/support/gl_fixture.h"

#include <functional>
#include <map>
#include <optional>

namespace {

// The target's sides differ, 48 by 20, so a swapped width and height would show.
class HostStateCheckerTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // The framebuffer needs a live GL context, which is why it sits in an optional and is
        // built only after the base set-up.
        target.emplace(48, 20);
    }
    void TearDown() override {
        // Leave nothing of a case to the next one.
        hostkit::EnterHostState(0, 1, 1);
        // The ClearColour case leaves an alpha of 0.5 behind; this puts back GL's initial zeros.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        // Deleted while the context still exists, so before the base teardown.
        target.reset();
        GlTest::TearDown();
    }

    std::optional<hostkit::HostFramebuffer> target;
};

TEST_F(HostStateCheckerTest, EntryStateIsWhatTheInterfacePromises) {
    // Leave the context as a careless host would.
    GlTexture flat;
    GlTexture volume;
    flat.Create();
    volume.Create();
    // Unit 3 stays active from here on, so the entry call has to reset the unit selection as well
    // as the bindings on a unit other than 0.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, flat.Get());
    // 2D and 3D are separate binding points of one unit, so both textures stay bound to unit 3
    // together.
    glBindTexture(GL_TEXTURE_3D, volume.Get());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Four different values, none of them the promised one, so a component left alone is caught by
    // name.
    glViewport(1, 2, 3, 4);

    hostkit::EnterHostState(target->Name(), 48, 20);
    const hostkit::GlStateSnapshot state = hostkit::GlStateSnapshot::Capture();
    // The table holds doubles, which represent every 32-bit integer exactly, so names and enums
    // can be compared with plain equality.
    const double host = target->Name();
    // The keys are the snapshot's own labels and must match them to the letter. The active unit is
    // an index from 0, not a GL_TEXTURE0 enum. Entries the set-up did not disturb, such as the
    // depth function, are expected at GL's initial values.
    const std::map<std::string, double> promised = {
        {"draw framebuffer", host},
        {"read framebuffer", host},
        {"viewport x", 0},
        {"viewport y", 0},
        {"viewport width", 48},
        {"viewport height", 20},
        {"program", 0},
        {"active texture unit", 0},
        {"vertex array", 0},
        {"array buffer", 0},
        {"pixel pack buffer", 0},
        {"pixel unpack buffer", 0},
        {"unpack alignment", 4},
        {"culling", 0},
        {"front face", GL_CCW},
        {"polygon mode", GL_FILL},
        {"blending", 0},
        {"blend equation (colour)", GL_FUNC_ADD},
        {"blend source (colour)", GL_ONE},
        {"blend destination (colour)", GL_ZERO},
        {"blend source (alpha)", GL_ONE},
        {"blend destination (alpha)", GL_ZERO},
        {"depth test", 0},
        {"depth function", GL_LESS},
        {"depth writes", 1},
        {"colour mask alpha", 1},
    };
    for (const auto& [what, value] : promised) {
        const auto* entry = state.Find(what);
        // Has to be an ASSERT, as the entry is dereferenced next; a label the snapshot does not
        // know then fails by name instead of crashing.
        ASSERT_NE(entry, nullptr) << what;
        EXPECT_EQ(entry->value, value) << what;
    }
    for (const char* what : {"2D texture", "3D texture"}) {
        // Unit 3 was given textures above; unit 0 is the one the effect finds active.
        for (int unit : {0, 3}) {
            const auto* entry = state.Find(what, unit);
            ASSERT_NE(entry, nullptr) << what << " on unit " << unit;
            EXPECT_EQ(entry->value, 0.0) << what << " on unit " << unit;
        }
    }
    flat.Release();
    volume.Release();
}

// One parameter of FrameChanges. The name becomes part of the test's name, so it must be unique
// and made of letters and digits.
struct ChangeCase {
    const char* name;
    std::function<void()> change; // what the frame call leaves behind
    // Only a beginning, because GL chooses object names: the text stops before any number that is
    // not known in advance.
    const char* named;            // how the check's one line about it begins
};

class FrameChanges : public HostStateCheckerTest,
                     public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FrameChanges, AreNamed) {
    const ChangeCase& c = GetParam();
    try {
        // The frame answers success, so an exception can come only from the comparison of the
        // state after the change.
        hostkit::RunHostFrame(target->Name(), 48, 20, [&] {
            c.change();
            return ffgl::kSuccess;
        });
        ADD_FAILURE() << "the change went unnoticed";
    } catch (const hostkit::GlStateError& error) {
        // Exactly one line: a single change must not be reported under two names. Being an ASSERT,
        // it also guards the index below.
        ASSERT_EQ(error.Changes().size(), 1u) << error.what();
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the line begins with the text.
        EXPECT_EQ(error.Changes()[0].rfind(c.named, 0), 0u) << error.Changes()[0];
    }
}

// A fresh name to bind: core GL binds only names it made. The cases leave their objects to
// the end of the test process.
GLuint FreshTexture() {
    GLuint name = 0;
    // This only reserves a name. The first bind decides the kind of texture, which is why one
    // helper serves both the cube-map and the rectangle case.
    glGenTextures(1, &name);
    return name;
}
GLuint FreshBuffer() {
    GLuint name = 0;
    glGenBuffers(1, &name);
    return name;
}

TEST_F(HostStateCheckerTest, AFrameThatChangesNothingPassesItsAnswerOn) {
    // A failing answer without any change must come back as it is, not turn into an exception.
    EXPECT_EQ(hostkit::RunHostFrame(target->Name(), 48, 20, [] { return ffgl::kFail; }),
              ffgl::kFail);
    EXPECT_EQ(hostkit::RunHostFrame(target->Name(), 48, 20,
                                    [] {
                                        glClear(GL_COLOR_BUFFER_BIT); // drawing is not a change
                                        return ffgl::kSuccess;
                                    }),
              ffgl::kSuccess);
}

TEST_F(HostStateCheckerTest, LighterChecksLetWhatTheyExcuseThrough) {
    // Core GL has no such switch, so the call raises an invalid-enum error and changes no state:
    // just what kStateOnly excuses.
    const auto error = [] {
        glEnable(GL_TEXTURE_2D);
        return ffgl::kSuccess;
    };
    EXPECT_NO_THROW(
        hostkit::RunHostFrame(target->Name(), 48, 20, error, hostkit::FrameCheck::kStateOnly));
    // An error left in the queue would be blamed on whichever later call asks next.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the provoked error is taken";
    // kStateOnly excuses GL errors alone; a switch left on still throws.
    EXPECT_THROW(hostkit::RunHostFrame(
                     target->Name(), 48, 20,
                     [] {
                         glEnable(GL_BLEND);
                         return ffgl::kSuccess;
                     },
                     hostkit::FrameCheck::kStateOnly),
                 hostkit::GlStateError);
    // The same change as above, now let through, so the level of checking makes the whole
    // difference. TearDown restores the state afterwards.
    EXPECT_NO_THROW(hostkit::RunHostFrame(
        target->Name(), 48, 20,
        [] {
            glEnable(GL_BLEND);
            return ffgl::kSuccess;
        },
        hostkit::FrameCheck::kNone));
}

// Each case may alter one tracked value only, since AreNamed accepts a single line. So Viewport
// keeps the height at 20, and BlendFunction repeats the entry values ONE, ZERO, ONE and alters
// just the alpha destination, to 0x303. Enums are reported in hex, switches and sizes in decimal.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameChanges,
    ::testing::Values(
        ChangeCase{"DrawFramebuffer", [] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); },
                   "draw framebuffer is 0, expected "},
        ChangeCase{"Viewport", [] { glViewport(0, 0, 24, 20); },
                   "viewport width is 24, expected 48"},
        ChangeCase{"ActiveUnit", [] { glActiveTexture(GL_TEXTURE2); },
                   "active texture unit is 2, expected 0"},
        ChangeCase{"TextureOnAHighUnit",
                   [] {
                       // The number of units depends on the driver, so the expected text stops
                       // before the unit. Units count from 0, which makes the last one units - 1.
                       GLint units = 0;
                       glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
                       glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(units - 1));
                       glBindTexture(GL_TEXTURE_CUBE_MAP, FreshTexture());
                       // Back to unit 0, or the active unit would be reported as a second change.
                       glActiveTexture(GL_TEXTURE0);
                   },
                   "cube-map texture on unit "},
        ChangeCase{"RectangleTexture", [] { glBindTexture(GL_TEXTURE_RECTANGLE, FreshTexture()); },
                   "rectangle texture on unit 0 is "},
        ChangeCase{"Sampler",
                   [] {
                       GLuint sampler = 0;
                       glGenSamplers(1, &sampler);
                       // Samplers are bound by plain unit index, without touching the active unit,
                       // so nothing has to be put back here.
                       glBindSampler(4, sampler);
                   },
                   "sampler on unit 4 is "},
        ChangeCase{"VertexArray",
                   [] {
                       GLuint array = 0;
                       glGenVertexArrays(1, &array);
                       // A new vertex array has no element buffer, just like array 0 at entry, so
                       // the array binding is the one difference.
                       glBindVertexArray(array);
                   },
                   "vertex array is "},
        ChangeCase{"PixelPackBuffer", [] { glBindBuffer(GL_PIXEL_PACK_BUFFER, FreshBuffer()); },
                   "pixel pack buffer is "},
        ChangeCase{"UnpackAlignment", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); },
                   "unpack alignment is 1, expected 4"},
        ChangeCase{"PackRowLength", [] { glPixelStorei(GL_PACK_ROW_LENGTH, 64); },
                   "pack row length is 64, expected 0"},
        ChangeCase{"Blending", [] { glEnable(GL_BLEND); }, "blending is 1, expected 0"},
        ChangeCase{"BlendFunction",
                   [] { glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); },
                   "blend destination (alpha) is 0x303, expected 0x0"},
        ChangeCase{"BlendEquation", [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX); },
                   "blend equation (alpha) is 0x8008, expected 0x8006"},
        ChangeCase{"Stencil", [] { glEnable(GL_STENCIL_TEST); }, "stencil test is 1, expected 0"},
        ChangeCase{"Scissor", [] { glEnable(GL_SCISSOR_TEST); }, "scissor test is 1, expected 0"},
        ChangeCase{"DepthFunction", [] { glDepthFunc(GL_ALWAYS); },
                   "depth function is 0x207, expected 0x201"},
        ChangeCase{"DepthWrites", [] { glDepthMask(GL_FALSE); }, "depth writes is 0, expected 1"},
        ChangeCase{"ColourMask", [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); },
                   "colour mask alpha is 0, expected 1"},
        ChangeCase{"ClearColour", [] { glClearColor(0.0f, 0.0f, 0.0f, 0.5f); },
                   "clear colour alpha is 0.5, expected 0"},
        ChangeCase{"PolygonMode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
                   "polygon mode is 0x1b01, expected 0x1b02"},
        ChangeCase{"FrontFace", [] { glFrontFace(GL_CW); }, "front face is 0x900, expected 0x901"},
        ChangeCase{"GlError", [] { glEnable(GL_TEXTURE_2D); }, // not a switch in core GL
                   "GL error 0x500 (invalid enum) left behind"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
