#pragma once

#include <string>

// A request to stop a run, raised from a signal handler (Ctrl-C, SIGTERM, SIGHUP) and read by the
// run model between rows, so that the current row is finished or undone and the run stops cleanly.
namespace platform {

// Records the request (async-signal-safe: it only stores the number).
void requestInterrupt(int signalNumber) noexcept;
// The signal number of a pending request, or 0 when there is none.
int interruptSignal() noexcept;
// Forgets a pending request (before a new run).
void clearInterrupt() noexcept;

// "SIGINT (Ctrl-C)", "SIGTERM", "SIGHUP" or "sinal N", for messages.
std::string signalName(int signalNumber);

}  // namespace platform
