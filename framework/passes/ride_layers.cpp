/*
 * Follows moving layers with a chain of GPU passes, each reading what earlier ones drew. Luma
 * comes first, then the per-layer sums, the birth search on alternate frames, the layer table, the
 * layer ids, two tidying draws and last the inertia field. Luma, layers and tables are pairs
 * sharing one index: current holds last frame's state, next receives this frame's, and the index
 * moves only at the end. Setup must have succeeded before Run, and SitOut restarts the warm-up
 * without freeing anything.
 */
#include "framework/passes/ride_layers.h"

#include "framework/field_size.h"
#include "framework/pass_draw.h"
#include "host/scoped_bindings.h"

#include <utility>

bool InertiaRide::Setup(int height) {
    Release();
    bool ok = inertiaTarget.Allocate(kFieldWidth, height, GL_RGBA16F);
    for (int k = 0; ok && k < 2; ++k) {
        // Eight bits a channel are enough for the layers, whose ids are stored as id / 255 and
        // number no more than a few, while the tables and sums need floats.
        ok = lumaPair[k].Allocate(kFieldWidth, height, GL_RGBA16F) &&
             layerPair[k].Allocate(kFieldWidth, height, GL_RGBA8) &&
             sums[k].Allocate(kRideSlots, 1, GL_RGBA32F) &&
             tableA[k].Allocate(kRideSlots, 1, GL_RGBA32F) &&
             tableB[k].Allocate(kRideSlots, 1, GL_RGBA32F) &&
             AttachOutputs(tableOutputs[k], {&tableA[k], &tableB[k]});
    }
    // The lattice rows lie along the width of a one-texel-high target. A height of 144 gives (144
    // − 3 + 5) / 6 = 24 of them, at rows 3, 9 and so on up to 141.
    ok = ok && fillScratch.Allocate(kFieldWidth, height, GL_RGBA8) &&
         birthRows.Allocate(RideLatticeRows(height), 1, GL_RGBA32F) &&
         birthSearch.Allocate(kRideBirthSearch, kRideBirthSearch, GL_RGBA32F) &&
         AttachOutputs(sumsOutputs, {&sums[0], &sums[1]}) && points.Create();
    if (!ok) {
        Release();
        return false;
    }
    for (int k = 0; k < 2; ++k) {
        // The first run samples these before anything has drawn them. The sums are left out
        // because DrawSums clears them each time.
        for (const RenderTarget* target : {&lumaPair[k], &layerPair[k], &tableA[k], &tableB[k]}) {
            target->Clear(); // a cleared table has no layer
        }
    }
    index = 0;
    // Starting from 0 makes the first run search for births, so birthSearch is drawn before the
    // table pass first samples it.
    frames = 0;
    warm = 2;
    return true;
}

void InertiaRide::Release() {
    inertiaTarget.Release();
    for (int k = 0; k < 2; ++k) {
        for (RenderTarget* target :
             {&lumaPair[k], &layerPair[k], &sums[k], &tableA[k], &tableB[k]}) {
            target->Release();
        }
        tableOutputs[k].Release();
    }
    fillScratch.Release();
    birthRows.Release();
    birthSearch.Release();
    sumsOutputs.Release();
    points.Release();
}

namespace {

// The sums: one point per field texel, added into its layer's texel of both sums targets.
void DrawSums(InertiaRide& ride, const RideInputs& inputs, const float gridSize[2]) {
    ShaderProgram& program = ride.sumsProgram;
    const int current = ride.index;
    const int next = 1 - current;
    // Blending adds to what the targets already hold, so last frame's totals must go first.
    ride.sums[0].Clear();
    ride.sums[1].Clear();
    ScopedFramebufferBinding framebuffer(ride.sumsOutputs.Get());
    // One texel per layer slot, in a single row.
    glViewport(0, 0, kRideSlots, 1);
    ScopedProgramBinding programBinding(program.GetGLID());
    ScopedTextureUnits units;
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
    // All points of a layer fall on the same texel; without adding, only the last one drawn would
    // remain.
    const ScopedAdditiveBlend blend;
    // Each point must land on its layer's texel alone, whatever point size the host left set.
    const ScopedEnable pointSizeFromShader(GL_PROGRAM_POINT_SIZE);
    // A core profile context draws nothing without a bound vertex array, even when, as here, it
    // supplies no attributes.
    ScopedVertexArrayBinding vertexArray(ride.points.Get());
    glDrawArrays(GL_POINTS, 0,
                 static_cast<GLsizei>(gridSize[0]) * static_cast<GLsizei>(gridSize[1]));
}

} // namespace

