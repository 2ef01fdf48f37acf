#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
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

bool othersCanWriteIn(const std::filesystem::path& folder) {
#ifdef _WIN32
    (void)folder;
    return false;
#else
    struct stat about {};
    if (stat(folder.c_str(), &about) != 0) return false;  // nothing there to trust or refuse
    return about.st_uid != geteuid() || (about.st_mode & (S_IWGRP | S_IWOTH)) != 0;
#endif
}

namespace {

std::string randomName(const std::string& prefix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = prefix;
    for (int i = 0; i < 16; ++i) name += kLetters[pick(generator)];
    return name;
}

}  // namespace

std::filesystem::path createPrivateFolder(const std::filesystem::path& parent, const std::string& prefix) {
    for (int attempt = 0;; ++attempt) {
        const auto folder = parent / randomName(prefix);
#ifdef _WIN32
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS && attempt < 100) continue;
        throw std::filesystem::filesystem_error(
            "CreateDirectory", folder, std::error_code(static_cast<int>(code), std::system_category()));
#else
        // mkdir neither follows nor reuses anything at the name: it fails when something is there.
        if (mkdir(folder.c_str(), S_IRWXU) == 0) return folder;
        const int code = errno;
        if (code == EEXIST && attempt < 100) continue;
        throw std::filesystem::filesystem_error("mkdir", folder,
                                                std::error_code(code, std::generic_category()));
#endif
    }
}

bool moveIfAbsent(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
    throw std::filesystem::filesystem_error("MoveFileEx", from, to,
                                            std::error_code(static_cast<int>(code), std::system_category()));
#else
    // A hard link is made only where nothing is, links included; then the old name goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        std::filesystem::remove(from);
        return true;
    }
    const int code = errno;
    if (code == EEXIST) return false;
    if (code != EPERM && code != EOPNOTSUPP && code != ENOSYS)
        throw std::filesystem::filesystem_error("link", from, to,
                                                std::error_code(code, std::generic_category()));
    // A file system without hard links: a look, then a rename, which replaces a link at `to`
    // and never follows it.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) return false;
    std::filesystem::rename(from, to);
    return true;
#endif
}

AppendOnlyFile::AppendOnlyFile(const std::filesystem::path& path) : path_(path) {
#ifdef _WIN32
    descriptor_ =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // O_EXCL: nothing that stood at the name (a file, a link) is opened or followed.
    descriptor_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
#endif
    if (descriptor_ < 0)
        throw std::filesystem::filesystem_error("open", path,
                                                std::error_code(errno, std::generic_category()));
#ifndef _WIN32
    // The new name itself is on the disk too, not only what the file will hold.
    const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        fsync(folderDescriptor);
        close(folderDescriptor);
    }
#endif
}

AppendOnlyFile::~AppendOnlyFile() {
    if (descriptor_ < 0) return;
#ifdef _WIN32
    _close(descriptor_);
#else
    close(descriptor_);
#endif
}

void AppendOnlyFile::append(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
#ifdef _WIN32
        const int step =
            _write(descriptor_, bytes.data() + written,
                   static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, 1u << 30)));
#else
        const auto step = write(descriptor_, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR) continue;
#endif
        if (step <= 0)
            throw std::filesystem::filesystem_error("write", path_,
                                                    std::error_code(errno, std::generic_category()));
        written += static_cast<std::size_t>(step);
    }
}

void AppendOnlyFile::sync() {
#ifdef _WIN32
    const int result = _commit(descriptor_);
#else
    const int result = fsync(descriptor_);
#endif
    if (result != 0)
        throw std::filesystem::filesystem_error("fsync", path_,
                                                std::error_code(errno, std::generic_category()));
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

std::optional<std::string> takeEnvironment(const char* name) {
#ifdef _WIN32
    char* value = nullptr;
    std::size_t length = 0;
    if (_dupenv_s(&value, &length, name) != 0 || !value) return std::nullopt;
    std::string taken(value);
    SecureZeroMemory(value, length);
    std::free(value);
    // Both the run-time library's copy and the process's own block lose it.
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
    return taken;
#else
    const std::size_t nameLength = std::strlen(name);
    std::optional<std::string> taken;
    // The entries are wiped where they lie (the initial environment sits at the top of the stack,
    // where the kernel and a core dump show it); unsetenv then drops them from the list.
    for (char** entry = environ; entry && *entry; ++entry) {
        char* text = *entry;
        if (std::strncmp(text, name, nameLength) != 0 || text[nameLength] != '=') continue;
        char* value = text + nameLength + 1;
        if (!taken) taken.emplace(value);
        volatile char* wipe = value;
        while (*wipe) *wipe++ = '\0';
    }
    unsetenv(name);
    return taken;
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
