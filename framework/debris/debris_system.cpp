/*
 * Steps the pieces and draws them, keeping two copies of each state layer and of the atlas.
 * Simulate reads the copies at index current, writes the others and then flips the index, so
 * Composite and the accessors see the newest step. A frame needs Setup to return true first, then
 * the effect's picture drawn into Output(), then Run. The single index serves both state and
 * atlas, which keeps each piece matched to its tile.
 */
#include "framework/debris/debris_system.h"

#include "framework/pass_draw.h"
#include "shaders/shader_sources.h"

#include <algorithm>
#include <cmath>
#include <string>

void DebrisSystem::Compile(ProgramBatch& batch) {
    batch.Add(simulationProgram, shaders::kPassVertex, shaders::kDebrisSimulation);
    atlasUpdate.Compile(batch);
    draw.Compile(batch);
}

std::vector<ShaderProgram*> DebrisSystem::Programs() {
    std::vector<ShaderProgram*> programs{&simulationProgram, &atlasUpdate.Program()};
    draw.AppendPrograms(programs);
    return programs;
}

bool DebrisSystem::Failed() const {
    return !simulationProgram.IsLinked() || !atlasUpdate.Ready() || !draw.Ready();
}

void DebrisSystem::ReleasePrograms() {
    simulationProgram.Release();
    atlasUpdate.Release();
    draw.Release();
}

// All eleven targets, or none: the four state pairs, the atlas pair and the reach tiles,
// cleared to zero, so that every piece starts dead.
bool DebrisSystem::MakeState() {
    // One missing target is enough to rebuild the whole set, since a piece's state and its tile
    // are only of use together.
    bool complete = reachTiles.Exists() && atlas[0].Exists() && atlas[1].Exists();
    for (const auto& pair : state) {
        complete = complete && pair[0].Exists() && pair[1].Exists();
    }
    if (complete) {
        return true;
    }
    ReleaseState(); // whatever part of an earlier set is left
    // Once an allocation fails, the && chain skips the rest, and the part already made is released
    // below.
    bool made = reachTiles.Allocate(DebrisDraw::kReachWidth, DebrisDraw::kReachHeight, GL_RGBA32F);
    for (auto& pair : state) {
        for (RenderTarget& layer : pair) {
            made = made && layer.Allocate(kPieces, 1, GL_RGBA32F);
        }
    }
    for (RenderTarget& target : atlas) {
        made = made && target.Allocate(DebrisAtlas::kWidth, DebrisAtlas::kHeight, GL_RGBA8);
    }
    if (!made) {
        ReleaseState();
        return false;
    }
    for (const auto& pair : state) {
        pair[0].Clear();
        pair[1].Clear();
    }
    atlas[0].Clear();
    atlas[1].Clear();
    reachTiles.Clear();
    return true;
}

bool DebrisSystem::Setup(int width, int height) {
    if (width < 1 || height < 1 || Failed()) {
        return false;
    }
    // If MakeState fails the output stays held, and the next Setup asks for both again.
    if (!AcquirePooledTarget(output, width, height) || !MakeState()) {
        return false;
    }
    storedSize[0] = width;
    storedSize[1] = height;
    return true;
}

void DebrisSystem::Run(const DebrisMaterial& material, const DebrisFrame& frame,
                       const ScreenQuad& quad) {
    Simulate(material, frame, quad);
    Composite(material, frame, quad);
}

// Width over height of the last successful Setup, or about 16:9 when there is none.
float DebrisSystem::Aspect() const {
    return storedSize[1] > 0 ? static_cast<float>(storedSize[0]) / static_cast<float>(storedSize[1])
                             : 1.7778f;
}

void DebrisSystem::Simulate(const DebrisMaterial& material, const DebrisFrame& frame,
                            const ScreenQuad& quad) {
    const float aspect = Aspect();
    // Wrapping at 4096 s keeps the float fine enough to add short frames: just below it,
    // neighbouring values are about 0.00024 s apart.
    pieceTime = std::fmod(pieceTime + frame.frameDt, 4096.0f);
    ++frameCounter; // unsigned: wraps where a signed counter would overflow
    // The first frame gives 1.61803. The remainder keeps the seed under about 6164, and the added
    // 1 keeps it from being 0 when the counter is a multiple of 9973.
    const float seed = static_cast<float>(frameCounter % 9973u) * 0.61803f + 1.0f;
    const GLuint picture = Output().Texture();
    const int next = 1 - current;

    // Each layer is drawn from the same old state with the same seed, so the four draws agree on
    // one step. Flipping inside the loop would feed later layers a mix of old and new.
    for (int layer = 0; layer < kLayers; ++layer) {
        DrawPass(state[layer][next], simulationProgram, quad,
                 {{0, "fxTex", picture},
                  {1, "s0Tex", state[0][current].Texture()},
                  {2, "s1Tex", state[1][current].Texture()},
                  {3, "s2Tex", state[2][current].Texture()},
                  {4, "physTex", frame.physField},
                  {5, "fieldTex", frame.maskField},
                  {6, "motionTex", frame.motionField != 0 ? frame.motionField : frame.maskField},
                  {7, "s3Tex", state[3][current].Texture()}},
                 [&](ShaderProgram& p) {
                     // Without a motion field the mask stands in on unit 6, so the sampler still
                     // has a texture, and 0 here tells the shader so.
                     glUniform1f(p.FindUniform("useMotion"), frame.motionField != 0 ? 1.0f : 0.0f);
                     // "Light" has a factor of 0, so its pieces get no collision whatever
                     // "Collide" says.
                     glUniform1f(p.FindUniform("mCollide"), frame.collide * material.collideFactor);
                     glUniform1f(p.FindUniform("mFloor"), frame.ground);
                     glUniform1f(p.FindUniform("dt"), frame.frameDt);
                     glUniform1f(p.FindUniform("amount"), frame.amount);
                     glUniform1f(p.FindUniform("inertia"), frame.inertia);
                     glUniform1f(p.FindUniform("seed"), seed);
                     glUniform1f(p.FindUniform("stage"), static_cast<float>(layer));
                     glUniform1f(p.FindUniform("aspect"), aspect);
                     SendDebrisMaterial(p, material);
                 });
    }
    // Runs after the loop because it reads the new layers 0 and 2, and before the flip because it
    // still needs the old atlas as its source.
    atlasUpdate.Update(atlas[current], atlas[next], picture, state[0][next].Texture(),
                       state[2][next].Texture(), aspect, quad);
    current = next;
}

void DebrisSystem::Composite(const DebrisMaterial& material, const DebrisFrame& frame,
                             const ScreenQuad& quad) {
    const int* host = frame.hostViewport;
    const DebrisDrawInputs inputs{
        Output().Texture(),
        Atlas().Texture(),
        {State(0).Texture(), State(1).Texture(), State(2).Texture(), State(3).Texture()},
        Aspect(),
        pieceTime,
        frame.frameDt,
        {host[0], host[1], host[2], host[3]}};
    draw.Run(material, inputs, reachTiles, quad);
}

// The index current is not reset: MakeState clears both copies, so either can be the first one
// read.
void DebrisSystem::Release() {
    ReleasePrograms();
    ReleasePooledTarget(output);
    ReleaseState();
    storedSize[0] = storedSize[1] = 0;
}

void DebrisSystem::ReleaseState() {
    for (auto& pair : state) {
        pair[0].Release();
        pair[1].Release();
    }
    atlas[0].Release();
    atlas[1].Release();
    reachTiles.Release();
}
