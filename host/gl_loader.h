#pragma once

// Loads the GL entry points once per process, with a context current. After a failure every
// later call fails too: a process without the entry points cannot draw.
bool LoadGlEntryPointsOnce();
