/*
 * Makes an OpenGL 4.1 core context through WGL on a small window that is never shown. The order is
 * fixed by WGL: window, device context, pixel format, a temporary context to look up the
 * extension, then the real context. Each instance owns its window, device context and GL context,
 * and gives them up in the reverse order. The window class is registered once and shared by all of
 * them.
 */
#include "hostkit/headless_context.h"

#include "host/gl_headers.h"
#include "hostkit/host_error.h"

#include <GL/wglew.h>
#include <string>
#include <windows.h>

namespace hostkit {
namespace {

constexpr const wchar_t* kWindowClass = L"QuorVantileHostKit";

// A window that is never shown: WGL needs one for its pixel format and device context.
HWND CreateHiddenWindow() {
    // A class name can be registered only once per module, so the result is kept in a static and
    // later windows reuse the class.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        // The window keeps one device context of its own for its whole life, so the pixel format
        // set on it and the stored handle stay valid.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    if (!registered) {
        return nullptr;
    }
    return CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

std::string LastError() {
    return std::to_string(static_cast<unsigned long>(GetLastError()));
}

// wglCreateContextAttribsARB is an extension: only a context, any context, can look it up.
PFNWGLCREATECONTEXTATTRIBSARBPROC CreateContextAttribs(HDC deviceContext) {
    HGLRC bootstrap = wglCreateContext(deviceContext);
    if (bootstrap == nullptr || !wglMakeCurrent(deviceContext, bootstrap)) {
        if (bootstrap != nullptr) {
            wglDeleteContext(bootstrap);
        }
        return nullptr;
    }
    auto create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    // The temporary context is no longer needed once the function is looked up. The caller uses
    // that function on the same device context, and so with the same pixel format.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(bootstrap);
    return create;
}

} // namespace

HeadlessContext::HeadlessContext() {
    HWND hidden = CreateHiddenWindow();
    if (hidden == nullptr) {
        throw HostError("no OpenGL: cannot create a hidden window (error " + LastError() + ")");
    }
    HDC dc = GetDC(hidden);
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    // Failures fall through: no device context gives format 0, format 0 gives a null `create`, and
    // that gives a null context, so one check below handles them all.
    const int chosen = dc != nullptr ? ChoosePixelFormat(dc, &format) : 0;
    // A window's pixel format can be set only once and must be set before any context is created
    // on it, which is why each instance makes a new window.
    const auto create =
        chosen != 0 && SetPixelFormat(dc, chosen, &format) ? CreateContextAttribs(dc) : nullptr;
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                              4,
                              WGL_CONTEXT_MINOR_VERSION_ARB,
                              1,
                              WGL_CONTEXT_PROFILE_MASK_ARB,
                              WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              0};
    HGLRC context = create != nullptr ? create(dc, nullptr, attributes) : nullptr;
    if (context == nullptr) {
        if (dc != nullptr) {
            ReleaseDC(hidden, dc);
        }
        DestroyWindow(hidden);
        throw HostError("no OpenGL 4.1 core context through WGL (error " + LastError() + ")");
    }
    // Entry points can be looked up only while a context is current. On failure everything is
    // undone here, since the destructor does not run for an object whose constructor throws.
    if (!wglMakeCurrent(dc, context) || !EntryPointsLoaded()) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context);
        ReleaseDC(hidden, dc);
        DestroyWindow(hidden);
        throw HostError("no OpenGL: cannot make the context current and load the GL entry points");
    }
    handle = context;
    window = hidden;
    deviceContext = dc;
}

// Must run on the thread that constructed the object, because Windows lets only the creating
// thread destroy a window.
HeadlessContext::~HeadlessContext() {
    if (wglGetCurrentContext() == handle) {
        ReleaseCurrent();
    }
    wglDeleteContext(static_cast<HGLRC>(handle));
    ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(deviceContext));
    DestroyWindow(static_cast<HWND>(window));
}

void HeadlessContext::MakeCurrent() const {
    if (!wglMakeCurrent(static_cast<HDC>(deviceContext), static_cast<HGLRC>(handle))) {
        throw HostError("cannot make the OpenGL context current (error " + LastError() + ")");
    }
}

void HeadlessContext::ReleaseCurrent() {
    wglMakeCurrent(nullptr, nullptr);
}

} // namespace hostkit
