/*
 * Turns an INI file and a few environment variables into connection settings, and rewrites single
 * keys of such a file. Control runs from IniFile::read, which refuses malformed lines and
 * lowercases section and key names, through checkKnown, which refuses unknown or repeated ones, to
 * fromIni, which converts the values; the later steps lean on what the earlier ones have refused.
 * Bad input ends in a SettingsError, with the file and line where there is one. The password
 * itself is looked up on demand, from a password file or ISC_PASSWORD, and
 * takePasswordFromEnvironment moves the latter into a static that later lookups share.
 */
#include "banco/Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "banco/DatabaseError.h"
#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "platform/Platform.h"

namespace banco {

namespace {

constexpr std::string_view kDatabaseSection = "database";

// An unset variable and an empty one both give "", so callers cannot tell them apart. The null
// check matters because a std::string must not be built from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The password ISC_PASSWORD held when the program took it out of the environment.
std::optional<std::string>& takenPassword() {
    // Three states: no value means nothing has been taken yet, "" means the variable was taken but
    // absent or empty, and other text is the password.
    static std::optional<std::string> taken;
    return taken;
}

// ISC_PASSWORD as the program started with it: the variable while it is set, else what was taken
// from it.
std::string environmentPassword() {
    std::string value = environment("ISC_PASSWORD");
    // A variable set again after the taking wins over the stored copy, because the copy is used
    // just when the variable reads as empty.
    if (value.empty() && takenPassword()) value = *takenPassword();
    return value;
}

// Changes A to Z alone, whatever the locale, so the bytes of accented UTF-8 letters pass through
// untouched.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string quotedName(const std::filesystem::path& file) { return "\"" + file.string() + "\""; }

// How to make a file private, for the messages that refuse one.
std::string privateFileAdvice(const std::filesystem::path& file) {
    return "pode ser lido ou alterado por outros usuários; restrinja-o ao dono: chmod 600 " + file.string();
}

// Counts the insertions, deletions and substitutions that turn one text into the other ("usr" to
// "user" is 1). Two rows of the usual table are enough, since a cell depends on its own row and
// the one above.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    // The row for an empty `a`: reaching the first j characters of `b` takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // After the swap the finished row is `previous`, which is why the result is read from
        // there. With an empty `a` the loop does not run and the result is b.size().
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// " (quis dizer "database"?)" when one of the names is a typing slip away from `name`.
std::string closestHint(std::string_view name, const std::vector<std::string_view>& names, bool brackets) {
    std::string_view best;
    // Starting at 3 limits hints to distances of 1 or 2; on a tie the earlier name stays.
    std::size_t bestDistance = 3;
    for (std::string_view candidate : names) {
        const std::size_t distance = editDistance(name, candidate);
        // Short names need a closer match: "databse" is 1 from "database", under its limit of 4,
        // and is suggested, while a name at distance 2 from "user" is not, as half of its 4
        // letters is 2.
        if (distance < bestDistance && distance < std::max<std::size_t>(candidate.size() / 2, 1)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (best.empty()) return "";
    return brackets ? " (quis dizer [" + std::string(best) + "]?)"
                    : " (quis dizer \"" + std::string(best) + "\"?)";
}

// "  value  ; comment" -> "value": a ";" after a blank starts a comment.
std::string valueWithoutComment(std::string_view text) {
    // Starts at 1 because the test looks at the character before: "a;b" keeps its semicolon, while
    // " ; note", as left after the "=", becomes empty.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ';' && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
            text = text.substr(0, i);
            break;
        }
    }
    return funcoes::Trim(text);
}

// Gives a whole number of seconds from 1 to 604800 (seven days) or throws with the entry's file
// and line.
std::chrono::seconds secondsSetting(const IniFile& ini, const IniEntry& entry) {
    constexpr std::int64_t kMaximum = 7 * 24 * 3600;
    std::int64_t seconds = 0;
    try {
        seconds = funcoes::parseInteger(entry.value);
    } catch (const funcoes::ConversionError&) {
        // Text that is not a number becomes 0, which the range check below refuses, so both
        // mistakes get the same message.
        seconds = 0;
    }
    if (seconds < 1 || seconds > kMaximum)
        throw SettingsError(ini.where(entry) + ": " + entry.key +
                            " deve ser um número inteiro de segundos, de 1 a " + std::to_string(kMaximum));
    return std::chrono::seconds(seconds);
}

// Firebird's own rule: "host:path" and "host/port:path" name a server; "C:/path" is a drive.
bool namesServer(const std::string& database) {
    if (database.rfind("inet", 0) == 0 || database.rfind("xnet://", 0) == 0 ||
        database.rfind("wnet://", 0) == 0)
        return true;
    const auto colon = database.find(':');
    if (colon == std::string::npos) return false;
    // A colon in second place after a letter is a drive, so a server with a one-letter name has to
    // be written with its port ("h/3050:path"). The cast is needed because isalpha is undefined
    // for negative char values.
    return !(colon == 1 && std::isalpha(static_cast<unsigned char>(database[0])));
}

}  // namespace

// Decided from the text of `database` alone, with no connection tried. The password check and the
// description of the database both depend on it.
bool ConnectionSettings::isRemote() const { return namesServer(database); }

// Parses the file into section headers and entries that keep their line numbers for messages. It
// checks form only; whether the names are known is left to checkKnown, so that readIniValue can
// read files with other sections.
IniFile IniFile::read(const std::filesystem::path& file) {
    const std::string label = "Arquivo de configuração " + quotedName(file);
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // Tested before `error`, since status() may also set the error code for a missing file, which
    // would then get the vaguer message below.
    if (status.type() == std::filesystem::file_type::not_found) throw SettingsError(label + " não existe");
    if (std::filesystem::is_directory(status)) throw SettingsError(label + " é uma pasta, não um arquivo");
    if (error || !std::filesystem::is_regular_file(status))
        throw SettingsError("Não foi possível ler o arquivo de configuração " + quotedName(file));
    if (!platform::isPrivateFile(file)) throw SettingsError(label + " " + privateFileAdvice(file));

    std::ifstream in(file, std::ios::binary);
    if (!in) throw SettingsError("Não foi possível ler o arquivo de configuração " + quotedName(file));

    IniFile ini;
    ini.path_ = file;
    std::string section;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Left in place, the mark would stand before the "[" of a first-line header, and the
        // header would not be recognized.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // UTF-8 mark
        const std::string text = funcoes::Trim(line);
        // "#" starts a comment only at the beginning of a line; further on it is part of the
        // value.
        if (text.empty() || text.front() == ';' || text.front() == '#') continue;
        const std::string here = label + ", linha " + std::to_string(number);
        if (text.front() == '[') {
            // The comment is cut first so that "[database] ; main" still ends in "]" for the check
            // that follows.
            const std::string header = valueWithoutComment(text);
            if (header.size() < 3 || header.back() != ']')
                throw SettingsError(here + ": cabeçalho de seção malformado (escreva [database] ou [form])");
            // Names are stored in lower case, so "[ Database ]" becomes "database" and later
            // comparisons can be exact.
            section = lowerAscii(funcoes::Trim(std::string_view(header).substr(1, header.size() - 2)));
            // Headers are kept apart from the entries so that checkKnown can also refuse an
            // unknown section that has no keys.
            ini.headers_.push_back({section, "", "", number});
            continue;
        }
        // The first of either sign separates, so later ones stay in the value: "database =
        // srv:/dados/x.fdb" gives "srv:/dados/x.fdb".
        const auto separator = text.find_first_of("=:");
        // The line is not shown: it may hold a secret.
        if (separator == std::string::npos)
            throw SettingsError(here + ": a linha não é uma seção [nome] nem uma chave = valor");
        IniEntry entry;
        entry.key = lowerAscii(funcoes::Trim(std::string_view(text).substr(0, separator)));
        entry.value = valueWithoutComment(std::string_view(text).substr(separator + 1));
        entry.section = section;
        entry.line = number;
        if (entry.key.empty()) throw SettingsError(here + ": chave sem nome antes do \"=\"");
        if (section.empty())
            throw SettingsError(here + ": a chave \"" + entry.key +
                                "\" está fora de uma seção ([database] ou [form])");
        ini.entries_.push_back(std::move(entry));
    }
    // getline ends the loop on a read error as it does at the end of the file; without this test a
    // file read halfway would pass for a complete one.
    if (in.bad()) throw SettingsError("Não foi possível ler o arquivo de configuração " + quotedName(file));
    return ini;
}

