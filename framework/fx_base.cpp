/*
 * Builds an effect's parameters and shader texts, then compiles and releases the GPU programs its
 * frames draw with. The Enable calls only record switches and sizes; FinishConstruction reads them
 * to assemble the sources, so they must come before it. InitGpu later walks the PassPrograms
 * table, which turns the same switches into a list of programs to compile, and ReleaseGpu walks
 * that table again. The two parameter readers serve the frame stages, which thus never see a value
 * that is not finite unless their own fallback is one.
 */
#include "framework/fx_base.h"

#include "framework/debris/debris_materials.h"

#include "framework/param_names.h"
#include "framework/program_assembly.h"
#include "shaders/shader_sources.h"

#include <algorithm>
#include <cmath>
#include <memory>

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

void FXBase::AddRangeParam(const std::string& name, float minValue, float maxValue,
                           float defaultValue) {
    // ParamRange takes the default first, while this method takes it last; swapping them would
    // still compile, as all three are floats.
    AddParam(std::make_unique<ffglqs::ParamRange>(name, defaultValue, minValue, maxValue));
}

void FXBase::AddOptionParam(const std::string& name, std::vector<std::string> elements,
                            size_t defaultIndex) {
    AddParam(std::make_unique<ffglqs::ParamOption>(name, std::move(elements), defaultIndex));
}

namespace {

// Rejects NaN, infinity, zero and negatives. The Enable methods pass the field's present value as
// the fallback, so a bad argument leaves the setting unchanged.
float PositiveOr(float value, float fallback) {
    return std::isfinite(value) && value > 0.0f ? value : fallback;
}

} // namespace

void FXBase::EnableState(float scale, int iterations) {
    stateEnabled = true;
    stateScale = PositiveOr(scale, stateScale);
    stateIterations = std::max(iterations, 1);
}

void FXBase::EnableHistory(int count, float scale, float interval) {
    // Zero leaves the history off, since RenderFrame and BindEffectMemory test for a count above
    // 0; the upper bound keeps it within the echo samplers.
    historyCount = std::clamp(count, 0, HistoryStage::kMaxCount);
    historyScale = PositiveOr(scale, historyScale);
    historyInterval = PositiveOr(interval, historyInterval);
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    preEnabled = true;
    preScale = PositiveOr(scale, preScale);
    if (std::isfinite(pixelBudget) && pixelBudget > 0.0) {
        prePixelBudget = pixelBudget;
    }
    // Both sides must be positive: 256 × 0 is stored as 0 × 0, which RenderPrePassStage reads as
    // not fixed.
    const bool fixed = fixedWidth > 0 && fixedHeight > 0;
    preFixedSize[0] = fixed ? fixedWidth : 0;
    preFixedSize[1] = fixed ? fixedHeight : 0;
}

