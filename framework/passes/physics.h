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

#include "framework/field_grid.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct PhysicsInputs {
    float frameDt; // this frame's interval, seconds
    float inertia; // "Inertia", finite and within its range
};

// Writes the other targets of springPair and physPair from the current ones and this frame's
// mask field, then flips physIndex and counts physWarm down.
void RenderPhysics(ShaderProgram& program, const ScreenQuad& quad, const PhysicsInputs& inputs,
                   FieldGrid& grid);
