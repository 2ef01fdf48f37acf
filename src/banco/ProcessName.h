#pragma once

namespace banco {

// The process name every connection of this tool gives the server (the monitoring tables show it),
// by which a run finds another run of the tool on the same database.
inline constexpr const char* kProcessName = "conversor-yra7";

}  // namespace banco
