/*
 * Checks what an effect looks like once its constructor has run: which parameters exist and in
 * what order, which switches are on, what shader text results and which pass programs are wanted.
 * Small subclasses of FXBase set up parameters and switches and then call FinishConstruction,
 * which derives the rest from them, from the body text and from its arguments. The tests read the
 * resulting members directly and draw nothing. Velm_Vantile is put through the same kind of check
 * as a complete effect.
 */
#include "effect/velm_vantile.h"
#include "framework/fx_base.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// A minimal effect for exercising FinishConstruction's rules.
class ProbeEffect : public FXBase {
  public:
    // The effect's own parameters go in first, because FinishConstruction looks among them for
    // Motion_Sens and appends the shared ones after them.
    ProbeEffect(const std::vector<std::string>& ownParams, const std::string& body,
                bool withStudio3D, int defaultMaterial, int scopeKind) {
        for (const std::string& name : ownParams) {
            AddRangeParam(name, 0.0f, 1.0f, 0.5f);
        }
        FinishConstruction(body, withStudio3D, defaultMaterial, scopeKind);
    }
    // Overridden just to make the class usable; none of the tests here renders a frame.
    FFResult RenderFrame(const ffgl::ProcessOpenGLStruct&) override { return ffgl::kFail; }

    // Lists names by parameter index, so comparing the result checks the order too. The order
    // matters because FFGL hosts address parameters by index.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < GetNumParams(); ++i) {
            names.push_back(GetParam(i)->GetName());
        }
        return names;
    }
};

// Contains neither "inertia" nor "bodyVel", so an effect built on it gets the generic inertia.
const char* const kPlainBody = "void main() { fragColor = vec4(0.0); }";

// An effect that switches on its memory with the settings given.
class MemorySettingsEffect : public FXBase {
  public:
    // The tests fill this by position, so the order of the fields must match the order of the
    // values in their braces.
    struct Settings {
        int historyCount;
        float historyScale, historyInterval;
        float stateScale;
        int stateIterations;
        float preScale;
        double preBudget;
        int fixedWidth, fixedHeight;
    };
    explicit MemorySettingsEffect(const Settings& s) {
        // The values go in unfiltered; the limits under test are applied inside the three Enable
        // calls.
        EnableHistory(s.historyCount, s.historyScale, s.historyInterval);
        EnableState(s.stateScale, s.stateIterations);
        EnablePre(s.preScale, s.preBudget, s.fixedWidth, s.fixedHeight);
        FinishConstruction(kPlainBody, false, 0, 0);
    }
    FFResult RenderFrame(const ffgl::ProcessOpenGLStruct&) override { return ffgl::kFail; }
};

// What cannot work is refused (the default stays) or held to what can: no count above four,
// no scale, interval or budget that is not a positive number, no fewer than one iteration,
// and a fixed pre-pass size only when both sides are positive.
TEST(EnableMemory, RefusesWhatCannotWork) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // All values are usable and differ from the defaults seen below, so a setting that was dropped
    // would be noticed.
    const MemorySettingsEffect good({2, 0.25f, 0.5f, 0.75f, 3, 0.4f, 5e5, 64, 36});
    EXPECT_EQ(good.historyCount, 2);
    EXPECT_EQ(good.historyScale, 0.25f);
    EXPECT_EQ(good.historyInterval, 0.5f);
    EXPECT_EQ(good.stateScale, 0.75f);
    EXPECT_EQ(good.stateIterations, 3);
    EXPECT_EQ(good.preScale, 0.4f);
    EXPECT_EQ(good.prePixelBudget, 5e5);
    EXPECT_EQ(good.preFixedSize[0], 64);
    EXPECT_EQ(good.preFixedSize[1], 36);

    // Each setting is unusable in its own way: the count 9 is held to 4 and 0 iterations become 1,
    // while the NaN, negative, zero and infinite values leave the defaults in place. The size 64
    // by 0 is refused as a pair, so the valid 64 is dropped too.
    const MemorySettingsEffect bad({9, nan, -1.0f, 0.0f, 0, inf, nan, 64, 0});
    EXPECT_EQ(bad.historyCount, 4);
    EXPECT_EQ(bad.historyScale, 0.5f);
    EXPECT_EQ(bad.historyInterval, 0.1f);
    EXPECT_EQ(bad.stateScale, 1.0f);
    EXPECT_EQ(bad.stateIterations, 1);
    EXPECT_EQ(bad.preScale, 0.5f);
    EXPECT_EQ(bad.prePixelBudget, 1036800.0);
    EXPECT_EQ(bad.preFixedSize[0], 0);
    EXPECT_EQ(bad.preFixedSize[1], 0);

    // Covers the negative side: the count goes to 0, which is off, while iterations stop at 1 and
    // a negative budget keeps its default. This time the width is the bad half of the fixed size.
    const MemorySettingsEffect none({-3, 0.5f, 0.1f, 1.0f, -7, 0.5f, -1.0, -64, 36});
    EXPECT_EQ(none.historyCount, 0) << "a negative count is off";
    EXPECT_EQ(none.stateIterations, 1);
    EXPECT_EQ(none.prePixelBudget, 1036800.0);
    EXPECT_EQ(none.preFixedSize[0], 0);
}

