#pragma once

// Loading the OpenGL entry points through GLEW, the one place that knows its quirk: Debian's
// GLEW is built for GLX, and in a context made through EGL glewInit answers
// GLEW_ERROR_NO_GLX_DISPLAY after it has already loaded the core entry points. That answer
// counts as success when the entry points are really there. The plugin and the host kit both
// load through here.

// Loads the entry points into GLEW's process-wide tables with a context current on the
// calling thread; true when every entry point the plugin and its hosts call is present.
bool LoadGlEntryPoints();

// The plugin's load: once per process, at its first instantiation. After a failure every
// later call fails too: a process without the entry points cannot draw.
bool LoadGlEntryPointsOnce();
