#pragma once

// Ctrl-C and termination requests end a render at the next frame boundary, so that the
// usual error path removes the partial output instead of the process dying mid-write.

namespace qvrender {

void CatchInterrupts();
bool Interrupted();

} // namespace qvrender
