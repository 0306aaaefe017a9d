#pragma once

// What the live tests do on the X server, as a user or a window manager would: find the
// player's window, press keys in it (xdotool), take a screenshot of it (xwd) and ask it to
// close (the WM_DELETE_WINDOW message a window manager sends for the close button).

#include "hostkit/picture.h"

#include <string>
#include <sys/types.h>

namespace livetest {

// The visible window of the process, waiting for it up to `seconds`; 0 when none came.
unsigned long WaitForWindow(pid_t process, double seconds);

// Focuses the window and presses the keys, given in xdotool's names ("Tab", "shift+Down").
void PressKeys(unsigned long window, const std::string& keys);

// The window's pixels as the X server shows them, alpha 255.
hostkit::Picture Screenshot(unsigned long window);

void AskToClose(unsigned long window);

// Resizes the window as a window manager would on a user's drag.
void Resize(unsigned long window, int width, int height);

} // namespace livetest
