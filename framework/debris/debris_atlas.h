#pragma once

// The debris atlas update: each piece keeps a 32 x 32 tile of the picture cut out at its
// birth, in a 384 x 256 atlas of 12 x 8 tiles. A frame copies the previous atlas into the
// next and redraws only the tiles of the pieces born in it, so that its cost follows the
// births rather than the atlas's size.

#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

class DebrisAtlas {
  public:
    // One tile per piece, as the shaders' DEBRIS_ATLAS_COLUMNS, _ROWS and DEBRIS_TILE_TEXELS.
    static constexpr int kColumns = 12;
    static constexpr int kRows = 8;
    static constexpr int kTileTexels = 32;
    static constexpr int kWidth = kColumns * kTileTexels;
    static constexpr int kHeight = kRows * kTileTexels;

    void Compile(ProgramBatch& batch);
    bool Ready() const { return program.IsLinked(); }
    ShaderProgram& Program() { return program; }
    // next becomes previous with the newborn tiles cut from the picture. state0 and state2
    // are the new state's layers 0 and 2. Leaves the viewport at the atlas's size.
    void Update(const RenderTarget& previous, const RenderTarget& next, GLuint picture,
                GLuint state0, GLuint state2, float aspect, const ScreenQuad& quad);
    void Release();

  private:
    ShaderProgram program;
};
