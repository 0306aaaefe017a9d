/*
 * Follows moving layers over the field grid and writes their displacement to the inertia target.
 * The passes form a chain: luma, sums, birth search, table, layers, tidying, shown, each reading
 * what earlier ones wrote. ride.index stays on last frame's targets until the end, so history is
 * read at current and this frame's results at next. The sums and the birth search have no pair, as
 * they only feed the table pass.
 */
#include "framework/passes/ride_layers.h"

#include "framework/pass_draw.h"
#include "host/scoped_bindings.h"

#include <utility>

namespace {

// The sums: one point per field texel, added into its layer's texel of both sums targets.
void DrawSums(ShaderProgram& program, const RideInputs& inputs, const float gridSize[2],
              RideLayerTargets& ride) {
    const int current = ride.index;
    const int next = 1 - current;
    // Blending adds to what the targets already hold, so both must start each frame from zero.
    ride.sums[0].Clear();
    ride.sums[1].Clear();
    ScopedFramebufferBinding framebuffer(ride.sumsOutputs.Get());
    // One pixel per layer slot in a single row, so a point's horizontal position alone selects the
    // layer it adds to.
    glViewport(0, 0, kRideSlots, 1);
    ScopedProgramBinding programBinding(program.GetGLID());
    ScopedTextureUnits units;
    // The luma pass has already written this frame's luma at next, so lumaTex comes from there and
    // lastLumaTex from current. Layers and tables have no new version yet and are read at current.
    const struct {
        const char* name;
        GLuint texture;
    } samplers[] = {{"layerTex", ride.layerPair[current].Texture()},
                    {"lumaTex", ride.lumaPair[next].Texture()},
                    {"lastLumaTex", ride.lumaPair[current].Texture()},
                    {"tableATex", ride.tableA[current].Texture()},
                    {"tableBTex", ride.tableB[current].Texture()}};
    GLuint unit = 0;
    for (const auto& sampler : samplers) {
        units.Bind(unit, sampler.texture);
        glUniform1i(program.FindUniform(sampler.name), static_cast<GLint>(unit));
        ++unit;
    }
    glUniform2fv(program.FindUniform("gridSize"), 1, gridSize);
    glUniform1f(program.FindUniform("dt"), inputs.frameDt);
    const ScopedAdditiveBlend blend;
    // Each point must land on its layer's texel alone, whatever point size the host left set.
    const ScopedEnable pointSizeFromShader(GL_PROGRAM_POINT_SIZE);
    ScopedVertexArrayBinding vertexArray(ride.points.Get());
    // gridSize is float for the uniform; whole numbers of this size convert back exactly. A grid
    // of 100 by 50 would draw 5000 points.
    glDrawArrays(GL_POINTS, 0,
                 static_cast<GLsizei>(gridSize[0]) * static_cast<GLsizei>(gridSize[1]));
}

} // namespace

void RenderRide(const RidePrograms& programs, const ScreenQuad& quad, const RideInputs& inputs,
                FieldGrid& grid) {
    RideLayerTargets& ride = grid.ride;
    const int current = ride.index;
    const int next = 1 - current;
    const float gridSize[2] = {static_cast<float>(kFieldWidth), static_cast<float>(grid.height)};
    const float texel[2] = {1.0f / gridSize[0], 1.0f / gridSize[1]};
    const float warm = ride.warm < 1 ? 1.0f : 0.0f;

    // Must come first: the sums, birth, layers and tidy passes all sample this luma at next.
    DrawPass(ride.lumaPair[next], programs.luma, quad, {{0, "inputTexture", inputs.inputTexture}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV);
                 glUniform2fv(p.FindUniform("fieldTexel"), 1, texel);
             });

    DrawSums(programs.sums, inputs, gridSize, ride);

    // Searches on even counts: 0, 2, 4. On odd ones birthSearch still holds the older result, and
    // birthSearched at 0 tells the table pass so.
    const bool birthSearched = ride.frames % 2 == 0;
    if (birthSearched) {
        DrawPass(ride.birthSearch, programs.birth, quad,
                 {{0, "layerTex", ride.layerPair[current].Texture()},
                  {1, "lumaTex", ride.lumaPair[next].Texture()},
                  {2, "lastLumaTex", ride.lumaPair[current].Texture()}},
                 nullptr);
    }

    // Writes both next tables in one draw, from last frame's tables and this frame's sums.
    DrawPass(ride.tableOutputs[next].Get(), kRideSlots, 1, programs.table, quad,
             {{0, "tableATex", ride.tableA[current].Texture()},
              {1, "tableBTex", ride.tableB[current].Texture()},
              {2, "sums0Tex", ride.sums[0].Texture()},
              {3, "sums1Tex", ride.sums[1].Texture()},
              {4, "birthTex", ride.birthSearch.Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("gridSize"), 1, gridSize);
                 glUniform1f(p.FindUniform("dt"), inputs.frameDt);
                 glUniform1f(p.FindUniform("inertia"), inputs.inertia);
                 glUniform1f(p.FindUniform("warm"), warm);
                 glUniform1f(p.FindUniform("birthSearched"), birthSearched ? 1.0f : 0.0f);
             });

    // Reads the tables at next, so it has to follow the table pass; the layer ids and luma of last
    // frame still come from current.
    DrawPass(ride.layerPair[next], programs.layers, quad,
             {{0, "layerTex", ride.layerPair[current].Texture()},
              {1, "lumaTex", ride.lumaPair[next].Texture()},
              {2, "lastLumaTex", ride.lumaPair[current].Texture()},
              {3, "tableATex", ride.tableA[next].Texture()},
              {4, "tableBTex", ride.tableB[next].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("gridSize"), 1, gridSize);
                 glUniform1f(p.FindUniform("dt"), inputs.frameDt);
                 glUniform1f(p.FindUniform("warm"), warm);
             });

    // Tidied twice: a hole closes, then what it enclosed.
    for (const auto& [from, to] : {std::pair{&ride.layerPair[next], &ride.fillScratch},
                                   std::pair{&ride.fillScratch, &ride.layerPair[next]}}) {
        // The first round draws into fillScratch and the second back, since a pass cannot sample
        // the texture it writes. An even number of rounds leaves the result in layerPair[next],
        // where the shown pass and the next frame read it.
        DrawPass(*to, programs.tidy, quad,
                 {{0, "layerTex", from->Texture()},
                  {1, "lumaTex", ride.lumaPair[next].Texture()},
                  {2, "tableBTex", ride.tableB[next].Texture()}},
                 nullptr);
    }

    DrawPass(grid.inertiaTarget, programs.shown, quad,
             {{0, "layerTex", ride.layerPair[next].Texture()},
              {1, "tableATex", ride.tableA[next].Texture()},
              {2, "tableBTex", ride.tableB[next].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("gridSize"), 1, gridSize);
                 glUniform1f(p.FindUniform("inertia"), inputs.inertia);
             });

    // Flipped last because DrawSums takes current and next from ride.index itself; an earlier flip
    // would swap its old and new textures.
    ride.index = next;
    ++ride.frames;
    if (ride.warm > 0) {
        --ride.warm;
    }
}
