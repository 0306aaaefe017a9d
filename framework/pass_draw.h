#pragma once

// One off-screen pass: the quad drawn once with one program into one render target, with
// the viewport set to the target. Framebuffers, program, texture units and the active unit
// are scoped; the caller restores the host viewport after its group of passes.

#include "framework/function_ref.h"
#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

#include <initializer_list>

struct PassTexture {
    GLuint unit;
    const char* sampler; // uniform name, set to the unit
    GLuint texture;
};

void DrawPass(const RenderTarget& target, ShaderProgram& program, const ScreenQuad& quad,
              std::initializer_list<PassTexture> textures,
              FunctionRef<void(ShaderProgram&)> setUniforms);

// The same into any framebuffer of width x height, such as one with several colour outputs.
void DrawPass(GLuint framebuffer, int width, int height, ShaderProgram& program,
              const ScreenQuad& quad, std::initializer_list<PassTexture> textures,
              FunctionRef<void(ShaderProgram&)> setUniforms);
