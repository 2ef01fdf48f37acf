#pragma once

namespace cli {

// Ctrl-C and SIGTERM ask the run to stop after the current row (which is finished or undone);
// a second one ends the program at once.
void instalaTratadorDeSinais();

}  // namespace cli