// With no Motion_Sens of its own the effect gets four motion parameters right after its own, then
// the ten shared ones, and both the reveal and the motion field go on.
TEST(FinishConstruction, WithoutMotionSensAddsMotionParameters) {
    ProbeEffect effect({"Amount"}, kPlainBody, false, 0, 0);
    const std::vector<std::string> expected = {
        "Amount",  "Motion_Mode", "Motion",      "Motion_Sens", "Motion_Decay",
        "Debris",  "Collide",     "Ground",      "Material",    "Edge_Smooth",
        "Inertia", "Scope",       "Mask_Source", "Luma_Key",    "Render_Scale"};
    EXPECT_EQ(effect.Names(), expected);
    EXPECT_TRUE(effect.revealEnabled);
    EXPECT_TRUE(effect.motionFieldEnabled);
    const ffglqs::Param* decay = effect.FindParam("Motion_Decay");
    EXPECT_FLOAT_EQ(decay->GetRangeMax(), 0.99f);
    EXPECT_FLOAT_EQ(decay->GetDefault(), 0.92f);
    EXPECT_EQ(effect.FindParam("Motion_Mode")->GetElementCount(), 2u);
}

// The name must match in full and in case. A lookalike leaves the motion parameters to be added,
// whereas an exact match suppresses them and turns off both the reveal and the motion field.
TEST(FinishConstruction, OnlyAnExactMotionSensCounts) {
    for (const char* lookalike : {"Motion_Sensitivity", "motion_sens", "Motion_sens"}) {
        SCOPED_TRACE(lookalike);
        ProbeEffect effect({lookalike}, kPlainBody, false, 0, 0);
        EXPECT_TRUE(effect.revealEnabled);
        EXPECT_NE(effect.FindParam("Motion_Mode"), nullptr);
    }
    ProbeEffect own({"Motion_Sens"}, kPlainBody, false, 0, 0);
    EXPECT_FALSE(own.revealEnabled);
    EXPECT_FALSE(own.motionFieldEnabled);
    EXPECT_EQ(own.FindParam("Motion_Mode"), nullptr);
    EXPECT_EQ(own.FindParam("Motion"), nullptr);
}

