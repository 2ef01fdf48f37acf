#include "platform/Interrupt.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void requestInterrupt(int signalNumber) noexcept { pending.store(signalNumber); }
int interruptSignal() noexcept { return pending.load(); }
void clearInterrupt() noexcept { pending.store(0); }

}  // namespace platform
