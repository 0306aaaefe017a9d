#pragma once

// What a VJ host does around the plugin each frame, for tests and benchmarks: an RGBA8 input
// texture (its allocated size may exceed the picture), a host framebuffer with its own
// colour texture, the host's viewport, time and beat, then code 17 — all through plugMain.

#include "host/gl_headers.h"
#include "tests/support/plugin_module.h"

#include <cstdint>
#include <string>
#include <vector>

// The GL state a host expects to find unchanged after the plugin's frame.
struct HostGlState {
    GLint drawFramebuffer, readFramebuffer;
    GLint viewport[4];
    GLint program, activeTexture, vertexArray;
    GLint textures[16];
    GLint arrayBuffer, elementBuffer, pixelPackBuffer, pixelUnpackBuffer, uniformBuffer;
    GLint packAlignment, unpackAlignment;
    GLfloat clearColor[4];
    GLboolean blend, depthTest, cullFace, scissorTest;
    GLboolean colorMask[4];

    static HostGlState Capture();
    // Names what differs from other, or "" when nothing does.
    std::string DifferencesFrom(const HostGlState& other) const;
};

// The host's side of a frame: the input texture and the host framebuffer.
class HostSurface {
  public:
    // Output (viewport) size, picture size and the allocated input texture size.
    HostSurface(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                int allocatedWidth = 0, int allocatedHeight = 0);
    ~HostSurface();
    HostSurface(const HostSurface&) = delete;
    HostSurface& operator=(const HostSurface&) = delete;

    // Straight-alpha RGBA8 pixels of the picture, bottom row first; premultiplied on upload.
    void SetPicture(const std::vector<uint8_t>& rgba);
    // Picture from a function of pixel position returning straight RGBA in 0..1.
    template <typename F> void SetPicture(F pixel);

    // Binds the host framebuffer and sets the viewport, as a host does before code 17.
    void BindForFrame() const;
    // The texture record and frame record code 17 receives; valid while the surface lives.
    ffgl::ProcessOpenGLStruct* FrameRecord();
    // The host framebuffer's pixels, premultiplied RGBA8, bottom row first.
    std::vector<uint8_t> ReadOutput() const;

    int OutputWidth() const { return outputWidth; }
    int OutputHeight() const { return outputHeight; }
    GLuint InputTexture() const { return inputTexture; }
    GLuint HostFramebuffer() const { return framebuffer; }

  private:
    int outputWidth, outputHeight, pictureWidth, pictureHeight, allocatedWidth, allocatedHeight;
    GLuint inputTexture = 0;
    GLuint framebuffer = 0;
    GLuint colourTexture = 0;
    ffgl::TextureInfo texture{};
    ffgl::TextureInfo* textures[1] = {&texture};
    ffgl::ProcessOpenGLStruct frame{};
};

// A host driving the plugin module through plugMain only.
class HostHarness : public HostSurface {
  public:
    using HostSurface::HostSurface;
    ~HostHarness() { Deinstantiate(); }

    bool Instantiate();
    void Deinstantiate();
    void* Instance() const { return instance; }

    uint32_t SetParam(const std::string& name, float value);
    // Runs one frame at the given host time; returns plugMain's answer.
    uint32_t Frame(double seconds, float barPhase = 0.0f);
    // What the last frame's code 17 changed of the host's GL state ("" = nothing), and the
    // GL error it left behind.
    const std::string& LastFrameStateChanges() const { return stateChanges; }
    GLenum LastFrameError() const { return frameError; }
    // Names of the plugin's parameters, index = position.
    const std::vector<std::string>& ParamNames() const { return paramNames; }

  private:
    void* instance = nullptr;
    std::vector<std::string> paramNames;
    std::string stateChanges;
    GLenum frameError = GL_NO_ERROR;
};

template <typename F> void HostSurface::SetPicture(F pixel) {
    std::vector<uint8_t> rgba(static_cast<size_t>(pictureWidth) * pictureHeight * 4);
    for (int y = 0; y < pictureHeight; ++y) {
        for (int x = 0; x < pictureWidth; ++x) {
            const auto c = pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                const float v = c[k] < 0.0f ? 0.0f : (c[k] > 1.0f ? 1.0f : c[k]);
                rgba[(static_cast<size_t>(y) * pictureWidth + x) * 4 + k] =
                    static_cast<uint8_t>(v * 255.0f + 0.5f);
            }
        }
    }
    SetPicture(rgba);
}

// Writes premultiplied RGBA8 pixels (bottom row first) as a PNG, for looking at results.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