// The body is searched as plain text, not parsed: a lower-case "inertia" in a comment or inside a
// longer word, or "bodyVel", is enough to turn the generic inertia off. The search is
// case-sensitive, so "Inertia" does not count.
TEST(FinishConstruction, GenericInertiaFromTheBodyText) {
    struct Case {
        const char* name;
        const char* body;
        bool generic;
    };
    const Case cases[] = {
        {"plain body", kPlainBody, true},
        {"bodyVel call", "void main() { vec2 v = bodyVel(i_uv); }", false},
        {"inertia in a comment", "// no inertia here\nvoid main() {}", false},
        {"inertia inside a word", "void main() { float noninertial = 1.0; }", false},
        {"capital Inertia only", "void main() { float k = Inertia; }", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeEffect effect({}, c.body, false, 0, 0);
        EXPECT_EQ(effect.genericInertia, c.generic);
    }
}

// The material is held to 0..9, so -3 becomes 0 and 12 becomes 9. Scope kind 1 sets the defaults
// of Scope and Mask_Source both to 1, kind 2 sets both to 0, and kind 0 sets them to 1 and 0; the
// unknown kind 7 behaves like 0.
TEST(FinishConstruction, MaterialAndScopeDefaults) {
    struct Case {
        int material;
        int scopeKind;
        int expectedMaterial;
        float scopeDefault;
        float maskSourceDefault;
    };
    const Case cases[] = {
        {-3, 1, 0, 1.0f, 1.0f},
        {12, 2, 9, 0.0f, 0.0f},
        {4, 0, 4, 1.0f, 0.0f},
        {0, 7, 0, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "material " << c.material << ", scope kind " << c.scopeKind);
        ProbeEffect effect({}, kPlainBody, false, c.material, c.scopeKind);
        EXPECT_EQ(effect.defaultDebrisMaterial, c.expectedMaterial);
        EXPECT_EQ(effect.FindParam("Scope")->GetDefault(), c.scopeDefault);
        EXPECT_EQ(effect.FindParam("Mask_Source")->GetDefault(), c.maskSourceDefault);
    }
}

TEST(FinishConstruction, Studio3DPlacementAndDisplayNames) {
    // Declaring Motion_Sens keeps the motion parameters out, so index 1 is the first shared
    // parameter: Debris normally, or Studio_3D when it is asked for.
    ProbeEffect without({"Motion_Sens"}, kPlainBody, false, 0, 2);
    EXPECT_EQ(without.Names()[1], "Debris");
    ProbeEffect with({"Motion_Sens"}, kPlainBody, true, 0, 2);
    EXPECT_EQ(with.Names()[1], "Studio_3D");
    EXPECT_EQ(with.FindParam("Studio_3D")->GetDisplayName(), "Studio 3D");
    EXPECT_EQ(with.FindParam("Luma_Key")->GetDisplayName(), "Luma Key");
    // Underscores become spaces in the display name of the effect's own parameter as well, while
    // lookup still uses the name with underscores.
    EXPECT_EQ(with.FindParam("Motion_Sens")->GetDisplayName(), "Motion Sens");
}

// Without EnablePre or EnableState the two sources are empty strings. The reveal is on because
// this probe has no Motion_Sens, and the main shader text carries that switch as a define.
TEST(FinishConstruction, PreAndStateSourcesOnlyWhenSwitchedOn) {
    ProbeEffect effect({}, kPlainBody, false, 0, 0);
    EXPECT_TRUE(effect.PreSource().empty());
    EXPECT_TRUE(effect.StateSource().empty());
    EXPECT_NE(effect.MainFragmentText().find("#define FX_MOTION_REVEAL 1"), std::string::npos);
}

TEST(VelmVantile, SwitchesAndParameterUniforms) {
    Velm_Vantile effect;
    // The motion field is on without the reveal here, whereas in the probe effects above the two
    // go on or off together.
    EXPECT_TRUE(effect.motionFieldEnabled);
    EXPECT_FALSE(effect.revealEnabled);
    EXPECT_TRUE(effect.genericInertia);
    EXPECT_FALSE(effect.stateEnabled);
    EXPECT_FALSE(effect.preEnabled);
    EXPECT_EQ(effect.historyCount, 0);
    EXPECT_FALSE(effect.brandEnabled);
    EXPECT_EQ(effect.defaultDebrisMaterial, 0);
    EXPECT_EQ(effect.GetMinInputs(), 1u);
    EXPECT_EQ(effect.GetMaxInputs(), 1u);

    const std::string text = effect.MainFragmentText();
    // The literals join into one string, so the four defines must appear in this order with
    // nothing between them.
    EXPECT_NE(text.find("#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n"
                        "#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n"),
              std::string::npos);
    // Searching backwards from position 0 tests whether the text starts with the version line,
    // which GLSL requires ahead of any other code.
    EXPECT_EQ(text.rfind("#version 410 core\n", 0), 0u);
    // Each parameter reaches the shader as a float uniform of the same name, so renaming a
    // parameter also renames what the body has to use.
    for (size_t i = 0; i < effect.GetNumParams(); ++i) {
        const std::string declaration = "uniform float " + effect.GetParam(i)->GetName() + ";\n";
        EXPECT_NE(text.find(declaration), std::string::npos) << declaration;
    }
    // The fallback -1 differs from the default 0.3, so the first check proves the parameter was
    // found and the second that an unknown name returns the fallback.
    EXPECT_FLOAT_EQ(effect.GetParamValue("Threshold", -1.0f), 0.3f);
    EXPECT_FLOAT_EQ(effect.GetParamValue("No_Such", -1.0f), -1.0f);
}

} // namespace

