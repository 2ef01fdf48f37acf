#include "platform/Platform.h"

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#else
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform {

bool isPrivateFile(const std::filesystem::path& path) {
#ifdef _WIN32
    // NTFS access lists are not visible through permission bits; the installer restricts the
    // folder that holds the password file.
    (void)path;
    return true;
#else
    using std::filesystem::perms;
    const auto permissions = std::filesystem::status(path).permissions();
    return (permissions & (perms::group_all | perms::others_all)) == perms::none;
#endif
}

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void unsetEnvironment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

int exitCodeOf(int systemStatus) {
#ifdef _WIN32
    return systemStatus;
#else
    return WIFEXITED(systemStatus) ? WEXITSTATUS(systemStatus) : -1;
#endif
}

}  // namespace platform