// The names must come in lower case, as they are stored. A repeated key gives its last entry, and
// null means there is none. The pointer refers into this object and must not outlive it.
const IniEntry* IniFile::find(std::string_view section, std::string_view key) const {
    const IniEntry* found = nullptr;
    for (const auto& entry : entries_)
        if (entry.section == section && entry.key == key) found = &entry;
    return found;
}

std::string IniFile::where(const IniEntry& entry) const {
    return "Arquivo de configuração " + quotedName(path_) + ", linha " + std::to_string(entry.line);
}

// Throws at the first problem: unknown sections come first, then, entry by entry, unknown keys and
// repeated ones.
void IniFile::checkKnown(const std::vector<IniSection>& known) const {
    std::vector<std::string_view> sectionNames;
    for (const auto& section : known) sectionNames.push_back(section.name);
    for (const IniEntry& header : headers_) {
        if (std::find(sectionNames.begin(), sectionNames.end(), header.section) == sectionNames.end())
            throw SettingsError(where(header) + ": seção desconhecida [" + header.section + "]" +
                                closestHint(header.section, sectionNames, true));
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const IniEntry& entry = entries_[i];
        // The result is used without a test against end(): read() gives an entry the section of a
        // header it has recorded, and the loop above has accepted those headers. Should `known`
        // list a section twice, the keys of the first count.
        const auto section = std::find_if(known.begin(), known.end(),
                                          [&](const IniSection& s) { return s.name == entry.section; });
        if (std::find(section->keys.begin(), section->keys.end(), entry.key) == section->keys.end())
            throw SettingsError(where(entry) + ": chave desconhecida \"" + entry.key + "\" na seção [" +
                                entry.section + "]" + closestHint(entry.key, section->keys, false));
        // Compares with the earlier entries of the whole file, so a key repeated in a second block
        // of the same section is refused too.
        for (std::size_t j = 0; j < i; ++j) {
            if (entries_[j].section == entry.section && entries_[j].key == entry.key)
                throw SettingsError(where(entry) + ": a chave \"" + entry.key +
                                    "\" já foi definida na linha " + std::to_string(entries_[j].line));
        }
    }
}

