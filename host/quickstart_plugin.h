#pragma once

// The kit's quick-start layer. It owns what every shader effect has: the parameter objects'
// registration, the main program (built from the effect's fragment code behind a header of
// standard and parameter uniforms), the full-screen quad and the frame clock. Per frame it
// advances the clock, binds the main program, sends the standard and parameter uniforms and
// hands over to RenderFrame.

#include "host/frame_clock.h"
#include "host/plugin_instance.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

#include <string>

namespace ffglqs {

class Plugin : public CFFGLPlugin {
  public:
    // Uniforms every program built by the kit receives.
    void SendStandardUniforms(ShaderProgram& target);
    // Each parameter's value to the float uniform of its name, in order; a value that is not a
    // finite number is sent as the parameter's default, a ranged one held to its range.
    void SendParamUniforms(ShaderProgram& target);

    // The complete main fragment text: fixed header, one uniform per parameter, then code.
    std::string MainFragmentText() const { return FragmentHeader() + fragmentCode; }
    // The kit's fragment header: version, standard uniforms, i_uv, inputTexture and one
    // float uniform per parameter.
    std::string FragmentHeader() const;
    const FrameClock& Clock() const { return clock; }

  protected:
    Plugin() = default;

    void SetFragmentShader(std::string code) { fragmentCode = std::move(code); }

    // Hooks of an instance's GL life, for the effect to fill in.
    virtual FFResult InitGpu() { return ffgl::kSuccess; }
    virtual FFResult RenderFrame(const ffgl::ProcessOpenGLStruct& frame) = 0;
    virtual void ReleaseGpu() {}

    ShaderProgram mainShader;
    ScreenQuad quad;

  private:
    FFResult InitGL(const ffgl::Viewport& viewport) final;
    FFResult ProcessOpenGL(const ffgl::ProcessOpenGLStruct& frame) final;
    FFResult DeInitGL() final;

    std::string fragmentCode;
    FrameClock clock;
};

} // namespace ffglqs
