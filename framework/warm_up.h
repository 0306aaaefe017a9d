#pragma once

// Shader warm-up: every program is drawn with before the show, so that no frame of the show
// waits for the driver.
//
// Compiling and linking at instantiation is not enough. Many drivers finish a program's code
// only at its first draw, for the state it is drawn in: Mesa's software rasteriser compiles
// every fragment program there, keyed by the formats of its target and textures, whether
// their sizes are powers of two, and the blend state; GPU drivers do the same for state they
// did not guess at link time. On llvmpipe that first draw costs 0.1 to 0.5 s a program, a
// visible freeze the first time a performer raises "Studio_3D" or picks a "Material".
//
// So at instantiation an understudy of the effect (a second instance of the same class, which
// shares every program through the context's program list) plays a short rehearsal offstage:
// one small frame per combination of stages that draws with different programs, in the
// state a host's frame gives (an RGBA8 input and framebuffer, blending off), at a size whose
// sides are not powers of two, as a host's picture seldom is, each pass scissored to one
// pixel: the driver's code depends on the state, not on the area drawn. The understudy then leaves,
// releasing everything it made; the programs stay warm for every instance in the context, and
// an instance whose programs are all warm rehearses nothing.
//
// "FX_WARMUP" = "0" in the environment skips it, for hosts with no frame deadline (offline
// renders, tests): their first frame with each program then pays instead.

#include <string>
#include <utility>
#include <vector>

// What decides which programs an effect's frames draw with.
struct RehearsalFeatures {
    bool studio3D = false;       // the effect has "Studio_3D"
    bool genericInertia = false; // the framework's inertia ride is on
    bool reveal = false;         // the motion reveal exists
    // The shape each "Material" option draws with, by option index; -1 for "None".
    std::vector<int> materialShapes;
};

// One frame of the rehearsal: parameter values set over the defaults.
struct RehearsalStep {
    std::vector<std::pair<std::string, float>> values;
};

// The frames that together draw with every program: each main-pass variant (Studio 3D in or
// out, times no ride, the ride's taps or its field), the debris programs of every shape, the
// scaled output copy, the stabiliser and the reveal, in as few frames as they fit.
std::vector<RehearsalStep> RehearsalPlan(const RehearsalFeatures& features);

// False when "FX_WARMUP" is "0"; read at each instantiation.
bool WarmUpWanted();

// The size of the rehearsal's picture and framebuffer.
constexpr int kRehearsalWidth = 60;
constexpr int kRehearsalHeight = 34;
