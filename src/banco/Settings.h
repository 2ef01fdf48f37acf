#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace banco {

// How the connection reaches the product database. Stored in the settings file (INI):
//
//   [database]
//   database = localhost/3050:C:/QUANTERA/BANCOS/YRA7/SGB_DADOS/YRADADOS.FDB
//   role = RoleName
//   user = SYSDBA
//   password_file = /etc/conversor/password
//   commit_every = 250ms              ; or "100 rows"; "1 row" commits every row on its own
//
// A database without "host:" is a file opened by the embedded engine. The password is never a
// setting of its own: it comes from ISC_PASSWORD or from a file that only its owner can read.
struct ConnectionSettings {
    static constexpr const char* kDefaultDatabase =
        "localhost/3050:C:/QUANTERA/BANCOS/YRA7/SGB_DADOS/YRADADOS.FDB";

    std::string database = kDefaultDatabase;
    std::string role = "RoleName";
    std::string user;  // empty: ISC_USER, if set
    std::filesystem::path passwordFile;
    int dialect = 3;
    std::string serverCharset = "WIN1252";  // the database's own, and the connection's
    bool waitOnLocks = true;
    // How often a run whose rows are units commits them ("commit_every"): after this many rows,
    // or once this many milliseconds have passed since the last commit (one of the two is zero;
    // by time, a group also lasts at least four times as long as the last commit took).
    // "1 row" gives one commit per row. A commit also comes before a message box, at the end and
    // on a stop; a process killed loses the whole rows since the last one, never part of a row.
    struct CommitEvery {
        int rows = 0;
        int milliseconds = 250;
        friend bool operator==(const CommitEvery&, const CommitEvery&) = default;
    };
    CommitEvery commitEvery;
    // "250ms", "250 ms", "100 rows", "1 row"; throws SettingsError otherwise.
    static CommitEvery parseCommitEvery(const std::string& text);

    // Reads the [database] section of an INI file; missing keys keep their defaults.
    // Throws SettingsError when the file cannot be read or parsed.
    static ConnectionSettings load(const std::filesystem::path& iniFile);

    // The user name to send: the setting, else ISC_USER; empty when neither is set.
    std::string effectiveUser() const;
    // Where the password comes from, in the order password() looks (never the password itself).
    enum class PasswordSource { None, Environment, File };
    PasswordSource passwordSource() const;

    // The password to send: ISC_PASSWORD, else the password file. Throws SettingsError when the
    // file is missing, unreadable or readable by others.
    std::optional<std::string> password() const;

    // True when the database names a server ("host:path" or "host/port:path").
    bool isRemote() const;
};

// One value of an INI file, for other settings kept in the same file ([form] workbook = ...).
std::optional<std::string> readIniValue(const std::filesystem::path& iniFile, const std::string& section,
                                        const std::string& key);
// Writes (or replaces) one value, keeping the rest of the file.
void writeIniValue(const std::filesystem::path& iniFile, const std::string& section, const std::string& key,
                   const std::string& value);

}  // namespace banco
