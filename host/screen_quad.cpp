/*
 * Uploads two fixed triangles that cover clip space from -1 to 1 and records their layout in a
 * vertex array, so that a draw needs only that array bound. Create must succeed before either draw
 * call.
 */
#include "host/screen_quad.h"

#include "host/scoped_bindings.h"

namespace {

struct QuadVertex {
    float u, v, x, y, z;
};
static_assert(sizeof(QuadVertex) == 20, "quad vertices are five packed floats");

// The bottom left and top right corners appear twice, since GL_TRIANGLES shares no vertices
// between triangles.
constexpr QuadVertex kQuadVertices[6] = {
    {0.0f, 1.0f, -1.0f, 1.0f, 0.0f},  {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, -1.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f, -1.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},   {1.0f, 0.0f, 1.0f, -1.0f, 0.0f},
};

} // namespace

bool ScreenQuad::Create() {
    if (!vertexArray.Create() || !vertexBuffer.Create()) {
        // The vertex array may already exist when the buffer fails, so both are dropped.
        Release();
        return false;
    }
    ScopedVertexArrayBinding vao(vertexArray.Get());
    ScopedBufferBinding vbo(GL_ARRAY_BUFFER, vertexBuffer.Get());
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // This call ties the attribute to the buffer bound now. The position starts 8 bytes into each
    // 20-byte vertex, after u and v.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(offsetof(QuadVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(offsetof(QuadVertex, u)));
    return true;
}

void ScreenQuad::Draw() const {
    ScopedVertexArrayBinding vao(vertexArray.Get());
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void ScreenQuad::DrawInstanced(int instances) const {
    ScopedVertexArrayBinding vao(vertexArray.Get());
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, instances);
}

void ScreenQuad::Release() {
    vertexBuffer.Release();
    vertexArray.Release();
}
