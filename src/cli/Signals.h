#pragma once

namespace cli {

// Ctrl-C, SIGTERM and SIGHUP ask the run to stop after the current row (which is finished or
// undone); a second one ends the program at once. A signal the program was started to ignore
// stays ignored.
void instalaTratadorDeSinais();

// The exit code of a run that a signal ended: 128 + the signal's number (130 for Ctrl-C).
int codigoDeSaidaDoSinal(int sinal);

}  // namespace cli
