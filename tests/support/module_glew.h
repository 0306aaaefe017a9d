#pragma once

// Linux: lets the GL object counter and GlFaults reach the plugin module's own GLEW (see
// module_glew_linux.cpp). Calling it does nothing; it ties that file into every test binary
// that counts or injects faults, which must export their symbols (ENABLE_EXPORTS).
void RouteModuleGlewThroughSharedTable();