// Call it after the effect has added its own parameters and set its switches: the search for
// "Motion_Sens", the display names and the assembled sources take in only what exists by then.
void FXBase::FinishConstruction(const std::string& shaderBody, bool withStudio3D,
                                int defaultMaterial, int scopeKind) {
    defaultDebrisMaterial = std::clamp(defaultMaterial, 0, kDebrisMaterialCount - 1);
    const std::string body = shaderBody;

    // An effect that registers its own "Motion_Sens" owns motion sensing: no motion
    // parameters of ours and no motion reveal.
    if (FindParam(param::kMotionSens) != nullptr) {
        revealEnabled = false;
    } else {
        revealEnabled = true;
        AddOptionParam(param::kMotionMode, {"No Motion", "Motion"}, 0);
        AddRangeParam(param::kMotion, 0.0f, 1.0f, 1.0f);
        AddRangeParam(param::kMotionSens, 0.0f, 1.0f, 0.6f);
        AddRangeParam(param::kMotionDecay, 0.0f, 0.99f, 0.92f);
        // The other branch leaves this flag alone, so an effect with its own motion sensing keeps
        // the field if it asked for it.
        motionFieldEnabled = true;
    }

    // A body that mentions body velocity or inertia handles body motion itself.
    genericInertia =
        body.find("bodyVel") == std::string::npos && body.find("inertia") == std::string::npos;

    if (withStudio3D) {
        AddRangeParam(param::kStudio3D, 0.0f, 1.0f, 0.0f);
    }
    AddRangeParam(param::kDebris, 0.0f, 1.0f, 0.35f);
    AddRangeParam(param::kCollide, 0.0f, 1.0f, 1.0f);
    AddRangeParam(param::kGround, 0.0f, 1.0f, 1.0f);
    AddOptionParam(param::kMaterial, MaterialOptions(), 0);
    AddRangeParam(param::kEdgeSmooth, 0.0f, 1.0f, 0.8f);
    AddRangeParam(param::kInertia, 0.0f, 2.0f, 1.0f);
    // The option's index is what the frame compares with 0.5: 0 is "Full Frame", 1 is "Person". A
    // scopeKind of 2 starts on the former, and 1 starts on "Person" with "Luma Key" as the mask
    // source.
    AddOptionParam(param::kScope, {"Full Frame", "Person"}, scopeKind == 2 ? 0 : 1);
    AddOptionParam(param::kMaskSource, {"Alpha (QuorAlpha)", "Luma Key"}, scopeKind == 1 ? 1 : 0);
    AddRangeParam(param::kLumaKey, 0.0f, 1.0f, 0.12f);
    AddOptionParam(param::kRenderScale, {"Auto", "Full", "75%", "50%"}, 0);

    // Only the shown name changes, "Edge_Smooth" to "Edge Smooth"; lookups still use the name with
    // underscores. The loop covers the effect's own parameters too.
    for (size_t i = 0; i < GetNumParams(); ++i) {
        ffglqs::Param& param = *GetParam(i);
        std::string shown = param.GetName();
        std::replace(shown.begin(), shown.end(), '_', ' ');
        param.SetDisplayName(shown);
    }

    // The main fragment and its variants get the same switches and body, so that a variant can
    // stand in for the main program.
    AssemblySwitches switches;
    switches.genericInertia = genericInertia;
    switches.make3D = withStudio3D;
    switches.motionReveal = revealEnabled;
    switches.brand = brandEnabled;
    SetFragmentShader(AssembleMainFragment(body, switches));
    mainVariants.Configure(FragmentHeader(), body, switches);
    if (preEnabled) {
        preSource = AssemblePreSource(body);
    }
    if (stateEnabled) {
        stateSource = AssembleStateSource(body);
    }
}

// The value is not held to the parameter's range; where that matters, as in a feedback loop, use
// GetParamInRange.
float FXBase::GetParamValue(const std::string& name, float fallback) const {
    const ffglqs::Param* param = FindParam(name);
    return param != nullptr ? ffglqs::FiniteOr(param->GetValue(), fallback) : fallback;
}

float FXBase::GetParamInRange(const std::string& name, float fallback) const {
    const ffglqs::Param* param = FindParam(name);
    if (param == nullptr) {
        return fallback;
    }
    // FiniteOr has to come first, because std::clamp lets NaN through. With a range of 0 to 2, a
    // value of 5 gives 2. A missing parameter has no range, so its fallback returns unclamped
    // above.
    return std::clamp(ffglqs::FiniteOr(param->GetValue(), fallback), param->GetRangeMin(),
                      param->GetRangeMax());
}

