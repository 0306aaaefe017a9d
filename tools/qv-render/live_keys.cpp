/*
 * Maps a key press to a LiveAction without keeping any state, so the same key, modifiers and
 * repeat flag give the same result. The order of the tests carries the rules: arrows come first
 * because they may repeat, digits come before the Ctrl test because Ctrl+digit stores a slot, and
 * the plain letters come last.
 */
#include "tools/qv-render/live_keys.h"

#include <GLFW/glfw3.h>

namespace qvrender {

LiveAction ActionForKey(int key, int mods, bool repeated) {
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    const bool control = (mods & GLFW_MOD_CONTROL) != 0;
    switch (key) {
    case GLFW_KEY_UP:
    case GLFW_KEY_RIGHT:
        return {LiveCommand::kIncrease, shift, -1};
    case GLFW_KEY_DOWN:
    case GLFW_KEY_LEFT:
        return {LiveCommand::kDecrease, shift, -1};
    default:
        break;
    }
    // A held key must not toggle pause or store a slot again and again.
    if (repeated) {
        return {};
    }
    // GLFW numbers the digit keys in sequence, so the difference is the slot: the 7 key gives 7.
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) {
        return {control ? LiveCommand::kStoreSlot : LiveCommand::kRecallSlot, false,
                key - GLFW_KEY_0};
    }
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
        return {control ? LiveCommand::kStoreSlot : LiveCommand::kRecallSlot, false,
                key - GLFW_KEY_KP_0};
    }
    if (control) {
        return {}; // Ctrl+Q and the like are a desktop's, not ours
    }
    switch (key) {
    case GLFW_KEY_TAB:
        return {shift ? LiveCommand::kPreviousParameter : LiveCommand::kNextParameter, false, -1};
    case GLFW_KEY_SPACE:
        return {LiveCommand::kPause, false, -1};
    case GLFW_KEY_S:
        return {LiveCommand::kSnapshot, false, -1};
    case GLFW_KEY_F:
        return {LiveCommand::kFullscreen, false, -1};
    case GLFW_KEY_H:
        return {LiveCommand::kOverlay, false, -1};
    case GLFW_KEY_Q:
    case GLFW_KEY_ESCAPE:
        return {LiveCommand::kQuit, false, -1};
    default:
        return {};
    }
}

} // namespace qvrender
