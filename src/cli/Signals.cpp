// Ctrl-C, SIGTERM and SIGHUP during a run: the request is recorded and the run stops between two
// rows (or ends a lock wait), so that the current row is finished or undone and what was committed
// stays. A second signal while the first is pending ends the program at once.

#include "cli/Signals.h"

#include <csignal>

#include "banco/Signals.h"
#include "platform/Interrupt.h"

namespace cli {

namespace {

void onSignal(int signalNumber) {
    if (platform::interruptSignal() != 0) {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    platform::requestInterrupt(signalNumber);
}

// A signal the program was started to ignore (nohup, a background job of a script) stays ignored.
void handle(int signalNumber) {
    if (std::signal(signalNumber, onSignal) == SIG_IGN) std::signal(signalNumber, SIG_IGN);
}

}  // namespace

void instalaTratadorDeSinais() {
    platform::clearInterrupt();
    handle(SIGINT);
    handle(SIGTERM);
#ifdef SIGHUP
    handle(SIGHUP);
#endif
    // Otherwise the Firebird client closes every connection on SIGINT and SIGTERM. (It puts its own
    // handler in front of ours when it starts, and calls ours from it.)
    banco::keepConnectionsOnSignals();
}

int codigoDeSaidaDoSinal(int sinal) { return 128 + sinal; }

}  // namespace cli