const IniSection& ConnectionSettings::section() {
    // Must agree with the chain of keys in fromIni: a key listed here without a branch there would
    // be accepted and ignored, and one with a branch but not listed would be refused as unknown.
    static const IniSection kSection{kDatabaseSection,
                                     {"database", "role", "user", "password_file", "lock_timeout",
                                      "connect_timeout", "commit_every", "read_ahead", "page_cache"}};
    return kSection;
}

ConnectionSettings ConnectionSettings::load(const std::filesystem::path& iniFile,
                                            const std::vector<IniSection>& otherSections) {
    return fromIni(IniFile::read(iniFile), otherSections);
}

ConnectionSettings ConnectionSettings::fromIni(const IniFile& ini,
                                               const std::vector<IniSection>& otherSections) {
    // Passwords are never kept in the settings file, where anyone who can read it would see them;
    // the key is refused however it is written, before anything else is said about the file.
    for (const auto& entry : ini.entries()) {
        // Looks in every section, not just [database], and the lower-case keys make "Password"
        // match as well. It has to run before checkKnown, which would call the key unknown instead
        // of saying where a password belongs.
        if (entry.key == "password" || entry.key == "senha")
            throw SettingsError(ini.where(entry) +
                                ": a senha não pode ficar no arquivo de configuração; use password_file "
                                "(um arquivo que só o dono lê) ou a variável ISC_PASSWORD");
    }
    std::vector<IniSection> known{section()};
    known.insert(known.end(), otherSections.begin(), otherSections.end());
    ini.checkKnown(known);

    ConnectionSettings settings;
    for (const auto& entry : ini.entries()) {
        // Entries of the other sections have been checked by name; their values are left to
        // whoever declared them.
        if (entry.section != kDatabaseSection) continue;
        if (entry.key == "database") {
            if (entry.value.empty())
                throw SettingsError(ini.where(entry) +
                                    ": database vazio; escreva o banco (arquivo ou "
                                    "servidor/porta:caminho) ou apague a linha");
            settings.database = entry.value;
            // Remembers where the database was named, in the form "path", linha 12.
            settings.databaseOrigin = quotedName(ini.path()) + ", linha " + std::to_string(entry.line);
        } else if (entry.key == "role") {
            settings.role = entry.value;
        } else if (entry.key == "user") {
            settings.user = entry.value;
        } else if (entry.key == "password_file") {
            settings.passwordFile = entry.value;
        } else if (entry.key == "lock_timeout") {
            settings.lockTimeout = secondsSetting(ini, entry);
        } else if (entry.key == "connect_timeout") {
            settings.connectTimeout = secondsSetting(ini, entry);
        } else if (entry.key == "commit_every") {
            try {
                settings.commitEvery = parseCommitEvery(entry.value);
            } catch (const SettingsError& error) {
                // parseCommitEvery knows nothing of files, so its message gets the file and line
                // here.
                throw SettingsError(ini.where(entry) + ": " + error.what());
            }
        } else if (entry.key == "page_cache") {
            // 0 is a valid choice here, so a failed conversion is marked by -1, unlike in
            // secondsSetting.
            std::int64_t pages = -1;
            try {
                pages = funcoes::parseInteger(entry.value);
            } catch (const funcoes::ConversionError&) {
                pages = -1;
            }
            if (pages != 0 && (pages < kMinimumPageCache || pages > kMaximumPageCache))
                throw SettingsError(
                    ini.where(entry) + ": page_cache deve ser um número inteiro de páginas, de " +
                    std::to_string(kMinimumPageCache) + " a " + std::to_string(kMaximumPageCache) +
                    ", ou 0 (o tamanho do próprio banco)");
            // Narrowed only after the range check, so an oversized number is refused rather than
            // cut down to one that looks valid.
            settings.pageCache = static_cast<int>(pages);
        } else if (entry.key == "read_ahead") {
            const std::string value = lowerAscii(entry.value);
            if (value == "auto") {
                settings.readAhead = ReadAhead::Auto;
            } else if (value == "on") {
                settings.readAhead = ReadAhead::On;
            } else if (value == "off") {
                settings.readAhead = ReadAhead::Off;
            } else {
                throw SettingsError(ini.where(entry) + ": read_ahead = \"" + entry.value +
                                    "\": use auto (só pela rede), on ou off");
            }
        }
    }
    return settings;
}

