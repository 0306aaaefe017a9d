/*
 * Makes the next atlas in two GPU steps, a blit of the previous one and an instanced draw over it.
 * The blit has to come first, or it would wipe out the tiles just cut.
 */
#include "framework/debris/debris_atlas.h"

#include "host/scoped_bindings.h"
#include "shaders/shader_sources.h"

void DebrisAtlas::Compile(ProgramBatch& batch) {
    batch.Add(program, shaders::kDebrisNewbornTiles, shaders::kDebrisAtlas);
}

void DebrisAtlas::Update(const RenderTarget& previous, const RenderTarget& next, GLuint picture,
                         GLuint state0, GLuint state2, float aspect, const ScreenQuad& quad) {
    ScopedFramebufferBinding drawTarget(next.Framebuffer(), GL_DRAW_FRAMEBUFFER);
    {
        // Only the read binding ends with this block; next stays bound for the draw below.
        ScopedFramebufferBinding readSource(previous.Framebuffer(), GL_READ_FRAMEBUFFER);
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    glViewport(0, 0, kWidth, kHeight);
    ScopedProgramBinding binding(program.GetGLID());
    ScopedTextureUnits units;
    const std::pair<const char*, GLuint> textures[] = {
        {"fxTex", picture}, {"s0Tex", state0}, {"s2Tex", state2}};
    for (size_t unit = 0; unit < std::size(textures); ++unit) {
        units.Bind(static_cast<GLuint>(unit), textures[unit].second);
        glUniform1i(program.FindUniform(textures[unit].first), static_cast<GLint>(unit));
    }
    glUniform1f(program.FindUniform("aspect"), aspect);
    // 12 x 8 gives 96 instances, one per tile, as the CPU does not know which pieces were born.
    quad.DrawInstanced(kColumns * kRows);
}

void DebrisAtlas::Release() {
    program.Release();
}
