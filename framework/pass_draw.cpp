#include "framework/pass_draw.h"

#include "host/scoped_bindings.h"

void DrawPass(const RenderTarget& target, ShaderProgram& program, const ScreenQuad& quad,
              std::initializer_list<PassTexture> textures,
              const std::function<void(ShaderProgram&)>& setUniforms) {
    ScopedFramebufferBinding framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ScopedProgramBinding binding(program.GetGLID());
    ScopedTextureUnits units;
    for (const PassTexture& input : textures) {
        units.Bind(input.unit, input.texture);
        glUniform1i(program.FindUniform(input.sampler), static_cast<GLint>(input.unit));
    }
    if (setUniforms) {
        setUniforms(program);
    }
    quad.Draw();
}
