#pragma once

// Scoped GL bindings. Each binds on construction and, on leaving the scope, restores what
// the host expects to find between our calls: the previous draw and read framebuffers;
// program, texture, vertex array and buffer unbound; texture unit 0 active.
// None of them is copyable or movable: a binding belongs to exactly one scope.

#include "host/gl_headers.h"

class ScopedBinding {
  public:
    ScopedBinding() = default;
    ScopedBinding(const ScopedBinding&) = delete;
    ScopedBinding& operator=(const ScopedBinding&) = delete;
};

class ScopedFramebufferBinding : ScopedBinding {
  public:
    explicit ScopedFramebufferBinding(GLuint framebuffer, GLenum target = GL_FRAMEBUFFER) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        glBindFramebuffer(target, framebuffer);
    }
    ~ScopedFramebufferBinding() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    }

  private:
    GLint previousDraw = 0;
    GLint previousRead = 0;
};

class ScopedProgramBinding : ScopedBinding {
  public:
    explicit ScopedProgramBinding(GLuint program) { glUseProgram(program); }
    ~ScopedProgramBinding() { glUseProgram(0); }
};

class ScopedActiveTexture : ScopedBinding {
  public:
    explicit ScopedActiveTexture(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedActiveTexture() { glActiveTexture(GL_TEXTURE0); }
};

// Binds a texture on the active unit; unbinds it from that same unit on exit.
class ScopedTextureBinding : ScopedBinding {
  public:
    ScopedTextureBinding(GLenum target_, GLuint texture) : target(target_) {
        glBindTexture(target, texture);
    }
    ~ScopedTextureBinding() { glBindTexture(target, 0); }

  private:
    GLenum target;
};

// A texture bound on a given unit for the scope: activates the unit, binds, and on exit
// unbinds on that unit and makes unit 0 active again.
class ScopedSamplerBinding : ScopedBinding {
  public:
    ScopedSamplerBinding(GLuint unit, GLuint texture)
        : activeUnit(unit), binding(GL_TEXTURE_2D, texture) {}

  private:
    ScopedActiveTexture activeUnit;
    ScopedTextureBinding binding;
};

// 2D textures bound on several units for one scope. On exit each unit's texture is unbound
// on that unit and unit 0 is active again.
class ScopedTextureUnits : ScopedBinding {
  public:
    ScopedTextureUnits() = default;
    ~ScopedTextureUnits() {
        for (int i = 0; i < count; ++i) {
            glActiveTexture(GL_TEXTURE0 + units[i]);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    void Bind(GLuint unit, GLuint texture) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (count < kMaxUnits) {
            units[count++] = unit;
        }
    }

  private:
    static constexpr int kMaxUnits = 16;
    GLuint units[kMaxUnits] = {};
    int count = 0;
};

class ScopedVertexArrayBinding : ScopedBinding {
  public:
    explicit ScopedVertexArrayBinding(GLuint vertexArray) { glBindVertexArray(vertexArray); }
    ~ScopedVertexArrayBinding() { glBindVertexArray(0); }
};

class ScopedBufferBinding : ScopedBinding {
  public:
    ScopedBufferBinding(GLenum target_, GLuint buffer) : target(target_) {
        glBindBuffer(target, buffer);
    }
    ~ScopedBufferBinding() { glBindBuffer(target, 0); }

  private:
    GLenum target;
};

// Puts the viewport back as it was, however the scope ends: a pass that throws half-way must
// not leave the host drawing into a field-sized corner.
class ScopedViewport : ScopedBinding {
  public:
    ScopedViewport() { glGetIntegerv(GL_VIEWPORT, saved); }
    ~ScopedViewport() { glViewport(saved[0], saved[1], saved[2], saved[3]); }
    const GLint* Saved() const { return saved; }

  private:
    GLint saved[4] = {0, 0, 0, 0};
};

// A capability switched on for the scope, and put back as it was on exit.
class ScopedEnable : ScopedBinding {
  public:
    explicit ScopedEnable(GLenum capability_) : capability(capability_) {
        wasEnabled = glIsEnabled(capability);
        glEnable(capability);
    }
    ~ScopedEnable() {
        if (wasEnabled == GL_FALSE) {
            glDisable(capability);
        }
    }

  private:
    GLenum capability;
    GLboolean wasEnabled = GL_FALSE;
};

// Blending switched on to add each draw's colour to what the target holds (ONE, ONE, ADD), and
// the blend switch, factors and equations put back as they were on exit.
class ScopedAdditiveBlend : ScopedBinding {
  public:
    ScopedAdditiveBlend() {
        wasEnabled = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &saved[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &saved[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &saved[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &saved[3]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &saved[4]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &saved[5]);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glBlendEquation(GL_FUNC_ADD);
    }
    ~ScopedAdditiveBlend() {
        glBlendEquationSeparate(static_cast<GLenum>(saved[4]), static_cast<GLenum>(saved[5]));
        glBlendFuncSeparate(static_cast<GLenum>(saved[0]), static_cast<GLenum>(saved[1]),
                            static_cast<GLenum>(saved[2]), static_cast<GLenum>(saved[3]));
        if (wasEnabled == GL_FALSE) {
            glDisable(GL_BLEND);
        }
    }

  private:
    GLboolean wasEnabled = GL_FALSE;
    GLint saved[6] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD};
};

// Puts back whatever buffer was bound to a target, however the scope ends.
class ScopedBufferRestore : ScopedBinding {
  public:
    // bindingQuery names the target's binding, such as GL_PIXEL_PACK_BUFFER_BINDING.
    ScopedBufferRestore(GLenum target_, GLenum bindingQuery) : target(target_) {
        glGetIntegerv(bindingQuery, &saved);
    }
    ~ScopedBufferRestore() { glBindBuffer(target, static_cast<GLuint>(saved)); }

  private:
    GLenum target;
    GLint saved = 0;
};
