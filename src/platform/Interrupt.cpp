/*
 * Holds one process-wide signal number, where 0 means no request and a later signal replaces an
 * earlier one, and turns signal numbers into text.
 */
#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {
std::atomic<int> pending{0};
// A signal handler may only use lock-free atomics: one built on a lock could deadlock against the
// thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void requestInterrupt(int signalNumber) noexcept { pending.store(signalNumber); }
int interruptSignal() noexcept { return pending.load(); }
void clearInterrupt() noexcept { pending.store(0); }

std::string signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return "SIGINT (Ctrl-C)";
        case SIGTERM:
            return "SIGTERM";
#ifdef SIGHUP
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            return "sinal " + std::to_string(signalNumber);
    }
}

}  // namespace platform
