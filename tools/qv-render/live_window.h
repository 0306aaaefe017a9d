#pragma once

// The live player's window, through GLFW: an OpenGL 4.1-or-later core context of its own
// (the host's context, made current on the calling thread with the GL entry points loaded),
// vsync on, windowed or full screen on a chosen monitor, and the keys pressed since the last
// look. Closing the window (the close button, a window manager's close) only raises a flag
// that the render loop reads. One window per process: it initialises GLFW and ends it.

#include <string>
#include <vector>

struct GLFWwindow;

namespace qvrender {

struct KeyPress {
    int key = 0;
    int mods = 0;
    bool repeated = false;
};

class LiveWindow {
  public:
    // `monitor` -1 opens a window of that size; 0 or more, full screen on that monitor.
    // Throws RenderError when there is no display or no such context.
    LiveWindow(const std::string& title, int width, int height, int monitor);
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    // Handles what the window system sent: keys, resizes, a close.
    void PollEvents();
    std::vector<KeyPress> TakeKeys();
    bool CloseRequested() const;
    // The size of what the window shows, in pixels.
    void DrawableSize(int& width, int& height) const;
    void Present() const; // swaps, at the display's pace
    // Full screen on the monitor it was asked for (the first without one), or back.
    void ToggleFullscreen();

  private:
    static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);

    GLFWwindow* window = nullptr;
    int monitorIndex = 0;
    bool fullscreen = false;
    int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
    std::vector<KeyPress> keys;
};

} // namespace qvrender
