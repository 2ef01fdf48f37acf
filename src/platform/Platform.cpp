/*
 * Wraps file permissions, standard error, environment variables, local time and process status
 * behind one interface, choosing the Windows or POSIX calls at compile time. The functions keep no
 * state; only a QuietStderr object does, in the descriptor it saves.
 */
#include "platform/Platform.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#else
#include <fcntl.h>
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
    // Mode 0640 leaves the group read bit and gives false; 0600 gives true. A missing file has
    // unknown permissions, with all bits set, and so gives false.
    return (permissions & (perms::group_all | perms::others_all)) == perms::none;
#endif
}

void makePrivate(const std::filesystem::path& path) {
#ifdef _WIN32
    (void)path;  // the folder's access list decides, as for the password file
#else
    using std::filesystem::perms;
    // Replaces the whole mode with 0600. The file must already exist, or this throws.
    std::filesystem::permissions(path, perms::owner_read | perms::owner_write);
#endif
}

QuietStderr::QuietStderr() {
    // Text already buffered must reach the real standard error before the descriptor changes.
    std::fflush(stderr);
#ifdef _WIN32
    saved_ = _dup(_fileno(stderr));
    const int nothing = _open("NUL", _O_WRONLY);
    if (saved_ >= 0 && nothing >= 0) _dup2(nothing, _fileno(stderr));
    if (nothing >= 0) _close(nothing);
#else
    saved_ = dup(STDERR_FILENO);
    const int nothing = open("/dev/null", O_WRONLY);
    // Redirects only if the original was saved, as it could not be restored otherwise. This
    // affects the whole process, other threads included.
    if (saved_ >= 0 && nothing >= 0) dup2(nothing, STDERR_FILENO);
    if (nothing >= 0) close(nothing);
#endif
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    // Flushed before restoring, so that text buffered meanwhile is still discarded.
    std::fflush(stderr);
#ifdef _WIN32
    _dup2(saved_, _fileno(stderr));
    _close(saved_);
#else
    dup2(saved_, STDERR_FILENO);
    close(saved_);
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
    // An empty value removes the variable on Windows, so setEnvironment with "" does the same
    // there, while on POSIX it leaves an empty variable.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

std::tm localTime(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

int exitCodeOf(int systemStatus) {
#ifdef _WIN32
    return systemStatus;
#else
    // A program ended by a signal has no exit code and gives -1.
    return WIFEXITED(systemStatus) ? WEXITSTATUS(systemStatus) : -1;
#endif
}

}  // namespace platform
