#include "cli/Signals.h"

#include <csignal>

#include "banco/Signals.h"
#include "platform/Interrupt.h"

namespace cli {

namespace {

void pedeInterrupcao(int sinal) {
    platform::requestInterrupt(sinal);
    std::signal(sinal, SIG_DFL);  // the next one is not caught
}

}  // namespace

void instalaTratadorDeSinais() {
    std::signal(SIGINT, pedeInterrupcao);
    std::signal(SIGTERM, pedeInterrupcao);
    banco::keepConnectionsOnSignals();  // the row under way finishes on its connection
}

}  // namespace cli
