#pragma once

// The live player's ten preset slots: 0-9 recalls one, Ctrl plus a digit stores the current
// values into it. Each slot is a small text file of --set lines, so that a slot can be read,
// edited by hand, and handed back to qv-render on a command line:
//
//   # qv-render preset slot 3 for Quor Vantile
//   --set Scope=Person
//   --set "Blob_Source=Very bright"
//
// The slots live in one folder per effect: $XDG_CONFIG_HOME/qv-render/slots/EFFECT
// (~/.config/... without XDG_CONFIG_HOME), or the folder --slots names. Storing replaces the
// slot's own earlier file; a file of that name that qv-render did not write (it lacks the
// first line above) is left alone, and storing says so instead.

#include <optional>
#include <string>
#include <vector>

namespace qvrender {

// The default folder of an effect's slots; throws RenderError when neither XDG_CONFIG_HOME
// nor HOME is set.
std::string DefaultSlotFolder(const std::string& effectName);

class PresetSlots {
  public:
    static constexpr int kCount = 10;

    PresetSlots(std::string folder, std::string effectName);

    std::string PathOf(int slot) const;
    // The slot's NAME=VALUE assignments, in order; none when the slot has no file. Throws
    // RenderError when the file cannot be read.
    std::optional<std::vector<std::string>> Load(int slot) const;
    // Writes the slot (the folder made when missing), whole or not at all; throws RenderError.
    void Store(int slot, const std::vector<std::string>& assignments) const;

  private:
    std::string folder;
    std::string effectName;
};

} // namespace qvrender
