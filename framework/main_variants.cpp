/*
 * Builds up to four main programs from one effect body, one for each mix of Studio 3D and ride
 * that the full switches allow. Configure stores the text and must come before Compile, which adds
 * the variants to a batch. Get sends a frame's stages through the same SwitchesFor and IndexOf as
 * Compile, so both agree on the slot.
 */
#include "framework/main_variants.h"

#include "shaders/shader_sources.h"

void MainProgramVariants::Configure(std::string header_, std::string body_,
                                    const AssemblySwitches& full_) {
    header = std::move(header_);
    body = std::move(body_);
    full = full_;
}

AssemblySwitches MainProgramVariants::SwitchesFor(const MainPassStages& stages) const {
    AssemblySwitches switches = full;
    // A stage can only be taken out here: one the effect lacks stays out even when a frame asks
    // for it.
    switches.make3D = full.make3D && stages.studio3D;
    switches.genericInertia = full.genericInertia && stages.ride;
    return switches;
}

int MainProgramVariants::IndexOf(const AssemblySwitches& switches) {
    // Neither stage gives slot 0 and both give 2 + 1 = 3, the last of kCount.
    return (switches.make3D ? 2 : 0) + (switches.genericInertia ? 1 : 0);
}

void MainProgramVariants::Compile(ProgramBatch& batch) {
    // For an effect without Studio 3D, slots 0 and 1 each come up twice and 2 and 3 stay empty.
    std::array<bool, kCount> added{};
    for (const bool studio3D : {false, true}) {
        for (const bool ride : {false, true}) {
            const AssemblySwitches switches = SwitchesFor({studio3D, ride});
            const auto index = static_cast<size_t>(IndexOf(switches));
            if (!added[index]) { // switches the effect lacks give the same variant twice
                added[index] = true;
                batch.Add(programs[index], shaders::kEffectVertex,
                          header + AssembleMainFragment(body, switches));
            }
        }
    }
}

ShaderProgram* MainProgramVariants::Get(const MainPassStages& stages) {
    ShaderProgram& program = programs[static_cast<size_t>(IndexOf(SwitchesFor(stages)))];
    return program.IsLinked() ? &program : nullptr;
}

std::vector<ShaderProgram*> MainProgramVariants::Programs() {
    std::vector<ShaderProgram*> linked;
    for (ShaderProgram& program : programs) {
        if (program.IsLinked()) {
            linked.push_back(&program);
        }
    }
    return linked;
}

void MainProgramVariants::Release() {
    for (ShaderProgram& program : programs) {
        program.Release();
    }
}
