#pragma once

// The full-screen quad every pass draws: six vertices {u, v, x, y, z}, attribute 0 the
// position and attribute 1 the texture coordinate. Empty until Create; Release frees it.

#include "host/gl_objects.h"

class ScreenQuad {
  public:
    bool Create();
    void Draw() const;
    // The quad drawn `instances` times, for a vertex shader that places each by gl_InstanceID.
    void DrawInstanced(int instances) const;
    void Release();
    bool IsCreated() const { return vertexArray.Exists(); }

  private:
    GlVertexArray vertexArray;
    GlBuffer vertexBuffer;
};
