/*
 * Turns SIGINT and SIGTERM into a flag: the handler only sets it, and Interrupted polls it between
 * frames.
 */
#include "tools/qv-render/interrupt.h"

#include <csignal>

namespace qvrender {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void NoteInterrupt(int) {
    interrupted = 1;
}

} // namespace

void CatchInterrupts() {
    std::signal(SIGINT, NoteInterrupt);
    std::signal(SIGTERM, NoteInterrupt);
}

bool Interrupted() {
    return interrupted != 0;
}

} // namespace qvrender
