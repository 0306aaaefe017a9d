#pragma once

// Where the main, pre-pass and state programs find a frame's inputs: each sampler's name and
// the texture unit it reads. One table, so that every pass that draws with these programs
// (and every benchmark or test that stands in for one) binds the same units.

#include "host/gl_headers.h"
#include "host/scoped_bindings.h"
#include "host/shader_program.h"

struct FrameSampler {
    GLuint unit;
    const char* name;
};

namespace frame_sampler {
inline constexpr FrameSampler kInput{0, "inputTexture"};
inline constexpr FrameSampler kMaskField{1, "maskField"};
inline constexpr FrameSampler kMotionField{3, "motionField"};
inline constexpr FrameSampler kPre{4, "preTex"};
inline constexpr FrameSampler kPhysField{5, "physField"};
inline constexpr FrameSampler kRevealField{6, "revealField"};
inline constexpr FrameSampler kState{8, "stateTex"};
inline constexpr FrameSampler kEchoes[4] = {
    {9, "echoTex0"}, {10, "echoTex1"}, {11, "echoTex2"}, {12, "echoTex3"}};
inline constexpr FrameSampler kInertiaField{15, "inertiaField"};
} // namespace frame_sampler

// Binds the texture on the sampler's unit (unbound again when `units` goes) and points the
// program's sampler at it.
inline void BindFrameSampler(ShaderProgram& program, ScopedTextureUnits& units,
                             const FrameSampler& sampler, GLuint texture) {
    units.Bind(sampler.unit, texture);
    glUniform1i(program.FindUniform(sampler.name), static_cast<GLint>(sampler.unit));
}