// Accepts digits, optional spaces and a unit in lower case: "250ms" gives 250 milliseconds, "100
// rows" gives 100 rows. A sign, a missing unit or zero is refused.
ConnectionSettings::CommitEvery ConnectionSettings::parseCommitEvery(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    std::string unit = text.substr(digits);
    unit.erase(0, unit.find_first_not_of(' '));
    // Nine digits at most keep the number within an int (999999999), so stoi, which runs only when
    // this holds, cannot overflow.
    const bool valid = digits > 0 && digits <= 9 && (unit == "ms" || unit == "row" || unit == "rows");
    const int number = valid ? std::stoi(text.substr(0, digits)) : 0;
    if (!valid || number <= 0)
        throw SettingsError("commit_every = \"" + text +
                            "\": use milissegundos (\"250ms\") ou linhas (\"100 rows\")");
    CommitEvery every;
    // One of the two fields is 0, which tells whether the limit counts rows or time.
    every.rows = unit == "ms" ? 0 : number;
    every.milliseconds = unit == "ms" ? number : 0;
    return every;
}

// A user in the settings wins over ISC_USER; the result is empty when neither gives one.
std::string ConnectionSettings::effectiveUser() const {
    return user.empty() ? environment("ISC_USER") : user;
}

ConnectionSettings::PasswordSource ConnectionSettings::passwordSource() const {
    // A password file named in the settings is the one meant, whatever the environment holds.
    if (!passwordFile.empty()) return PasswordSource::File;
    // An ISC_PASSWORD that is set but empty counts as no password.
    return environmentPassword().empty() ? PasswordSource::None : PasswordSource::Environment;
}

// Reads the source anew at each call. No source gives nullopt, while a password file that is
// missing, not private or unreadable throws instead of falling back to the environment.
std::optional<std::string> ConnectionSettings::password() const {
    switch (passwordSource()) {
        case PasswordSource::None:
            return std::nullopt;
        case PasswordSource::Environment:
            return environmentPassword();
        case PasswordSource::File:
            break;
    }
    const std::string label = "O arquivo de senha " + quotedName(passwordFile);
    std::error_code error;
    const auto status = std::filesystem::status(passwordFile, error);
    if (status.type() == std::filesystem::file_type::not_found) throw SettingsError(label + " não existe");
    if (std::filesystem::is_directory(status)) throw SettingsError(label + " é uma pasta, não um arquivo");
    if (!platform::isPrivateFile(passwordFile))
        throw SettingsError(label + " " + privateFileAdvice(passwordFile));
    std::ifstream in(passwordFile);
    std::string password;
    // Only the first line counts. An empty file fails here, while a file that starts with a line
    // break gives an empty password; blanks around the password are kept as part of it.
    if (!in || !std::getline(in, password))
        throw SettingsError("Não foi possível ler o arquivo de senha " + quotedName(passwordFile));
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n')) password.pop_back();
    return password;
}

