#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace banco {

// One "key = value" line of a settings file. Section and key are kept in lower case: they match
// without regard to case.
struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
    int line = 0;
};

// The sections a settings file may hold and the keys of each.
struct IniSection {
    std::string_view name;
    std::vector<std::string_view> keys;
};

// A settings file (INI) read whole. Lines are "[section]", "key = value" (or "key: value"),
// comments starting with ";" or "#", or blank; " ;" after a value starts a comment.
class IniFile {
  public:
    // Throws SettingsError naming the file when it cannot be read (missing, a folder), when
    // users other than its owner may read or write it, or when a line is none of the above.
    static IniFile read(const std::filesystem::path& file);

    const std::filesystem::path& path() const { return path_; }
    const std::vector<IniEntry>& entries() const { return entries_; }
    // The entry of a key, if the file has it (section and key in lower case).
    const IniEntry* find(std::string_view section, std::string_view key) const;

    // Refuses a section or key that is not known, or a key given twice, naming the file, the
    // line and, when one is close, the name meant. A value is never shown: it may be a secret.
    void checkKnown(const std::vector<IniSection>& known) const;

    // "Arquivo de configuração "FILE", linha N": the start of a message about an entry.
    std::string where(const IniEntry& entry) const;

  private:
    std::filesystem::path path_;
    std::vector<IniEntry> entries_;
    std::vector<IniEntry> headers_;  // one per "[section]" line (key and value empty)
};

// How the connection reaches the product database. Stored in the settings file (INI):
//
//   [database]
//   database = localhost/3050:C:/QUANTERA/BANCOS/YRA7/SGB_DADOS/YRADADOS.FDB
//   role = RoleName
//   user = SYSDBA
//   password_file = /etc/conversor/password
//   lock_timeout = 60       ; seconds a row may wait for a record another connection holds
//   connect_timeout = 15    ; seconds to reach the server
//   commit_every = 250ms    ; or "100 rows"; "1 row" commits every row on its own
//   page_cache = 16384      ; pages of the embedded engine's cache; 0: the database's own
//
// A database without "host:" is a file opened by the embedded engine. The password is never a
// setting of its own: it comes from ISC_PASSWORD or from a file that only its owner can read.
struct ConnectionSettings {
    static constexpr const char* kDefaultDatabase =
        "localhost/3050:C:/QUANTERA/BANCOS/YRA7/SGB_DADOS/YRADADOS.FDB";
    static constexpr int kDefaultConnectTimeoutSeconds = 15;

    std::string database = kDefaultDatabase;
    // Where `database` came from, for the line every run prints ("padrão embutido", the file and
    // its line as in "\"conversor.ini\", linha 2", "opção --database").
    std::string databaseOrigin = "padrão embutido";
    std::string role = "RoleName";
    std::string user;  // empty: ISC_USER, if set
    std::filesystem::path passwordFile;
    int dialect = 3;
    std::string serverCharset = "WIN1252";  // the database's own, and the connection's
    bool waitOnLocks = true;
    // A statement that meets a record locked by another connection waits for it; past this limit
    // it fails (and its row is undone). None: it waits as long as the other connection holds it.
    std::optional<std::chrono::seconds> lockTimeout;
    std::chrono::seconds connectTimeout{kDefaultConnectTimeoutSeconds};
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
    // Whether a run reads the answers of its rows' lookups ahead of the rows ("read_ahead"): by
    // default only over the network; "on" and "off" decide for any database.
    enum class ReadAhead { Auto, On, Off };
    ReadAhead readAhead = ReadAhead::Auto;
    // Pages of the embedded engine's page cache for the database ("page_cache"): a run changes the
    // same index and data pages over and over, and a cache that holds them writes each once per
    // commit. A server keeps the cache of its own configuration. 0 asks nothing: the size written
    // in the database, or the engine's default (2,048 pages).
    static constexpr int kDefaultPageCache = 16384;
    static constexpr int kMinimumPageCache = 50, kMaximumPageCache = 131072;
    int pageCache = kDefaultPageCache;

    // "250ms", "250 ms", "100 rows", "1 row"; throws SettingsError otherwise.
    static CommitEvery parseCommitEvery(const std::string& text);

    // The keys of the [database] section.
    static const IniSection& section();

    // Reads the [database] section of a settings file; missing keys keep their defaults.
    // Throws SettingsError when the file cannot be read, for a section that is neither [database]
    // nor one of `otherSections`, an unknown or repeated key, a password written in it, an empty
    // database or a timeout that is not a whole number of seconds.
    static ConnectionSettings load(const std::filesystem::path& iniFile,
                                   const std::vector<IniSection>& otherSections = {});
    static ConnectionSettings fromIni(const IniFile& ini, const std::vector<IniSection>& otherSections = {});

    // The user name to send: the setting, else ISC_USER; empty when neither is set.
    std::string effectiveUser() const;
    // Where the password comes from, in the order password() looks (never the password itself).
    enum class PasswordSource { None, Environment, File };
    PasswordSource passwordSource() const;

    // The password to send: ISC_PASSWORD, else the password file. Throws SettingsError when the
    // file is missing, unreadable or readable by others.
    std::optional<std::string> password() const;
    // Checks, before anything runs, that the password a server connection needs can be read
    // (throws SettingsError as password() does). A file database needs none, but a password file
    // named in the settings is checked for it too.
    void checkPassword() const;

    // True when the database names a server ("host:path" or "host/port:path").
    bool isRemote() const;
    // "servidor localhost/3050, banco C:/DADOS/YRA.FDB" or "arquivo /dados/yra.fdb (motor embarcado)".
    std::string describeDatabase() const;
};

// Takes the password out of ISC_PASSWORD at a program's start: the variable is removed from the
// process's environment (where a core dump or /proc would show it) and its value kept for the
// connection, which then tells it as coming from ISC_PASSWORD still. Later calls do nothing.
void takePasswordFromEnvironment();

// One value of an INI file, for other settings kept in the same file ([form] workbook = ...).
// Empty when the file does not exist.
std::optional<std::string> readIniValue(const std::filesystem::path& iniFile, const std::string& section,
                                        const std::string& key);
// Writes (or replaces) one value, keeping the rest of the file. A new file is readable by its
// owner only.
void writeIniValue(const std::filesystem::path& iniFile, const std::string& section, const std::string& key,
                   const std::string& value);

}  // namespace banco
