#pragma once

// Variants of the main program with the finishing stages that a frame leaves idle compiled
// out.
//
// The main program branches on uniforms around its finishing stages: Studio 3D on
// "Studio_3D" and the inertia ride on "Inertia". A GPU skips a branch that no pixel takes.
// Mesa's software rasteriser runs both sides of every branch, so there a frame without
// Studio 3D still pays for the relighting. A variant is the same program with
// the idle stages left out, so it draws the same pixels for less.
//
// Every variant the effect's switches allow is compiled with the other programs at
// instantiation and shared across instances like every program, so that no frame waits for a
// compile when a parameter brings a stage in or out. One that fails to compile stays empty;
// a frame that needs it draws with the full main program.

#include "framework/program_assembly.h"
#include "host/shader_program.h"

#include <array>
#include <string>
#include <vector>

// The finishing stages one frame's main pass runs.
struct MainPassStages {
    bool studio3D = false;
    bool ride = false;
};

class MainProgramVariants {
  public:
    // What the variants are made of: the kit's fragment header, the effect's body and the
    // switches of the full main program. Text only, no GL.
    void Configure(std::string header, std::string body, const AssemblySwitches& full);

    // Starts compiling every distinct variant in `batch`.
    void Compile(ProgramBatch& batch);
    // The variant for these stages; null when it failed to compile or was never compiled.
    ShaderProgram* Get(const MainPassStages& stages);
    // Every variant that compiled.
    std::vector<ShaderProgram*> Programs();
    void Release();

  private:
    static constexpr int kCount = 4; // Studio 3D in or out, times the ride in or out

    // The switches of the variant for these stages, and its slot.
    AssemblySwitches SwitchesFor(const MainPassStages& stages) const;
    static int IndexOf(const AssemblySwitches& switches);

    std::string header;
    std::string body;
    AssemblySwitches full;
    std::array<ShaderProgram, kCount> programs;
};
