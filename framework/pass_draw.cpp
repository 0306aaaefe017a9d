/*
 * Draws one quad into one framebuffer: the render-target form passes its framebuffer and size to
 * the other form, which binds target, program and textures through scoped objects before drawing.
 */
#include "framework/pass_draw.h"

#include "host/scoped_bindings.h"

void DrawPass(const RenderTarget& target, ShaderProgram& program, const ScreenQuad& quad,
              std::initializer_list<PassTexture> textures,
              FunctionRef<void(ShaderProgram&)> setUniforms) {
    DrawPass(target.Framebuffer(), target.Width(), target.Height(), program, quad, textures,
             setUniforms);
}

void DrawPass(GLuint framebuffer, int width, int height, ShaderProgram& program,
              const ScreenQuad& quad, std::initializer_list<PassTexture> textures,
              FunctionRef<void(ShaderProgram&)> setUniforms) {
    ScopedFramebufferBinding framebufferBinding(framebuffer);
    glViewport(0, 0, width, height);
    ScopedProgramBinding programBinding(program.GetGLID());
    ScopedTextureUnits units;
    for (const PassTexture& input : textures) {
        units.Bind(input.unit, input.texture);
        glUniform1i(program.FindUniform(input.sampler), static_cast<GLint>(input.unit));
    }
    // The program is already bound here, so plain glUniform calls in the callback reach it; an
    // empty callback is skipped.
    if (setUniforms) {
        setUniforms(program);
    }
    quad.Draw();
}
