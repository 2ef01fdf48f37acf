/*
 * Asks the system how this process treats a signal, without changing that treatment.
 */
#include "support/Signals.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace testsupport {

bool signalIgnored(const std::string& name) {
#ifndef _WIN32
    int number = 0;
    if (name == "INT") {
        number = SIGINT;
    } else if (name == "TERM") {
        number = SIGTERM;
    } else if (name == "HUP") {
        number = SIGHUP;
    } else {
        return false;
    }
    // A null new action makes sigaction only report the current one. With SA_SIGINFO set the
    // handler is held in sa_sigaction, so sa_handler is compared only without that flag.
    struct sigaction current {};
    return sigaction(number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_IGN;
#else
    (void)name;
    return false;
#endif
}

}  // namespace testsupport
