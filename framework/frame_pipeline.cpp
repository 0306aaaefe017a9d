// One frame, from the host's call to the picture in its framebuffer.
//
//   plugMain(kProcessOpenGL)                    host/plug_main.cpp
//   └ CFFGLPlugin::ProcessFrame                 host/plugin_instance.cpp: a GL context is current
//     └ ffglqs::Plugin::ProcessOpenGL           host/quickstart_plugin.cpp: advances the frame
//       │                                       clock, binds the main program and sends it the
//       │                                       standard and parameter uniforms
//       └ FXBase::RenderFrame                   here, in its fixed stage order:
//           fieldGrid.Allocate                  the field-grid set, when its height changed
//           "stab"   inputStage.Run             stabilised copy and reveal field
//           "fields" fieldGrid.mask.Run         mask field, then motion and presence fields
//                    AdvanceFrameInterval       this frame's dt, for physics and debris
//                    fieldGrid.physics.Run      body physics, then, while "Inertia" is above 0,
//                    fieldGrid.ride.Run         the inertia ride, which writes inertiaField
//                    OnFieldsReady              the effect's hook (BlobFX: readback, tracking)
//           "hist", "pre", "state"              effect memory (effect_memory.cpp)
//           "main"   the main program           into the host framebuffer, scaledOutput's
//                    (a variant, main_variants) target or the debris output; UploadUniforms
//                                               sends the effect's own just before the draw
//           "blit"   scaledOutput.Run           the scaled picture copied up
//           "debris" debris.Run                 pieces simulated and composited to the host
//           PassReport, PerfFrameEnd            the pass timer's line, the performance log's entry
//
// Each stage owns its programs and its targets (framework/passes, framework/debris) and draws
// one quad per pass (the ride's sums draw points) through scoped bindings; the host viewport is
// restored after each group of off-screen passes. Every program was compiled at instantiation
// (FXBase::PassPrograms), so no frame waits for one. Effect memory runs only for effects that
// switch it on; otherwise its stages do nothing and the texture units they would feed stay
// unbound. The stage names in quotes are the pass timer's; it and the performance log
// (framework/perf) measure the frame from the outside.

#include "framework/fx_base.h"

#include "framework/frame_samplers.h"
#include "framework/param_fallbacks.h"
#include "framework/param_names.h"
#include "framework/perf/pass_timer.h"
#include "framework/perf/perf_monitor.h"
#include "host/scoped_bindings.h"
#include "shaders/shader_sources.h"

#include <algorithm>
#include <optional>

namespace {

const ffgl::TextureInfo* FirstInputTexture(const ffgl::ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures == 0 || frame.inputTextures == nullptr) {
        return nullptr;
    }
    const ffgl::TextureInfo* texture = frame.inputTextures[0];
    // A record without a picture, or one larger than its texture, gives no maxUV in 0..1.
    // Texture 0 is drawn as what it gives, as hosts expect of any effect.
    if (texture == nullptr || texture->Width == 0 || texture->Height == 0 ||
        texture->HardwareWidth < texture->Width || texture->HardwareHeight < texture->Height) {
        return nullptr;
    }
    return texture;
}

} // namespace

FFResult FXBase::RenderFrame(const ffgl::ProcessOpenGLStruct& frame) {
    const ffgl::TextureInfo* texture = FirstInputTexture(frame);
    if (texture == nullptr) {
        return ffgl::kFail;
    }
    if (!EnsureFieldGrid()) {
        return ffgl::kFail;
    }

    const ScopedViewport hostViewport; // restored however the frame ends
    const GLint* viewport = hostViewport.Saved();
    const HostViewport host{viewport[0], viewport[1], viewport[2], viewport[3]};
    if (!offstage) {
        PerfFrameBegin(perfMonitor);
    }
    const RenderSize render = ComputeRenderSize(
        GetParamValue(param::kRenderScale, param::fallback::kRenderScale), host.width, host.height);

    // "stab": the host's texture or its stabilised copy is the current input for every later
    // pass of the frame; the copy covers the whole allocated texture, so maxUV stays the host's.
    // The bar count moves on once a frame, and every pass of the frame receives the same.
    PassMark(passTimer, PassStage::kStab);
    const CurrentInput input{
        RenderInputStage(*texture, render),
        {static_cast<float>(texture->Width) / static_cast<float>(texture->HardwareWidth),
         static_cast<float>(texture->Height) / static_cast<float>(texture->HardwareHeight)},
        beatClock.Advance(ffglqs::FiniteOr(GetBarPhase(), 0.0f))};
    frameInputTexture = input.texture;

    // "fields", through physics
    PassMark(passTimer, PassStage::kFields);
    RenderAnalysisFields(input);

    // Smoothing above used the previous frame's interval; physics and debris use this one.
    lastFrameDt = AdvanceFrameInterval(GetHostTime(), physLastTime);
    RenderPhysicsStage(input);

    glViewport(host.x, host.y, host.width, host.height);
    OnFieldsReady();

    // "hist", "pre", "state": effect memory, for effects that switch it on.
    PassMark(passTimer, PassStage::kHist);
    if (historyCount > 0) {
        RenderHistoryStage(input, host);
        glViewport(host.x, host.y, host.width, host.height);
    }
    PassMark(passTimer, PassStage::kPre);
    if (preEnabled) {
        RenderPrePassStage(input, render);
        glViewport(host.x, host.y, host.width, host.height);
    }
    PassMark(passTimer, PassStage::kState);
    if (stateEnabled) {
        RenderStateStage(input, host);
        glViewport(host.x, host.y, host.width, host.height);
    }

    // "main", "blit", "debris"
    PassMark(passTimer, PassStage::kMain);
    const MainTarget mainTarget = RenderMainStage(input, render);
    PassMark(passTimer, PassStage::kBlit);
    if (mainTarget == MainTarget::kScaled) {
        glViewport(host.x, host.y, host.width, host.height);
        scaledOutput.Run(quad);
    }
    PassMark(passTimer, PassStage::kDebris);
    if (mainTarget == MainTarget::kDebris) {
        RenderDebris(host);
    }

    PassReport(passTimer);
    if (!offstage) {
        PerfFrameEnd(perfMonitor, host.width, host.height, render.scale);
    }
    return ffgl::kSuccess;
}

