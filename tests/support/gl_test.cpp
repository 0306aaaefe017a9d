/*
 * Wraps the GL calls the tests repeat: filling a texture, drawing into a float framebuffer and
 * reading pixels back, plus helpers that assemble shader text and list parameter names from a
 * fresh effect object. Drawing goes through Render, which owns the framebuffer binding, viewport
 * and clear; Draw only adds a program and a quad inside it. The GL parts need a current context,
 * and they leave texture and framebuffer bindings at 0 rather than at what the caller had bound.
 */
#include "tests/support/gl_test.h"

#include "effect/velm_vantile.h"
#include "framework/program_assembly.h"
#include "host/screen_quad.h"
#include "shaders/shader_sources.h"

#include <algorithm>
#include <cmath>

TestTexture::TestTexture(int width, int height, GLenum internalFormat, GLenum format, GLenum type,
                         const void* pixels, GLenum filter) {
    texture.Create();
    glBindTexture(GL_TEXTURE_2D, texture.Get());
    // Rows of `pixels` are tightly packed, so a row may end off a four-byte boundary: three
    // one-byte texels take 3 bytes, and GL's default alignment of 4 would read the next row from
    // byte 4. The default goes back right after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format,
                 type, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Only level 0 exists, so the filter has to be one without mipmaps; GL's default minifying
    // filter would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

FloatCanvas::FloatCanvas(int width_, int height_) : width(width_), height(height_) {
    texture.Create();
    glBindTexture(GL_TEXTURE_2D, texture.Get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    framebuffer.Create();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Get(), 0);
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor can't
    // use it.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

FloatCanvas::~FloatCanvas() {
    framebuffer.Release();
    texture.Release();
}

void FloatCanvas::Render(const std::function<void()>& draw) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void FloatCanvas::Draw(ShaderProgram& program, const std::function<void()>& bindInputs) {
    Render([&] {
        glUseProgram(program.GetGLID());
        if (bindInputs) {
            bindInputs();
        }
        ScreenQuad quad;
        // A failed ASSERT leaves only this lambda, so Render still restores the framebuffer and
        // viewport.
        ASSERT_TRUE(quad.Create());
        quad.Draw();
        quad.Release();
        glUseProgram(0);
    });
}

std::vector<float> FloatCanvas::Read() const {
    std::vector<float> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.Get());
    // An RGBA float row is a multiple of 16 bytes, so no pack alignment can add padding.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

const char* const kTestVertexShader = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
out vec2 i_uv;
void main() { gl_Position = vPosition; uv = vUV; i_uv = vUV; }
)";

std::string LibraryProbePreamble() {
    AssemblySwitches switches;
    switches.genericInertia = true;
    switches.make3D = true;
    return Velm_Vantile().FragmentHeader() + BuildMainHeader(switches) + shaders::kSafeMath +
           RewriteSafeMath(shaders::kCommon);
}

std::string LabelProgramText(bool cull) {
    const Velm_Vantile effect;
    const std::string text = effect.MainFragmentText();
    if (cull) {
        return text;
    }
    const std::string header = effect.FragmentHeader();
    // The cut works only while the text begins with exactly this header. The define lands between
    // header and body, so the whole body sees it.
    return header + "#define VELM_CULL 0\n" + text.substr(header.size());
}

std::vector<std::string> PluginParamNames() {
    const Velm_Vantile effect;
    std::vector<std::string> names;
    for (size_t i = 0; i < effect.GetNumParams(); ++i) {
        names.push_back(effect.GetParam(i)->GetName());
    }
    return names;
}

std::vector<float> ReadTextureFloats(GLuint texture, int width, int height) {
    std::vector<float> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL writes the whole level whatever the arguments say, so width and height must be the
    // texture's real size or the buffer overruns.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}
