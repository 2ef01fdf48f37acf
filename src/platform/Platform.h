#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>

// The few things that differ between Windows and the POSIX systems we build on.
namespace platform {

// True when no user but the file's owner may read or write it (a password file must be so).
bool isPrivateFile(const std::filesystem::path& path);

// Lets only the file's owner read and write it (a report holds taxpayers' data).
void makePrivate(const std::filesystem::path& path);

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

// The calendar time of `when` in the machine's time zone.
std::tm localTime(std::chrono::system_clock::time_point when);

// The exit code of a program run with std::system.
int exitCodeOf(int systemStatus);

}  // namespace platform
