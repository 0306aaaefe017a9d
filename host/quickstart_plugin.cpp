/*
 * Runs a shader effect's GL life. InitGL compiles the main program, creates the quad and then
 * calls the effect's InitGpu; each frame, ProcessOpenGL advances the clock before sending uniforms
 * and calling RenderFrame. DeInitGL also runs after a failed InitGL, so ReleaseGpu must cope with
 * an InitGpu that never ran.
 */
#include "host/quickstart_plugin.h"

#include "host/scoped_bindings.h"
#include "shaders/shader_sources.h"

namespace ffglqs {

std::string Plugin::FragmentHeader() const {
    std::string header = shaders::kEffectHeader;
    for (size_t i = 0; i < GetNumParams(); ++i) {
        // Options are floats too, so a shader sees element 2 as 2.0. The name is pasted in as it
        // stands and must be a valid GLSL identifier.
        header += "uniform float " + GetParam(i)->GetName() + ";\n";
    }
    return header;
}

FFResult Plugin::InitGL(const ffgl::Viewport&) {
    if (!mainShader.Compile(shaders::kEffectVertex, MainFragmentText().c_str())) {
        return ffgl::kFail;
    }
    if (!quad.Create()) {
        return ffgl::kFail;
    }
    return InitGpu();
}

FFResult Plugin::ProcessOpenGL(const ffgl::ProcessOpenGLStruct& frame) {
    clock.Advance(GetHostTime());
    // glUniform calls act on the bound program, so this comes before the sends; it stays bound
    // until RenderFrame returns.
    ScopedProgramBinding program(mainShader.GetGLID());
    SendStandardUniforms(mainShader);
    SendParamUniforms(mainShader);
    return RenderFrame(frame);
}

FFResult Plugin::DeInitGL() {
    mainShader.Release();
    quad.Release();
    ReleaseGpu();
    return ffgl::kSuccess;
}

void Plugin::SendStandardUniforms(ShaderProgram& target) {
    const ffgl::Viewport& viewport = GetViewport();
    glUniform1f(target.FindUniform("time"), clock.Time());
    glUniform1f(target.FindUniform("deltaTime"), clock.DeltaTime());
    glUniform1i(target.FindUniform("frame"), clock.Frame());
    glUniform2f(target.FindUniform("resolution"), static_cast<float>(viewport.width),
                static_cast<float>(viewport.height));
    glUniform1f(target.FindUniform("bpm"), GetBpm());
    glUniform1f(target.FindUniform("phase"), GetBarPhase());
}

void Plugin::SendParamUniforms(ShaderProgram& target) {
    for (size_t i = 0; i < GetNumParams(); ++i) {
        // The stored value stays as the host sent it; shaders see a number within the range,
        // as the framework reads it on the CPU: the inertia ride and its spring, say, agree.
        const Param& param = *GetParam(i);
        // FiniteOr runs first because clamping lets NaN through. With range 0 to 1 and default
        // 0.5, infinity is sent as 0.5 and 1.7 as 1.
        glUniform1f(target.FindUniform(param.GetName().c_str()),
                    param.HeldToRange(FiniteOr(param.GetValue(), param.GetDefault())));
    }
}

} // namespace ffglqs
