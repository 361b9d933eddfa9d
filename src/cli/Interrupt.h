#pragma once
// How a command is told to end, and how it hurries. Ctrl+C, SIGTERM and SIGHUP count alike: the
// first asks the running command to stop cleanly (load off, bench put back, files closed); the
// second lets the putting back skip every wait and just send its commands; the third abandons it
// at once and says on stderr what may still be on. SIGPIPE is ignored: a reader that went away
// (`| head -n1`) is seen on the next look at standard output and stops the command like the first
// signal, since a program killed by SIGPIPE would leave the load where it was.
#include <atomic>

namespace kelvara::cli {

void InstallInterruptHandlers();
// Set by the first signal or a closed standard output; the engines take it as their stop flag.
const std::atomic<bool>& InterruptRequested();
// Set by the second signal: the bench is put back without waiting for the board to return.
const std::atomic<bool>& HurryRequested();
// The signal that asked for the stop, 0 when none (a closed output, or no stop).
int InterruptSignal();
// Why the command was stopped, for its last message: "by a signal", "because standard output was
// closed".
const char* StopCause();

// True when standard output leads to a reader that has gone (a pipe's other end closed); asks for
// the stop then. Cheap: one poll without waiting.
bool OutputClosed();
// Writes and flushes `text` to standard output; a failed write asks for the stop and gives false.
bool WriteOut(const char* text);

// The load position last sent, so that an abandoned restore can say where the load may be.
void NoteLoadPosition(int position);

}  // namespace kelvara::cli