void ConnectionSettings::checkPassword() const {
    // The embedded engine takes no password, but a password file named in the settings is checked
    // the same way: a secret left for others to read is a mistake wherever it points.
    if (isRemote() || !passwordFile.empty()) (void)password();
}

// For messages: "srv/3050:/dados/x.fdb" gives "servidor srv/3050, banco /dados/x.fdb".
std::string ConnectionSettings::describeDatabase() const {
    if (!isRemote()) {
        std::error_code error;
        // An embedded database is shown by its full path, as a relative one depends on the current
        // folder; if that cannot be worked out, the name is shown as written.
        const auto absolute = std::filesystem::absolute(database, error);
        return "arquivo " + (error ? database : absolute.string()) + " (motor embarcado)";
    }
    // "host/port:path": the server is what stands before the first colon.
    const auto colon = database.find(':');
    // In a URL form the first colon belongs to "://" and does not end the server's name, so the
    // text is shown whole.
    if (database.find("://") != std::string::npos || colon == std::string::npos)
        return "servidor " + database;
    return "servidor " + database.substr(0, colon) + ", banco " + database.substr(colon + 1);
}

void takePasswordFromEnvironment() {
    // A second call must stop here: the variable is already gone, and taking it again would
    // replace the stored password with "".
    if (takenPassword()) return;
    takenPassword() = platform::takeEnvironment("ISC_PASSWORD").value_or("");
}

std::optional<std::string> readIniValue(const std::filesystem::path& iniFile, const std::string& section,
                                        const std::string& key) {
    // A missing file means "no value", but one that exists and is malformed or not private still
    // throws from read().
    if (!std::filesystem::exists(iniFile)) return std::nullopt;
    const IniFile ini = IniFile::read(iniFile);
    if (const IniEntry* entry = ini.find(lowerAscii(section), lowerAscii(key))) return entry->value;
    return std::nullopt;
}

// Edits the file as lines of text instead of going through IniFile, so comments, blank lines and
// the order of the rest survive. The key is replaced where it stands in the section, or else added
// at the section's end, with the section created if needed.
void writeIniValue(const std::filesystem::path& iniFile, const std::string& section, const std::string& key,
                   const std::string& value) {
    std::vector<std::string> lines;
    // Asked before save() creates the file, since only a new file gets its permissions set.
    const bool existed = std::filesystem::exists(iniFile);
    if (std::ifstream in(iniFile); in) {
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    const auto sameName = [](std::string_view a, std::string_view b) {
        return lowerAscii(a) == lowerAscii(b);
    };
    const std::string header = "[" + section + "]";
    std::string current;
    std::size_t sectionEnd = lines.size();
    bool sectionFound = false;
    // Writes `lines` as they are at the moment of the call, so the edit must be made first. The
    // inner braces close the stream before the permissions are set.
    const auto save = [&] {
        {
            std::ofstream out(iniFile, std::ios::trunc);
            for (const auto& l : lines) out << l << '\n';
            if (!out) throw SettingsError("Não foi possível gravar \"" + iniFile.string() + "\"");
        }
        // A new settings file is its owner's alone, as the settings require of any file they read.
        if (!existed)
            std::filesystem::permissions(
                iniFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = funcoes::Trim(lines[i]);
        if (!line.empty() && line.front() == '[') {
            // The next header ends the wanted section, and a new key will be inserted just before
            // it.
            if (sameName(current, header)) sectionEnd = i;
            current = line;
            if (sameName(line, header)) sectionFound = true;
            continue;
        }
        if (!sameName(current, header)) continue;
        const auto equals = line.find_first_of("=:");
        // A commented-out line such as "; user = x" does not match, because its name reads as ";
        // user".
        if (equals != std::string::npos && sameName(funcoes::Trim(line.substr(0, equals)), key)) {
            lines[i] = key + " = " + value;
            save();
            return;
        }
    }
    if (!sectionFound) {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !funcoes::Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back(header);
        sectionEnd = lines.size();
    } else if (sameName(current, header)) {
        // The section runs to the end of the file, so no header has marked its end. Trailing blank
        // lines are stepped over, which puts the new key right below the last line with text.
        sectionEnd = lines.size();
        while (sectionEnd > 0 && funcoes::Trim(lines[sectionEnd - 1]).empty()) --sectionEnd;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + " = " + value);
    save();
}

}  // namespace banco