void InertiaRide::Run(const ScreenQuad& quad, const RideInputs& inputs) {
    const int current = index;
    const int next = 1 - current;
    const int height = inertiaTarget.Height();
    const float gridSize[2] = {static_cast<float>(kFieldWidth), static_cast<float>(height)};
    const std::array<float, 2> texel = FieldTexel(height);
    // 0 for the first two runs after Setup or SitOut, then 1.
    const float rideWarm = warm < 1 ? 1.0f : 0.0f;

    // Drawn first because the sums, birth, layers and tidy passes all sample this frame's luma.
    DrawPass(lumaPair[next], lumaProgram, quad, {{0, "inputTexture", inputs.inputTexture}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV);
                 glUniform2fv(p.FindUniform("fieldTexel"), 1, texel.data());
             });

    DrawSums(*this, inputs, gridSize);

    // True on frames 0, 2, 4 and so on. On the others birthSearch still holds the previous frame's
    // result, and the table program is told so through the uniform of the same name.
    const bool birthSearched = frames % 2 == 0;
    if (birthSearched) {
        // Must come before the search, which reads these rows as rowsTex.
        DrawPass(birthRows, birthRowsProgram, quad, {{0, "layerTex", layerPair[current].Texture()}},
                 nullptr);
        DrawPass(birthSearch, birthProgram, quad,
                 {{0, "layerTex", layerPair[current].Texture()},
                  {1, "lumaTex", lumaPair[next].Texture()},
                  {2, "lastLumaTex", lumaPair[current].Texture()},
                  {3, "rowsTex", birthRows.Texture()}},
                 nullptr);
    }

    // Writes both next tables from the current ones, so the sums and births have to be ready by
    // now.
    DrawPass(tableOutputs[next].Get(), kRideSlots, 1, tableProgram, quad,
             {{0, "tableATex", tableA[current].Texture()},
              {1, "tableBTex", tableB[current].Texture()},
              {2, "sums0Tex", sums[0].Texture()},
              {3, "sums1Tex", sums[1].Texture()},
              {4, "birthTex", birthSearch.Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("gridSize"), 1, gridSize);
                 glUniform1f(p.FindUniform("dt"), inputs.frameDt);
                 glUniform1f(p.FindUniform("inertia"), inputs.inertia);
                 glUniform1f(p.FindUniform("warm"), rideWarm);
                 glUniform1f(p.FindUniform("birthSearched"), birthSearched ? 1.0f : 0.0f);
             });

    // Takes last frame's ids but this frame's tables, so it has to follow the table pass.
    DrawPass(layerPair[next], layersProgram, quad,
             {{0, "layerTex", layerPair[current].Texture()},
              {1, "lumaTex", lumaPair[next].Texture()},
              {2, "lastLumaTex", lumaPair[current].Texture()},
              {3, "tableATex", tableA[next].Texture()},
              {4, "tableBTex", tableB[next].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("gridSize"), 1, gridSize);
                 glUniform1f(p.FindUniform("dt"), inputs.frameDt);
                 glUniform1f(p.FindUniform("warm"), rideWarm);
             });

    // Tidied twice: a hole closes, then what it enclosed.
    for (const auto& [from, to] :
         {std::pair{&layerPair[next], &fillScratch}, std::pair{&fillScratch, &layerPair[next]}}) {
        // The first round draws the new layers into fillScratch and the second draws them back,
        // since a pass cannot sample its own target. The result ends in layerPair[next], where the
        // inertia pass and the next frame look for it.
        DrawPass(*to, tidyProgram, quad,
                 {{0, "layerTex", from->Texture()},
                  {1, "lumaTex", lumaPair[next].Texture()},
                  {2, "tableBTex", tableB[next].Texture()}},
                 nullptr);
    }

    DrawPass(inertiaTarget, inertiaProgram, quad,
             {{0, "layerTex", layerPair[next].Texture()},
              {1, "tableATex", tableA[next].Texture()},
              {2, "tableBTex", tableB[next].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("gridSize"), 1, gridSize);
                 glUniform1f(p.FindUniform("inertia"), inputs.inertia);
             });

    // Moved after the last pass, as this swaps luma, layers and tables together; what was next
    // becomes the state the following frame starts from.
    index = next;
    ++frames;
    if (warm > 0) {
        --warm;
    }
}
