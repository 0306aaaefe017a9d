#pragma once

// Debris: up to 96 small pieces flung off the performer where the body moves. They fly with
// drag, gravity and spin, bounce off the moving body, a floor and the frame's sides, and are
// drawn over the effect's picture (or, further back, behind its opaque parts), each carrying
// a patch of the picture cut out at its birth. How they move and look is the material's.
//
// Everything runs on the GPU: the pieces' state lives in four 96 x 1 float textures that the
// simulation advances once a frame in four draws (one per state layer, all computing the same
// step), a 384 x 256 atlas keeps a 32 x 32 tile of picture per piece, and the draw composites
// the pieces with the effect's picture into the host's framebuffer. The CPU reads nothing
// back; it only sets uniforms.
//
// The draw (DebrisDraw) visits, at each pixel, only the pieces that can touch its tile.
//
// The state persists while debris is off and resumes when it comes back. Release frees the
// programs and textures; piece time and the frame counter survive it.

#include "framework/debris/debris_atlas.h"
#include "framework/debris/debris_draw.h"
#include "framework/debris/debris_materials.h"
#include "framework/render_target.h"
#include "framework/render_target_pool.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

#include <array>
#include <cstdint>
#include <vector>

// What one debris frame works with.
struct DebrisFrame {
    float frameDt; // this frame's interval, seconds
    float amount;  // "Debris"
    float collide; // "Collide"
    float ground;  // "Ground"
    float inertia; // "Inertia"
    GLuint maskField;
    GLuint motionField; // 0 for an effect without the motion field
    GLuint physField;
    int hostViewport[4]; // where the draw writes the final picture
};

class DebrisSystem {
  public:
    static constexpr int kPieces = 96; // the shaders' DEBRIS_PIECES
    static constexpr int kLayers = 4;

    // Starts compiling every debris program in `batch`: the simulation, the atlas update and
    // the draw's programs for all nine shapes, so that picking a material never waits for a
    // compile. Debris stays off when any of them fails.
    void Compile(ProgramBatch& batch);
    // Every debris program, compiled or not.
    std::vector<ShaderProgram*> Programs();
    // Everything a debris frame at this render size needs besides the programs: the pooled
    // output and the state, made and cleared on first need. True when debris can run this
    // frame; an allocation that fails is tried again on the next.
    bool Setup(int width, int height);
    // What the main pass draws into on a debris frame: the render size, RGBA8.
    const RenderTarget& Output() const { return output.entry->target; }
    // A debris frame: Simulate, then Composite.
    void Run(const DebrisMaterial& material, const DebrisFrame& frame, const ScreenQuad& quad);
    // One step of every piece (births included) and the atlas tiles of the newborn.
    void Simulate(const DebrisMaterial& material, const DebrisFrame& frame, const ScreenQuad& quad);
    // The pieces drawn with Output() into the host's framebuffer (bound on entry) in the host
    // viewport.
    void Composite(const DebrisMaterial& material, const DebrisFrame& frame,
                   const ScreenQuad& quad);
    void Release();

    // The current state layer (0..3) and atlas, the reach tiles, and the running numbers.
    const RenderTarget& State(int layer) const { return state[layer][current]; }
    const RenderTarget& Atlas() const { return atlas[current]; }
    const RenderTarget& Reach() const { return reachTiles; }
    // Some program failed to compile: debris stays off.
    bool Failed() const;
    float PieceTime() const { return pieceTime; }
    uint32_t FrameCounter() const { return frameCounter; }

  private:
    float Aspect() const;
    void ReleasePrograms();
    bool MakeState();
    void ReleaseState();

    ShaderProgram simulationProgram;
    DebrisAtlas atlasUpdate;
    DebrisDraw draw;
    PooledTargetHolder output;
    RenderTarget state[kLayers][2];
    RenderTarget atlas[2];
    RenderTarget reachTiles;
    int current = 0;
    int storedSize[2] = {0, 0};
    float pieceTime = 0.0f;
    uint32_t frameCounter = 0;
};