bool FXBase::EnsureFieldGrid() {
    const ffgl::Viewport& viewport = GetViewport();
    const int wanted = FieldHeightFor(viewport.width, viewport.height);
    if (fieldGrid.IsAllocatedAt(wanted)) {
        return true;
    }
    // A set that fails is released whole and tried again on the next frame.
    if (!fieldGrid.Allocate(wanted, {motionFieldEnabled, genericInertia, presenceFieldEnabled})) {
        return false;
    }
    physLastTime = -1.0;
    return true;
}

GLuint FXBase::RenderInputStage(const ffgl::TextureInfo& texture, const RenderSize& render) {
    const bool revealRequested =
        revealEnabled && GetParamValue(param::kMotionMode, param::fallback::kMotionMode) > 0.5f &&
        GetParamValue(param::kMotion, param::fallback::kMotion) > 0.001f;
    const InputStageInputs inputs{
        texture.Handle,
        static_cast<int>(std::min<uint32_t>(texture.HardwareWidth, 1u << 30)),
        static_cast<int>(std::min<uint32_t>(texture.HardwareHeight, 1u << 30)),
        render,
        lastFrameDt,
        GetParamInRange(param::kEdgeSmooth, param::fallback::kEdgeSmooth),
        FindParam(param::kScope) == nullptr ||
            GetParamValue(param::kScope, param::fallback::kScope) >= 0.5f,
        revealRequested,
        GetParamInRange(param::kMotionSens, param::fallback::kRevealMotionSens),
        GetParamInRange(param::kMotionDecay, param::fallback::kRevealMotionDecay)};
    return inputStage.Run(quad, inputs);
}

void FXBase::RenderAnalysisFields(const CurrentInput& input) {
    // "Full Frame" scope makes the whole picture the mask, whatever "Mask_Source" says.
    int maskMode =
        ffglqs::OptionIndex(GetParamValue(param::kMaskSource, param::fallback::kMaskSource));
    if (FindParam(param::kScope) != nullptr &&
        GetParamValue(param::kScope, param::fallback::kScope) < 0.5f) {
        maskMode = 2;
    }
    MaskFieldInputs mask{input.texture,
                         {input.maxUV[0], input.maxUV[1]},
                         maskMode,
                         GetParamInRange(param::kLumaKey, param::fallback::kLumaKey),
                         GetParamInRange(param::kEdgeSmooth, param::fallback::kEdgeSmooth),
                         lastFrameDt};
    fieldGrid.mask.Run(quad, mask);

    if (motionFieldEnabled) {
        MotionFieldInputs motion{
            input.texture,
            {input.maxUV[0], input.maxUV[1]},
            GetParamInRange(param::kMotionSens, param::fallback::kMotionFieldSens),
            GetParamInRange(param::kMotionDecay, param::fallback::kMotionFieldDecay),
            lastFrameDt};
        fieldGrid.motion.Run(quad, motion);
    }

    // The understudy draws it always, so that the driver has its code before the show.
    if (presenceFieldEnabled && (offstage || PresenceFieldWanted())) {
        if (fieldGrid.presence.presenceRestart) {
            presenceLastTime = -1.0;
        }
        const float dt =
            AdvanceFrameInterval(GetHostTime(), presenceLastTime, kMaxPresenceInterval);
        PresenceFieldInputs presence{input.texture, {input.maxUV[0], input.maxUV[1]}, dt};
        fieldGrid.presence.Run(quad, presence);
    } else {
        fieldGrid.presence.SitOut();
    }
}

