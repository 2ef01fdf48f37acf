#include "banco/Signals.h"

#include <ibase.h>

#include "banco/DatabaseError.h"

namespace banco {

namespace {

// Called by the library before it shuts down: a non-zero answer to a signal's shutdown cancels it.
int refuseShutdownOnSignal(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }

}  // namespace

void keepConnectionsOnSignals() {
    ISC_STATUS_ARRAY status{};
    if (fb_shutdown_callback(status, refuseShutdownOnSignal, fb_shut_confirmation, nullptr) != 0)
        throw DatabaseError("The Firebird library did not accept the shutdown callback");
}

}  // namespace banco
