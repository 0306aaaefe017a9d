#pragma once

// What each key does in the live player, apart from the window so that it can be read and
// tested as a table. Keys are GLFW's, which name a key by its place on a US keyboard.

namespace qvrender {

enum class LiveCommand {
    kNone,
    kNextParameter,     // Tab
    kPreviousParameter, // Shift+Tab
    kIncrease,          // Up or Right; Shift for a fine step
    kDecrease,          // Down or Left
    kRecallSlot,        // 0-9
    kStoreSlot,         // Ctrl+0-9
    kPause,             // Space
    kSnapshot,          // S
    kFullscreen,        // F
    kOverlay,           // H
    kQuit,              // Q or Esc
};

struct LiveAction {
    LiveCommand command = LiveCommand::kNone;
    bool fine = false; // a fine step
    int slot = -1;     // recalled or stored
};

// The action of a key going down (`repeated` when held down: only the arrows repeat).
// `key` and `mods` are GLFW's key code and modifier bits.
LiveAction ActionForKey(int key, int mods, bool repeated);

} // namespace qvrender