// The pass programs in the order InitGpu compiles them, each with the switch that brings it
// in: an effect with every switch on, and one with none (its own motion sensing, which
// turns off the motion field and the reveal, and a body that rides by itself).
class ProgramOrderEffect : public FXBase {
  public:
    explicit ProgramOrderEffect(bool everything) {
        if (everything) {
            // The presence field is switched on by setting its member, the other memories through
            // their Enable calls. The motion field, reveal and generic inertia need no call: they
            // follow from the absent Motion_Sens and the plain body.
            presenceFieldEnabled = true;
            EnableState(0.5f, 1);
            EnablePre(0.5f, 1e6);
            EnableHistory(2, 0.5f, 0.1f);
            FinishConstruction(kPlainBody, false, 0, 0);
        } else {
            AddRangeParam("Motion_Sens", 0.0f, 1.0f, 0.5f);
            // The word "inertia" in this body turns the generic inertia off, and the parameter
            // above does the same for the motion field and the reveal.
            FinishConstruction("void main() { float inertia = 0.0; fragColor = vec4(inertia); }",
                               false, 0, 0);
        }
    }
    FFResult RenderFrame(const ffgl::ProcessOpenGLStruct&) override { return ffgl::kFail; }

    // The programs in compile order, and those the switches want.
    std::vector<const ShaderProgram*> Order() {
        std::vector<const ShaderProgram*> order;
        for (const PassProgram& pass : PassPrograms()) {
            order.push_back(pass.program);
        }
        return order;
    }
    std::vector<const ShaderProgram*> Wanted() {
        std::vector<const ShaderProgram*> wanted;
        for (const PassProgram& pass : PassPrograms()) {
            // Filtering keeps the compile order, so the result can be compared element by element
            // with a plain list.
            if (pass.wanted) {
                wanted.push_back(pass.program);
            }
        }
        return wanted;
    }
    // These are addresses of this object's own members, so they compare equal only with lists
    // taken from the same effect. A pass that is added or moved in PassPrograms has to be added or
    // moved here too.
    std::vector<const ShaderProgram*> Expected() const {
        const FieldGrid& grid = fieldGrid;
        return {&grid.mask.maskProgram,
                &grid.mask.maskBlurProgram,
                &grid.motion.motionProgram,
                &state.stateProgram,
                &prePass.preProgram,
                &history.copyProgram,
                &grid.physics.physicsProgram,
                &inputStage.stabiliserProgram,
                &grid.mask.smootherProgram,
                &grid.ride.lumaProgram,
                &grid.ride.sumsProgram,
                &grid.ride.birthRowsProgram,
                &grid.ride.birthProgram,
                &grid.ride.tableProgram,
                &grid.ride.layersProgram,
                &grid.ride.tidyProgram,
                &grid.ride.inertiaProgram,
                &grid.presence.presenceProgram,
                &inputStage.revealProgram,
                &scaledOutput.outputCopyProgram};
    }
    // The six programs that stay wanted with every switch off, listed in the same relative order
    // as in Expected because the comparison depends on position.
    std::vector<const ShaderProgram*> AlwaysThere() const {
        return {&fieldGrid.mask.maskProgram,       &fieldGrid.mask.maskBlurProgram,
                &fieldGrid.physics.physicsProgram, &inputStage.stabiliserProgram,
                &fieldGrid.mask.smootherProgram,   &scaledOutput.outputCopyProgram};
    }
};

TEST(FinishConstruction, PassProgramsInCompileOrderWithTheirSwitches) {
    ProgramOrderEffect everything(true);
    EXPECT_EQ(everything.Order(), everything.Expected());
    EXPECT_EQ(everything.Wanted(), everything.Expected());
    ProgramOrderEffect bare(false);
    // Even with the switches off all twenty programs are listed in the same order; the switches
    // change just the wanted flag, which drops fourteen of them.
    EXPECT_EQ(bare.Order(), bare.Expected());
    EXPECT_EQ(bare.Wanted(), bare.AlwaysThere());
}
