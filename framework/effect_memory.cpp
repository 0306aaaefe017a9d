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

// Gathers the size, delay and clock for RunHistoryStage, which works on the history member. The
// targets follow the host viewport and historyScale, not the render size.
void FXBase::RenderHistoryStage(const CurrentInput& input, const HostViewport& host) {
    // "Delay" when the effect has it, never below 0.02 s; else the effect's interval.
    float delay = historyInterval;
    if (FindParam(param::kDelay) != nullptr) {
        delay = GetParamValue(param::kDelay, historyInterval);
        // A setting of 0.005 becomes 0.02. The comparison is false for NaN, so that ends up at
        // 0.02 as well. The effect's own interval, used when there is no such parameter, does not
        // pass through this floor.
        delay = delay > 0.02f ? delay : 0.02f;
    }
    const HistoryInputs inputs{
        input.texture, {input.maxUV[0], input.maxUV[1]},
        historyCount,  CappedMemorySize(host.width, host.height, historyScale),
        delay,         GetHostTime()};
    RunHistoryStage(history, historyCopyProgram, quad, inputs);
}

// Sets uniforms, so the program must already be in use. The field textures come from pairs, and
// each index picks the one to read.
void FXBase::BindFrameFields(ShaderProgram& program, const CurrentInput& input,
                             ScopedTextureUnits& units) {
    BindFrameSampler(program, units, frame_sampler::kInput, input.texture);
    BindFrameSampler(program, units, frame_sampler::kMaskField,
                     fieldGrid.maskFieldPair[fieldGrid.maskFieldIndex].Texture());
    // An effect without the motion field leaves this sampler unbound, so its shaders must not rely
    // on it.
    if (motionFieldEnabled) {
        BindFrameSampler(program, units, frame_sampler::kMotionField,
                         fieldGrid.motionFieldPair[fieldGrid.motionFieldIndex].Texture());
    }
    BindFrameSampler(program, units, frame_sampler::kPhysField,
                     fieldGrid.physPair[fieldGrid.physIndex].Texture());
    const float fieldTexel[2] = {1.0f / kFieldWidth, 1.0f / static_cast<float>(FieldHeight())};
    glUniform2fv(program.FindUniform("maxUV"), 1, input.maxUV);
    glUniform2fv(program.FindUniform("fieldTexel"), 1, fieldTexel);
    glUniform1f(program.FindUniform("beatClock"), input.beatClock);
}

// The inputs that the pre and state passes have in common. The caller picks the resolution, and it
// is sent last, so it is the value the draw sees even if an earlier call sets the same uniform.
void FXBase::BindSidePassInputs(ShaderProgram& program, const CurrentInput& input,
                                const float resolution[2], ScopedTextureUnits& units) {
    BindFrameFields(program, input, units);
    SendStandardUniforms(program);
    SendParamUniforms(program);
    glUniform2fv(program.FindUniform("resolution"), 1, resolution);
}

void FXBase::RenderPrePassStage(const CurrentInput& input, const RenderSize& render) {
    // Both sides must be positive to count as a fixed size: {256, 0} is treated as not fixed.
    const bool fixedSize = preFixedSize[0] > 0 && preFixedSize[1] > 0;
    // When Prepare returns false nothing is drawn or bound, and the stage is skipped for this
    // frame.
    if (!prePass.Prepare(
            PrePassSize(render.width, render.height, preScale, prePixelBudget, preFixedSize),
            fixedSize)) {
        return;
    }
    const RenderTarget& target = prePass.target;
    ScopedFramebufferBinding framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ScopedProgramBinding binding(preProgram.GetGLID());
    ScopedTextureUnits units;
    // Based on the render size, as its own size is.
    const float resolution[2] = {static_cast<float>(render.width),
                                 static_cast<float>(render.height)};
    BindSidePassInputs(preProgram, input, resolution, units);
    // A texel of the target itself, unlike resolution: a pass 480 wide for a 1920 wide render gets
    // 1/480 here and 1920 there.
    const float preTexel[2] = {1.0f / static_cast<float>(target.Width()),
                               1.0f / static_cast<float>(target.Height())};
    glUniform2fv(preProgram.FindUniform("preTexel"), 1, preTexel);
    quad.Draw();
}

