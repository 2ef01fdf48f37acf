#pragma once

namespace banco {

// On SIGINT or SIGTERM the Firebird library ends every connection of the process, in the middle
// of whatever statement is running. A program that handles those signals itself (the run stops
// between two rows) asks the library to leave its connections alone. Throws DatabaseError when
// the library refuses.
void keepConnectionsOnSignals();

}  // namespace banco
