#pragma once

// Helpers for tests that reach the framework's internals and draw with a real headless
// context.

#include "host/gl_objects.h"
#include "host/shader_program.h"
#include "tests/support/gl_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A texture made and deleted by the test.
class TestTexture {
  public:
    TestTexture(int width, int height, GLenum internalFormat, GLenum format, GLenum type,
                const void* pixels, GLenum filter = GL_NEAREST);
    TestTexture(TestTexture&&) = default;
    ~TestTexture() { texture.Release(); }
    GLuint Name() const { return texture.Get(); }

  private:
    GlTexture texture;
};

// An RGBA32F framebuffer a test draws into and reads back as floats.
class FloatCanvas {
  public:
    FloatCanvas(int width, int height);
    ~FloatCanvas();

    // Binds the canvas, sets the viewport, clears to transparent black, binds the program,
    // lets the caller set uniforms and textures, draws one full-screen quad, and restores
    // framebuffer 0, program 0 and the previous viewport.
    void Draw(ShaderProgram& program, const std::function<void()>& bindInputs);
    // Binds the canvas, sets the viewport, clears to transparent black, runs draw, and
    // restores framebuffer 0 and the previous viewport.
    void Render(const std::function<void()>& draw);
    // Pixels bottom row first, four floats each.
    std::vector<float> Read() const;
    int Width() const { return width; }
    int Height() const { return height; }

  private:
    int width;
    int height;
    GlFramebuffer framebuffer;
    GlTexture texture;
};

// Vertex shader for test programs: `uv` 0..1 and `i_uv` (= uv, for maxUV 1).
extern const char* const kTestVertexShader;

// The main program's preamble for probing library functions: kit header with the plugin's
// parameter uniforms, main header, safe-math library and the rewritten common library.
std::string LibraryProbePreamble();

// The plugin's main fragment program, exactly as the plugin builds it; with cull false the
// label shader visits every blob instead of only those that can touch the pixel.
std::string LabelProgramText(bool cull = true);

// The plugin's parameter names, index = position.
std::vector<std::string> PluginParamNames();

// A texture's level 0 as RGBA floats, bottom row first.
std::vector<float> ReadTextureFloats(GLuint texture, int width, int height);
