/*
 * Compiles the programs of the debris draw and runs its passes in a fixed order: marks into
 * reachTiles, then the plain picture, then one instanced draw over it with the shape program. Run
 * expects every program to be linked, which Ready reports, and the target framebuffer to be bound
 * by the caller. The passes share the four state textures, and the last one depends on the marks
 * the first has just written.
 */
#include "framework/debris/debris_draw.h"

#include "framework/pass_draw.h"
#include "host/scoped_bindings.h"
#include "shaders/shader_sources.h"

#include <algorithm>
#include <string>

namespace {

// The draw shader with one line of defines after its version line.
std::string DrawText(const std::string& defines) {
    std::string text = shaders::kDebrisDraw;
    // GLSL wants #version ahead of any other directive, so the defines go in after the first
    // newline and not at the very start.
    text.insert(text.find('\n') + 1, defines);
    return text;
}

// Clamps the index, so a shape outside the table takes the nearest program: -1 gives 0 and 9 gives
// 8.
ShaderProgram& ProgramFor(std::array<ShaderProgram, kDebrisShapeCount>& programs, int shape) {
    return programs[static_cast<size_t>(std::clamp(shape, 0, kDebrisShapeCount - 1))];
}

} // namespace

void DebrisDraw::Compile(ProgramBatch& batch) {
    batch.Add(reachProgram, shaders::kPassVertex, shaders::kDebrisReach);
    batch.Add(pictureProgram, shaders::kPassVertex, DrawText("#define DEBRIS_PICTURE_ONLY\n"));
    // The loop index becomes DEBRIS_SHAPE and is also the slot Run looks up by mShape, so the
    // order must stay that of the DebrisShape enum.
    for (size_t shape = 0; shape < shapePrograms.size(); ++shape) {
        batch.Add(shapePrograms[shape], shaders::kDebrisTiles,
                  DrawText("#define DEBRIS_SHAPE " + std::to_string(shape) + "\n"));
    }
}

bool DebrisDraw::Ready() const {
    bool ready = reachProgram.IsLinked() && pictureProgram.IsLinked();
    for (const ShaderProgram& program : shapePrograms) {
        ready = ready && program.IsLinked();
    }
    return ready;
}

// The pointers lead into this object, so they hold only while it lives and is not moved.
void DebrisDraw::AppendPrograms(std::vector<ShaderProgram*>& programs) {
    programs.push_back(&reachProgram);
    programs.push_back(&pictureProgram);
    for (ShaderProgram& program : shapePrograms) {
        programs.push_back(&program);
    }
}

void DebrisDraw::Run(const DebrisMaterial& material, const DebrisDrawInputs& inputs,
                     const RenderTarget& reachTiles, const ScreenQuad& quad) {
    const int* viewport = inputs.viewport;
    DrawPass(reachTiles, reachProgram, quad,
             {{0, "s0Tex", inputs.state[0]},
              {1, "s1Tex", inputs.state[1]},
              {2, "s2Tex", inputs.state[2]},
              {3, "s3Tex", inputs.state[3]}},
             [&](ShaderProgram& p) {
                 glUniform1f(p.FindUniform("aspect"), inputs.aspect);
                 glUniform1f(p.FindUniform("lastDt"), inputs.lastDt);
                 // One pixel in frame heights, about 0.00093 for a viewport 1080 high; the max
                 // keeps a height of 0 from dividing by zero.
                 glUniform1f(p.FindUniform("pixel"),
                             1.0f / static_cast<float>(std::max(viewport[3], 1)));
                 SendDebrisMaterial(p, material);
             });

    // The reach pass draws into a 32 x 19 target, so the viewport has to be set again for the
    // frame.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    ScopedTextureUnits units;
    const std::pair<const char*, GLuint> textures[] = {
        {"fxTex", inputs.picture},         {"atlasTex", inputs.atlas}, {"s0Tex", inputs.state[0]},
        {"s1Tex", inputs.state[1]},        {"s2Tex", inputs.state[2]}, {"s3Tex", inputs.state[3]},
        {"reachTex", reachTiles.Texture()}};
    for (size_t unit = 0; unit < std::size(textures); ++unit) {
        units.Bind(static_cast<GLuint>(unit), textures[unit].second);
    }
    const float viewportRect[4] = {static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                                   static_cast<float>(viewport[2]),
                                   static_cast<float>(viewport[3])};
    // The picture everywhere, then the tiles with pieces drawn over it in full.
    for (ShaderProgram* program : {&pictureProgram, &ProgramFor(shapePrograms, material.mShape)}) {
        ScopedProgramBinding binding(program->GetGLID());
        for (size_t unit = 0; unit < std::size(textures); ++unit) {
            // The textures stay on their units for both draws, but uniforms belong to a program,
            // so each one needs its own sampler numbers and values.
            glUniform1i(program->FindUniform(textures[unit].first), static_cast<GLint>(unit));
        }
        glUniform4fv(program->FindUniform("viewport"), 1, viewportRect);
        glUniform1f(program->FindUniform("aspect"), inputs.aspect);
        glUniform1f(program->FindUniform("ptime"), inputs.pieceTime);
        glUniform1f(program->FindUniform("lastDt"), inputs.lastDt);
        SendDebrisMaterial(*program, material);
        if (program == &pictureProgram) {
            quad.Draw();
        } else {
            // 32 x 18 gives 576 instances, one for each grid tile.
            quad.DrawInstanced(kTilesX * kTilesY);
        }
    }
}

void DebrisDraw::Release() {
    reachProgram.Release();
    pictureProgram.Release();
    for (ShaderProgram& program : shapePrograms) {
        program.Release();
    }
}
