#pragma once

// The full-screen quad every pass draws: six vertices {u, v, x, y, z}, attribute 0 the
// position and attribute 1 the texture coordinate. Empty until Create; Release frees it.

#include "host/gl_headers.h"

class ScreenQuad {
  public:
    ScreenQuad() = default;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    bool Create();
    void Draw() const;
    void Release();
    bool IsCreated() const { return vertexArray != 0; }

  private:
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
};
