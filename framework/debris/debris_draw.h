#pragma once

// The debris draw: the pieces composited with the effect's picture into the bound
// framebuffer, in three draws. The reach pass marks, for each tile of a 32 x 18 grid over the
// frame, the pieces that can touch it (in the floor band, with their shadows too); then the whole
// frame is drawn with a program that only copies the picture (clamped to premultiplied, as the full
// draw leaves it), and the tiles with marks are drawn over it with the material's shape program,
// which visits only the marked pieces. The result equals, bit for bit, a draw that visits all 96
// pieces at every pixel.
//
// On the software rasteriser every branch that samples a texture costs as much as if taken,
// so the shape is compiled in (one program per shape, all nine made at instantiation) and the
// tiles without pieces never reach the loop.

#include "framework/debris/debris_materials.h"
#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

#include <array>
#include <vector>

// What one debris draw reads.
struct DebrisDrawInputs {
    GLuint picture;  // the effect's picture, premultiplied
    GLuint atlas;    // the pieces' tiles
    GLuint state[4]; // the four state layers, 96 x 1
    float aspect;    // of the picture
    float pieceTime; // seconds, for twinkles and blinks
    float lastDt;    // the last step's interval, seconds
    int viewport[4]; // where the picture goes in the bound framebuffer
};

class DebrisDraw {
  public:
    static constexpr int kTilesX = 32; // the shaders' DEBRIS_TILES_X, _Y
    static constexpr int kTilesY = 18;
    // The camera's distance from the picture's plane in frame heights (DEBRIS_CAMERA): a piece
    // at depth z is seen kCameraDistance / (kCameraDistance + z) times its size.
    static constexpr float kCameraDistance = 2.0f;
    // The reach target: a row of marks per tile row, and one more for the floor shadows.
    static constexpr int kReachWidth = kTilesX;
    static constexpr int kReachHeight = kTilesY + 1;

    // Starts compiling the reach, picture and shape programs in `batch`.
    void Compile(ProgramBatch& batch);
    // Every program compiled.
    bool Ready() const;
    void AppendPrograms(std::vector<ShaderProgram*>& programs);
    // The draw, into the bound framebuffer; reachTiles (kReachWidth x kReachHeight, RGBA32F)
    // takes the marks. Leaves the viewport at inputs.viewport.
    void Run(const DebrisMaterial& material, const DebrisDrawInputs& inputs,
             const RenderTarget& reachTiles, const ScreenQuad& quad);
    void Release();

  private:
    ShaderProgram reachProgram;
    ShaderProgram pictureProgram;
    std::array<ShaderProgram, kDebrisShapeCount> shapePrograms;
};
