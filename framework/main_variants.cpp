#include "framework/main_variants.h"

#include "shaders/shader_sources.h"

void MainProgramVariants::Configure(std::string header_, std::string body_,
                                    const AssemblySwitches& full_) {
    header = std::move(header_);
    body = std::move(body_);
    full = full_;
}

ShaderProgram* MainProgramVariants::Get(const MainPassStages& stages) {
    AssemblySwitches switches = full;
    switches.make3D = full.make3D && stages.studio3D;
    switches.genericInertia = full.genericInertia && stages.ride;
    switches.ridePath =
        switches.genericInertia ? stages.rideSource : AssemblySwitches::RidePath::kChosenPerFrame;
    const int index = (switches.make3D ? 3 : 0) +
                      (!switches.genericInertia                                         ? 0
                       : stages.rideSource == AssemblySwitches::RidePath::kInertiaField ? 2
                                                                                        : 1);
    ShaderProgram& program = programs[static_cast<size_t>(index)];
    if (!program.IsLinked() && !failed[static_cast<size_t>(index)] &&
        !program.Compile(shaders::kEffectVertex, header + AssembleMainFragment(body, switches))) {
        failed[static_cast<size_t>(index)] = true;
    }
    return program.IsLinked() ? &program : nullptr;
}

void MainProgramVariants::Release() {
    for (ShaderProgram& program : programs) {
        program.Release();
    }
    failed.fill(false);
}