// The pass programs in their compile order; the text of each is built only when it is wanted.
// An array, not a vector: ReleaseGpu walks it on the way out of a failure and allocates
// nothing.
std::array<FXBase::PassProgram, FXBase::kPassPrograms> FXBase::PassPrograms() {
    MaskField& mask = fieldGrid.mask;
    InertiaRide& ride = fieldGrid.ride;
    // Each row gives the program, whether this effect wants it, its fragment text, whether InitGpu
    // fails without it, and a vertex text if it has its own. A null fragment text marks a program
    // built from the effect's body. The row count must match kPassPrograms: too few rows would
    // leave entries without a program, which ReleaseGpu would dereference.
    return {{
        {&mask.maskProgram, PassProgram::kAlways, shaders::kMask, true},
        {&mask.maskBlurProgram, PassProgram::kAlways, shaders::kMaskBlur, true},
        {&fieldGrid.motion.motionProgram, motionFieldEnabled, shaders::kMotion, true},
        {&state.stateProgram, stateEnabled, nullptr, true},
        {&prePass.preProgram, preEnabled, nullptr, true},
        {&history.copyProgram, historyCount > 0, shaders::kHistoryCopy, true},
        {&fieldGrid.physics.physicsProgram, PassProgram::kAlways, shaders::kPhysics, true},
        {&inputStage.stabiliserProgram, PassProgram::kAlways, shaders::kStabiliser, true},
        {&mask.smootherProgram, PassProgram::kAlways, shaders::kMaskSmoother, true},
        {&ride.lumaProgram, genericInertia, shaders::kRideLuma, true},
        {&ride.sumsProgram, genericInertia, shaders::kRideSums, true, shaders::kRideSumsVertex},
        {&ride.birthRowsProgram, genericInertia, shaders::kRideBirthRows, true},
        {&ride.birthProgram, genericInertia, shaders::kRideBirth, true},
        {&ride.tableProgram, genericInertia, shaders::kRideTable, true},
        {&ride.layersProgram, genericInertia, shaders::kRideLayers, true},
        {&ride.tidyProgram, genericInertia, shaders::kRideFill, true},
        {&ride.inertiaProgram, genericInertia, shaders::kInertia, true},
        {&fieldGrid.presence.presenceProgram, presenceFieldEnabled, shaders::kPresence, true},
        // Without these a frame does less: no motion reveal, or the main pass at full size.
        {&inputStage.revealProgram, revealEnabled, shaders::kReveal, false},
        {&scaledOutput.outputCopyProgram, PassProgram::kAlways, shaders::kOutputCopy, false},
    }};
}

// Rows are told apart by their program's address. A new row with a null text needs a branch here,
// since a std::string cannot be made from a null pointer.
std::string FXBase::PassProgramText(const PassProgram& pass) const {
    if (pass.program == &state.stateProgram) {
        return FragmentHeader() + stateSource;
    }
    if (pass.program == &prePass.preProgram) {
        return FragmentHeader() + preSource;
    }
    return pass.passText;
}

std::vector<ShaderProgram*> FXBase::DrawablePrograms() {
    std::vector<ShaderProgram*> programs{&mainShader};
    for (const PassProgram& pass : PassPrograms()) {
        programs.push_back(pass.program);
    }
    for (ShaderProgram* program : mainVariants.Programs()) {
        programs.push_back(program);
    }
    for (ShaderProgram* program : debris.Programs()) {
        programs.push_back(program);
    }
    // Drops programs that were not wanted, or whose compile failed, so callers can draw with
    // whatever remains.
    programs.erase(std::remove_if(programs.begin(), programs.end(),
                                  [](const ShaderProgram* p) { return !p->IsLinked(); }),
                   programs.end());
    return programs;
}

// Every program a frame may draw with is compiled here, in one batch, so that no frame waits
// for a compile when a parameter brings a stage in: the passes, the main program's variants
// and the debris programs of every shape. Then the warm-up draws with them (warm_up.h).
FFResult FXBase::InitGpu() {
    const std::array<PassProgram, kPassPrograms> passes = PassPrograms();
    ProgramBatch batch;
    for (const PassProgram& pass : passes) {
        if (pass.wanted) {
            // A row's own vertex text wins, then the shared pass vertex shader; rows without a
            // fragment text take the effect's vertex shader, to match their body.
            const char* vertex = pass.vertexText != nullptr ? pass.vertexText
                                 : pass.passText != nullptr ? shaders::kPassVertex
                                                            : shaders::kEffectVertex;
            batch.Add(*pass.program, vertex, PassProgramText(pass));
        }
    }
    mainVariants.Compile(batch);
    debris.Compile(batch);
    batch.Finish();
    // Link results are read only after Finish has completed the batch. A failed optional program,
    // such as the reveal, does not stop the effect.
    for (const PassProgram& pass : passes) {
        if (pass.wanted && pass.required && !pass.program->IsLinked()) {
            return ffgl::kFail;
        }
    }
    WarmUp();
    return ffgl::kSuccess;
}

void FXBase::ReleaseGpu() {
    // Walks all rows, wanted or not, so InitGpu may have stopped at any point.
    for (const PassProgram& pass : PassPrograms()) {
        pass.program->Release();
    }
    mainVariants.Release();
    // The pointer may still name a variant released just above, so it goes back to the main
    // shader.
    mainPassProgram = &mainShader;
    inputStage.Release();
    fieldGrid.Release();
    history.Release();
    prePass.Release();
    state.Release();
    scaledOutput.Release();
    debris.Release();
    perfMonitor.Release();
    passTimer.Release();
}