void FXBase::RenderPhysicsStage(const CurrentInput& input) {
    // The spring is a feedback loop: "Inertia" is held to its range.
    const float inertia = GetParamInRange(param::kInertia, param::fallback::kInertia);
    fieldGrid.physics.Run(quad,
                          {fieldGrid.mask.maskFieldPair.Current().Texture(), lastFrameDt, inertia});
    if (!genericInertia || !fieldGrid.ride.inertiaTarget.Exists()) {
        return;
    }
    if (inertia > 0.0f) {
        fieldGrid.ride.Run(quad,
                           {input.texture, {input.maxUV[0], input.maxUV[1]}, lastFrameDt, inertia});
    } else {
        fieldGrid.ride.SitOut();
    }
}

ShaderProgram& FXBase::SelectMainPassProgram() {
    // The same tests the wrapper makes on the uniforms: values that are not finite reach the
    // shaders as the parameters' defaults, 0 and 1, and the rest held to their ranges.
    mainStages.studio3D = GetParamInRange(param::kStudio3D, param::fallback::kStudio3D) > 0.001f;
    mainStages.ride =
        genericInertia && GetParamInRange(param::kInertia, param::fallback::kInertia) > 0.0f;
    ShaderProgram* variant = mainVariants.Get(mainStages);
    mainPassProgram = variant != nullptr ? variant : &mainShader;
    return *mainPassProgram;
}

FXBase::MainTarget FXBase::RenderMainStage(const CurrentInput& input, const RenderSize& render) {
    // With debris active the main pass draws into the debris output, which the debris pass
    // then composites into the host's framebuffer at any render scale.
    const RenderTarget* offscreen = nullptr;
    MainTarget target = MainTarget::kHost;
    if (DebrisWanted() && debris.Setup(render.width, render.height)) {
        offscreen = &debris.Output();
        target = MainTarget::kDebris;
    } else if (render.scale < 0.999f) {
        offscreen = scaledOutput.Setup(render);
        target = offscreen != nullptr ? MainTarget::kScaled : MainTarget::kHost;
    }

    std::optional<ScopedFramebufferBinding> framebuffer;
    if (offscreen != nullptr) {
        framebuffer.emplace(offscreen->Framebuffer());
        glViewport(0, 0, offscreen->Width(), offscreen->Height());
        const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, transparent); // the host's clear colour stays as it was
    }

    ShaderProgram& main = SelectMainPassProgram();
    ScopedProgramBinding program(main.GetGLID());
    if (&main != &mainShader) {
        SendStandardUniforms(main);
        SendParamUniforms(main);
    }
    ScopedTextureUnits units;
    BindFrameFields(main, input, units);
    const ffgl::Viewport& viewport = GetViewport(); // what SendStandardUniforms sent
    mainResolution[0] = static_cast<float>(viewport.width);
    mainResolution[1] = static_cast<float>(viewport.height);
    if (offscreen != nullptr) {
        mainResolution[0] = static_cast<float>(offscreen->Width());
        mainResolution[1] = static_cast<float>(offscreen->Height());
        glUniform2fv(main.FindUniform("resolution"), 1, mainResolution);
    }
    if (revealEnabled) {
        // Bound even while no reveal field exists: an empty unit reads zero, so the wrapper
        // shows the source, where an unset sampler would read unit 0, the picture.
        BindFrameSampler(main, units, frame_sampler::kRevealField, inputStage.RevealTexture());
    }
    if (genericInertia) {
        BindFrameSampler(main, units, frame_sampler::kInertiaField,
                         fieldGrid.ride.inertiaTarget.Texture());
    }
    BindEffectMemory(main, units);

    if (brandEnabled) {
        UploadBrandUniforms(main.GetGLID());
    }
    UploadUniforms();
    quad.Draw();
    AfterUploadUniforms();
    if (brandEnabled) {
        AfterBrandUniforms();
    }
    return target;
}

bool FXBase::DebrisWanted() const {
    return ffglqs::OptionIndex(GetParamValue(param::kMaterial, param::fallback::kMaterial)) != 0 &&
           GetParamValue(param::kDebris, param::fallback::kDebris) > 0.001f;
}

const DebrisMaterial& FXBase::DebrisMaterialNow() const {
    const int option =
        ffglqs::OptionIndex(GetParamValue(param::kMaterial, param::fallback::kMaterial));
    return DebrisMaterials()[static_cast<size_t>(DebrisMaterialRow(option, defaultDebrisMaterial))];
}

void FXBase::RenderDebris(const HostViewport& host) {
    const DebrisFrame frame{
        lastFrameDt,
        GetParamInRange(param::kDebris, param::fallback::kDebris),
        GetParamInRange(param::kCollide, param::fallback::kCollide),
        GetParamInRange(param::kGround, param::fallback::kGround),
        GetParamInRange(param::kInertia, param::fallback::kInertia),
        fieldGrid.mask.maskFieldPair.Current().Texture(),
        motionFieldEnabled ? fieldGrid.motion.motionFieldPair.Current().Texture() : 0u,
        fieldGrid.physics.PhysField().Texture(),
        {host.x, host.y, host.width, host.height}};
    debris.Run(DebrisMaterialNow(), frame, quad);
}
