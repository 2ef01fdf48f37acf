#pragma once

#include <string>

namespace testsupport {

// Whether the signal the shell names `name` ("INT", "TERM", "HUP") is ignored in this process, as
// SIGHUP is in a program started under nohup. A child process inherits that, and a program keeps a
// signal ignored that was ignored when it started: a test cannot stop a child with it. False where
// there are no POSIX signals, and for a name it does not know.
bool signalIgnored(const std::string& name);

}  // namespace testsupport