// Advances the state by stateIterations draws, each reading the result of the one before. When
// Prepare returns false the state is left as it is.
void FXBase::RenderStateStage(const CurrentInput& input, const HostViewport& host) {
    if (!state.Prepare(CappedMemorySize(host.width, host.height, stateScale), GetHostTime())) {
        return;
    }
    // Based on the host viewport, as its own size is.
    const float resolution[2] = {static_cast<float>(host.width), static_cast<float>(host.height)};
    const float stateTexel[2] = {1.0f / static_cast<float>(state.size[0]),
                                 1.0f / static_cast<float>(state.size[1])};
    // Being enabled is not enough: until the pre pass has a size there is no result to read, and
    // preTexel would divide by zero. The pre stage has to run before this one for its picture to
    // be of the current frame.
    const bool withPre = preEnabled && prePass.size[0] > 0;
    for (int iteration = 0; iteration < stateIterations; ++iteration) {
        {
            // The draw writes Next() and samples Current(), since GL leaves the result undefined
            // when a texture is read and written in the same draw. The inner block drops the
            // bindings before the flip.
            const RenderTarget& target = state.Next();
            ScopedFramebufferBinding framebuffer(target.Framebuffer());
            glViewport(0, 0, target.Width(), target.Height());
            ScopedProgramBinding binding(stateProgram.GetGLID());
            ScopedTextureUnits units;
            glUniform1i(stateProgram.FindUniform("stateIter"), iteration);
            BindSidePassInputs(stateProgram, input, resolution, units);
            if (withPre) {
                BindFrameSampler(stateProgram, units, frame_sampler::kPre,
                                 prePass.target.Texture());
            }
            BindFrameSampler(stateProgram, units, frame_sampler::kState,
                             state.Current().Texture());
            glUniform2fv(stateProgram.FindUniform("stateTexel"), 1, stateTexel);
            // Each iteration gets the whole dt, not a share of it: with 3 iterations the shader
            // sees the same value three times and can tell them apart only by stateIter.
            glUniform1f(stateProgram.FindUniform("stateDt"), state.dt);
            if (withPre) {
                const float preTexel[2] = {1.0f / static_cast<float>(prePass.size[0]),
                                           1.0f / static_cast<float>(prePass.size[1])};
                glUniform2fv(stateProgram.FindUniform("preTexel"), 1, preTexel);
            }
            quad.Draw();
        }
        // Flipping after every draw makes its result the next one's input, and leaves the last
        // result in Current() for the main pass. With 0 iterations nothing is drawn or flipped.
        state.Flip();
    }
}

// Hands the stages' results to the main program, which must be in use. A memory that is off or has
// no size yet is skipped along with its uniforms, so the 1/size values below never divide by zero.
void FXBase::BindEffectMemory(ShaderProgram& main, ScopedTextureUnits& units) {
    if (historyCount > 0 && history.size[0] > 0) {
        const EchoOrder echoes = OrderEchoes(history, historyCount, GetHostTime());
        // The loop indexes kEchoes up to kMaxCount, so a change to one without the other stops the
        // build.
        static_assert(std::size(frame_sampler::kEchoes) == HistoryStage::kMaxCount);
        // Runs over all slots, not just historyCount, so every echo sampler has a texture;
        // echoCount tells the shader how many to use.
        for (int i = 0; i < HistoryStage::kMaxCount; ++i) {
            BindFrameSampler(main, units, frame_sampler::kEchoes[i],
                             history.targets[echoes.slots[i]].Texture());
        }
        // One vec4 carries the ages, so this reads four floats from echoes.ages whatever the
        // count.
        glUniform4fv(main.FindUniform("echoAge"), 1, echoes.ages);
        glUniform1i(main.FindUniform("echoCount"), historyCount);
    }
    if (stateEnabled && state.size[0] > 0) {
        // After the state stage's last flip, this is the copy written most recently.
        BindFrameSampler(main, units, frame_sampler::kState, state.Current().Texture());
        const float stateTexel[2] = {1.0f / static_cast<float>(state.size[0]),
                                     1.0f / static_cast<float>(state.size[1])};
        glUniform2fv(main.FindUniform("stateTexel"), 1, stateTexel);
        glUniform1f(main.FindUniform("stateDt"), state.dt);
    }
    if (preEnabled && prePass.size[0] > 0) {
        BindFrameSampler(main, units, frame_sampler::kPre, prePass.target.Texture());
        const float preTexel[2] = {1.0f / static_cast<float>(prePass.size[0]),
                                   1.0f / static_cast<float>(prePass.size[1])};
        glUniform2fv(main.FindUniform("preTexel"), 1, preTexel);
    }
}
