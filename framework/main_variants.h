#pragma once

// Variants of the main program with the finishing stages that a frame leaves idle compiled
// out.
//
// The main program branches on uniforms around its finishing stages: Studio 3D on
// "Studio_3D", the inertia ride on "Inertia" and, within the ride, its two sources on
// fxInertiaPre. A GPU skips a branch that no pixel takes. Mesa's software rasteriser runs
// both sides of every branch, so there a frame without Studio 3D still pays for the
// relighting, and the ride pays for both of its sources. A variant is the same program with
// the idle stages left out, so it draws the same pixels for less.
//
// Variants are compiled on first need and shared across instances like every program. One
// that fails to compile is marked and not tried again until Release; the frame then draws
// with the full main program.

#include "framework/program_assembly.h"
#include "host/shader_program.h"

#include <array>
#include <string>

// The finishing stages one frame's main pass runs.
struct MainPassStages {
    bool studio3D = false;
    bool ride = false;
    AssemblySwitches::RidePath rideSource = AssemblySwitches::RidePath::kWrapperTaps;
};

class MainProgramVariants {
  public:
    // What the variants are made of: the kit's fragment header, the effect's body and the
    // switches of the full main program. Text only, no GL.
    void Configure(std::string header, std::string body, const AssemblySwitches& full);

    // The variant for these stages, compiled on first need; null when it cannot be had.
    ShaderProgram* Get(const MainPassStages& stages);
    void Release();

  private:
    static constexpr int kCount = 6; // Studio 3D in or out, times no ride, taps or field

    std::string header;
    std::string body;
    AssemblySwitches full;
    std::array<ShaderProgram, kCount> programs;
    std::array<bool, kCount> failed{};
};
