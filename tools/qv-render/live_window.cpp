/*
 * Opens a GLFW window with its own OpenGL context, loads the GL functions through it, and turns
 * key events into a queue for the render loop. PollEvents makes GLFW run OnKey, which appends to
 * keys; TakeKeys then hands over what has gathered, so a turn polls first to see fresh keys. GLFW
 * reports failures through a callback whose text waits in lastGlfwError until the constructor
 * quotes it in an exception. The windowed place and size are remembered so that full screen can be
 * left again.
 */
#include "tools/qv-render/live_window.h"

#include "host/gl_headers.h"
#include "host/gl_loader.h"
#include "tools/qv-render/render_error.h"

#include <GLFW/glfw3.h>

namespace qvrender {
namespace {

std::string lastGlfwError;

extern "C" void NoteGlfwError(int, const char* description) {
    // GLFW frees the description once the callback returns, so the text is copied.
    lastGlfwError = description != nullptr ? description : "";
}

GLFWmonitor* MonitorNumber(int index) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (index < 0 || index >= count) {
        throw RenderError("no monitor " + std::to_string(index) + ": there " +
                          (count == 1 ? "is 1 monitor, number 0"
                                      : "are " + std::to_string(count) + " monitors, 0 to " +
                                            std::to_string(count - 1)));
    }
    return monitors[index];
}

} // namespace

// With monitor -1 the index becomes 0, so a later switch to full screen goes to the first monitor.
LiveWindow::LiveWindow(const std::string& title, int width, int height, int monitor)
    : monitorIndex(monitor < 0 ? 0 : monitor), windowedWidth(width), windowedHeight(height) {
    glfwSetErrorCallback(NoteGlfwError);
    if (glfwInit() != GLFW_TRUE) {
        throw RenderError("cannot open a window (" + lastGlfwError +
                          "); --live needs a display: is DISPLAY set?");
    }
    // The destructor does not run when a constructor throws, so the catch block has to undo the
    // window and GLFW itself.
    try {
        GLFWmonitor* fullscreenOn = monitor >= 0 ? MonitorNumber(monitor) : nullptr;
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        // What the window shows is the host framebuffer copied as it is: no depth, no samples.
        glfwWindowHint(GLFW_DEPTH_BITS, 0);
        glfwWindowHint(GLFW_STENCIL_BITS, 0);
        glfwWindowHint(GLFW_SAMPLES, 0);
        int openWidth = width;
        int openHeight = height;
        if (fullscreenOn != nullptr) {
            // Asking for the size and refresh rate the monitor already has avoids a change of
            // video mode.
            const GLFWvidmode* mode = glfwGetVideoMode(fullscreenOn);
            openWidth = mode->width;
            openHeight = mode->height;
            glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
        }
        window = glfwCreateWindow(openWidth, openHeight, title.c_str(), fullscreenOn, nullptr);
        if (window == nullptr) {
            throw RenderError("cannot open a window with OpenGL 4.1 (" + lastGlfwError + ")");
        }
        fullscreen = fullscreenOn != nullptr;
        // Loading entry points and setting the swap interval both act on the current context, so
        // this comes first.
        glfwMakeContextCurrent(window);
        if (!LoadGlEntryPoints()) {
            throw RenderError("the window's OpenGL context lacks entry points the effect needs");
        }
        glfwSwapInterval(1); // vsync: one picture per refresh, no tearing
        glfwSetWindowUserPointer(window, this);
        glfwSetKeyCallback(window, &LiveWindow::OnKey);
    } catch (...) {
        if (window != nullptr) {
            glfwDestroyWindow(window);
        }
        glfwTerminate();
        throw;
    }
}

LiveWindow::~LiveWindow() {
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
}

void LiveWindow::OnKey(GLFWwindow* window, int key, int, int action, int mods) {
    // GLFW takes a plain function, so the user pointer set in the constructor leads back to the
    // object.
    auto* self = static_cast<LiveWindow*>(glfwGetWindowUserPointer(window));
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        self->keys.push_back({key, mods, action == GLFW_REPEAT});
    }
}

void LiveWindow::PollEvents() {
    glfwPollEvents();
}

std::vector<KeyPress> LiveWindow::TakeKeys() {
    std::vector<KeyPress> taken;
    // The swap leaves the member empty, so each key press is handed over once.
    taken.swap(keys);
    return taken;
}

bool LiveWindow::CloseRequested() const {
    return glfwWindowShouldClose(window) == GLFW_TRUE;
}

void LiveWindow::DrawableSize(int& width, int& height) const {
    glfwGetFramebufferSize(window, &width, &height);
}

void LiveWindow::Present() const {
    glfwSwapBuffers(window);
}

void LiveWindow::ToggleFullscreen() {
    if (fullscreen) {
        glfwSetWindowMonitor(window, nullptr, windowedX, windowedY, windowedWidth, windowedHeight,
                             GLFW_DONT_CARE);
        fullscreen = false;
        return;
    }
    GLFWmonitor* monitor = MonitorNumber(monitorIndex);
    // Read these before the switch: afterwards they would give the full-screen place and size.
    glfwGetWindowPos(window, &windowedX, &windowedY);
    glfwGetWindowSize(window, &windowedWidth, &windowedHeight);
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    fullscreen = true;
}

} // namespace qvrender
