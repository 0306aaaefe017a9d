#pragma once

// Body physics: how the body in the picture moves, and an inertial spring it drives.
//
// Every frame one pass on the field grid estimates the body's velocity by optical flow over
// the mask field's soft mask and luma, spreads it over the body, keeps it with a decay that
// is slower inside the body, and drives a damped spring (about 1.6 Hz, damping ratio 0.35)
// with the body's acceleration. physField then holds velocity and spring displacement; the
// main wrapper rides the effect on the displacement, debris collides with the velocity. The
// first two frames after the grid is allocated write zeros while the spring state fills
// with valid signal. The main wrapper's ride itself follows whole moving layers, one spring
// each (ride_layers.h).

#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct PhysicsInputs {
    GLuint maskField; // this frame's mask field
    float frameDt;    // this frame's interval, seconds
    float inertia;    // "Inertia", finite and within its range
};

struct BodyPhysics {
    // Both pairs on a field grid of kFieldWidth x height, cleared, with the warm-up restarted;
    // any failure releases them all.
    bool Setup(int height);
    // Writes the other targets of springPair and physPair from the current ones and this
    // frame's mask field, then flips physIndex and counts physWarm down.
    void Run(const ScreenQuad& quad, const PhysicsInputs& inputs);
    void Release();

    // physField, the current physPair target: the body's velocity and displacement.
    const RenderTarget& PhysField() const { return physPair[physIndex]; }

    ShaderProgram physicsProgram;
    RenderTarget physPair[2];
    RenderTarget springPair[2];
    // physicsOutputs[k] draws springPair[k] (colour output 0) and physPair[k] (output 1) at once.
    GlFramebuffer physicsOutputs[2];
    int physIndex = 0; // the current target of both pairs; never reset
    int physWarm = 2;
};
