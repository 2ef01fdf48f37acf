#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

// The few things that differ between Windows and the POSIX systems we build on.
namespace platform {

// True when no user but the file's owner may read or write it (a password file must be so).
bool isPrivateFile(const std::filesystem::path& path);

// Lets only the file's owner read and write it (a report holds taxpayers' data).
void makePrivate(const std::filesystem::path& path);

// True when users other than this one may create, remove or rename entries in the folder: it
// belongs to another user, or its group or others may write there. Windows: false (the folder's
// access list decides).
bool othersCanWriteIn(const std::filesystem::path& folder);

// Creates a new folder inside `parent` that only this user can enter, under a name nobody can
// foresee (`prefix` and random characters); nothing that stood there before is ever reused or
// followed. Throws std::filesystem::filesystem_error when it cannot be made.
std::filesystem::path createPrivateFolder(const std::filesystem::path& parent, const std::string& prefix);

// Moves `from` to `to` when nothing is at `to` (a file, a folder or a link); false, and nothing
// moved, when something is. Throws std::filesystem::filesystem_error on any other failure.
bool moveIfAbsent(const std::filesystem::path& from, const std::filesystem::path& to);

// A file written by appending, created new (never one that was there, nor through a link) and
// readable by its owner only; sync() puts what was written on the disk before it returns. Throws
// std::filesystem::filesystem_error when it cannot be created, written or synced.
class AppendOnlyFile {
  public:
    explicit AppendOnlyFile(const std::filesystem::path& path);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    void append(const std::string& bytes);
    void sync();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

// While it lives, what other libraries print on standard error goes nowhere: their failures reach
// the user through this program's own messages.
class QuietStderr {
  public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

// True when standard error is an interactive terminal (a live progress bar is drawn there).
bool stderrIsTerminal();

// Sets or removes an environment variable of this process.
void setEnvironment(const char* name, const char* value);
void unsetEnvironment(const char* name);

// Reads an environment variable and removes it from this process's environment (a core dump
// would hold it); on POSIX systems its text is also wiped where the environment lies, which the
// kernel shows in /proc. Empty when not set.
std::optional<std::string> takeEnvironment(const char* name);

// The calendar time of `when` in the machine's time zone.
std::tm localTime(std::chrono::system_clock::time_point when);

// The exit code of a program run with std::system.
int exitCodeOf(int systemStatus);

}  // namespace platform
