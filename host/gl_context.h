#pragma once

// Handle of the GL rendering context current on the calling thread, or null when there is
// none: wglGetCurrentContext on Windows; on Linux the current EGL context, else the current
// GLX context. Programs and pooled targets are keyed by it, so instances in different
// contexts never share a GL name.
using GlContextHandle = const void*;

GlContextHandle CurrentGlContext();
