// FXBase's effect memory, the stages "hist", "pre" and "state" of the frame, for effects that
// switch them on (EnableHistory, EnablePre, EnableState), and their bindings in the main pass.
// Each stage draws the kit's quad into its own targets; RenderFrame restores the host viewport
// after each.

#include "framework/fx_base.h"

#include "framework/frame_samplers.h"

#include "framework/param_names.h"
#include "host/scoped_bindings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

void FXBase::RenderHistoryStage(const CurrentInput& input, const HostViewport& host) {
    // "Delay" when the effect has it, never below 0.02 s; else the effect's interval.
    float delay = historyInterval;
    // GetParamValue would cope with a missing parameter on its own; the test is there so that the
    // 0.02 floor applies to the parameter alone and the effect's own interval passes through as it
    // is.
    if (FindParam(param::kDelay) != nullptr) {
        delay = GetParamValue(param::kDelay, historyInterval);
        delay = delay > 0.02f ? delay : 0.02f;
    }
    // The size comes from the host viewport and historyScale, not from the render size, so a
    // change of render scale leaves the echoes' targets as they are.
    const HistoryInputs inputs{
        input.texture, {input.maxUV[0], input.maxUV[1]},
        historyCount,  CappedMemorySize(host.width, host.height, historyScale),
        delay,         GetHostTime()};
    history.Run(quad, inputs);
}

// Shared by the main pass and the side passes, so all of them read the fields from the same units.
// The program must be in use, since glUniform writes to the current one, and `units` must live
// until the draw.
void FXBase::BindFrameFields(ShaderProgram& program, const CurrentInput& input,
                             ScopedTextureUnits& units) {
    BindFrameSampler(program, units, frame_sampler::kInput, input.texture);
    BindFrameSampler(program, units, frame_sampler::kMaskField,
                     fieldGrid.mask.maskFieldPair.Current().Texture());
    // The grid sets up motion targets only for effects with this switch; without it unit 3 is left
    // alone.
    if (motionFieldEnabled) {
        BindFrameSampler(program, units, frame_sampler::kMotionField,
                         fieldGrid.motion.motionFieldPair.Current().Texture());
    }
    BindFrameSampler(program, units, frame_sampler::kPhysField,
                     fieldGrid.physics.PhysField().Texture());
    // For a field 270 texels high this is {1/480, 1/270}.
    const std::array<float, 2> fieldTexel = FieldTexel(FieldHeight());
    glUniform2fv(program.FindUniform("maxUV"), 1, input.maxUV);
    glUniform2fv(program.FindUniform("fieldTexel"), 1, fieldTexel.data());
    glUniform1f(program.FindUniform("beatClock"), input.beatClock);
}

void FXBase::BindSidePassInputs(ShaderProgram& program, const CurrentInput& input,
                                const float resolution[2], ScopedTextureUnits& units) {
    BindFrameFields(program, input, units);
    SendStandardUniforms(program);
    SendParamUniforms(program);
    // Comes after SendStandardUniforms, which sends the viewport's size under the same name; the
    // other way round the caller's resolution would be lost.
    glUniform2fv(program.FindUniform("resolution"), 1, resolution);
}

void FXBase::RenderPrePassStage(const CurrentInput& input, const RenderSize& render) {
    // EnablePre stores both sides or two zeros, so a half-fixed size does not arise.
    const bool fixedSize = preFixedSize[0] > 0 && preFixedSize[1] > 0;
    if (!prePass.Setup(
            PrePassSize(render.width, render.height, preScale, prePixelBudget, preFixedSize),
            fixedSize)) {
        return;
    }
    // Based on the render size, as its own size is.
    const float resolution[2] = {static_cast<float>(render.width),
                                 static_cast<float>(render.height)};
    prePass.Run(quad, [&](ShaderProgram& program, ScopedTextureUnits& units) {
        BindSidePassInputs(program, input, resolution, units);
    });
}

void FXBase::RenderStateStage(const CurrentInput& input, const HostViewport& host) {
    // On failure no state pass is drawn this frame.
    if (!state.Setup(CappedMemorySize(host.width, host.height, stateScale), GetHostTime())) {
        return;
    }
    // Based on the host viewport, as its own size is.
    const float resolution[2] = {static_cast<float>(host.width), static_cast<float>(host.height)};
    // RenderFrame runs the pre-pass before this stage, so the state program can read this frame's
    // result; a null pointer says there is none.
    const bool withPre = preEnabled && prePass.size[0] > 0;
    state.Run(quad, stateIterations, withPre ? &prePass : nullptr,
              [&](ShaderProgram& program, ScopedTextureUnits& units) {
                  BindSidePassInputs(program, input, resolution, units);
              });
}

// Each block tests its stage's size as well as its switch, so a stage that has no targets yet
// binds nothing.
void FXBase::BindEffectMemory(ShaderProgram& main, ScopedTextureUnits& units) {
    if (historyCount > 0 && history.size[0] > 0) {
        const EchoOrder echoes = OrderEchoes(history, historyCount, GetHostTime());
        // The loop below indexes the sampler table, slots and targets by one bound; this stops the
        // build if the table and kMaxCount drift apart.
        static_assert(std::size(frame_sampler::kEchoes) == HistoryStage::kMaxCount);
        // Every echo sampler gets its unit, even beyond historyCount: with a count of 2, units 9
        // to 12 are all bound and echoCount tells the shader 2.
        for (int i = 0; i < HistoryStage::kMaxCount; ++i) {
            BindFrameSampler(main, units, frame_sampler::kEchoes[i],
                             history.targets[echoes.slots[i]].Texture());
        }
        glUniform4fv(main.FindUniform("echoAge"), 1, echoes.ages);
        glUniform1i(main.FindUniform("echoCount"), historyCount);
    }
    if (stateEnabled && state.size[0] > 0) {
        BindFrameSampler(main, units, frame_sampler::kState, state.statePair.Current().Texture());
        glUniform2fv(main.FindUniform("stateTexel"), 1, TexelOf(state.size).data());
        glUniform1f(main.FindUniform("stateDt"), state.dt);
    }
    if (preEnabled && prePass.size[0] > 0) {
        BindFrameSampler(main, units, frame_sampler::kPre, prePass.target.Texture());
        glUniform2fv(main.FindUniform("preTexel"), 1, TexelOf(prePass.size).data());
    }
}
