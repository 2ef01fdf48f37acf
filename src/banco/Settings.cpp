#include "banco/Settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <ini.h>

#include "banco/DatabaseError.h"
#include "funcoes/UnitFuncoes.h"
#include "platform/Platform.h"

namespace banco {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

using Values = std::vector<std::tuple<std::string, std::string, std::string>>;

Values parseIni(const std::filesystem::path& iniFile) {
    Values values;
    const int result = ini_parse(
        iniFile.string().c_str(),
        [](void* user, const char* section, const char* name, const char* value) -> int {
            static_cast<Values*>(user)->emplace_back(section, name, value);
            return 1;
        },
        &values);
    if (result < 0)
        throw SettingsError("Não foi possível ler o arquivo de configuração \"" + iniFile.string() + "\"");
    if (result > 0)
        throw SettingsError("Arquivo de configuração \"" + iniFile.string() + "\": erro na linha " +
                            std::to_string(result));
    return values;
}

}  // namespace

ConnectionSettings ConnectionSettings::load(const std::filesystem::path& iniFile) {
    ConnectionSettings settings;
    for (const auto& [section, key, value] : parseIni(iniFile)) {
        if (section != "database") continue;
        if (key == "database") {
            settings.database = value;
        } else if (key == "role") {
            settings.role = value;
        } else if (key == "user") {
            settings.user = value;
        } else if (key == "password_file") {
            settings.passwordFile = value;
        } else if (key == "commit_every") {
            settings.commitEvery = parseCommitEvery(value);
        } else if (key == "password") {
            // Passwords are never kept in the settings file, where anyone who can read it would see them.
            throw SettingsError("Arquivo de configuração \"" + iniFile.string() +
                                "\": a senha não pode ficar no arquivo de configuração; use password_file ou "
                                "ISC_PASSWORD");
        }
    }
    return settings;
}

ConnectionSettings::CommitEvery ConnectionSettings::parseCommitEvery(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    std::string unit = text.substr(digits);
    unit.erase(0, unit.find_first_not_of(' '));
    const bool valid = digits > 0 && digits <= 9 && (unit == "ms" || unit == "row" || unit == "rows");
    const int number = valid ? std::stoi(text.substr(0, digits)) : 0;
    if (!valid || number <= 0)
        throw SettingsError("commit_every = \"" + text +
                            "\": use milissegundos (\"250ms\") ou linhas (\"100 rows\")");
    CommitEvery every;
    every.rows = unit == "ms" ? 0 : number;
    every.milliseconds = unit == "ms" ? number : 0;
    return every;
}

std::string ConnectionSettings::effectiveUser() const {
    return user.empty() ? environment("ISC_USER") : user;
}

ConnectionSettings::PasswordSource ConnectionSettings::passwordSource() const {
    if (!environment("ISC_PASSWORD").empty()) return PasswordSource::Environment;
    return passwordFile.empty() ? PasswordSource::None : PasswordSource::File;
}

std::optional<std::string> ConnectionSettings::password() const {
    switch (passwordSource()) {
        case PasswordSource::None:
            return std::nullopt;
        case PasswordSource::Environment:
            return environment("ISC_PASSWORD");
        case PasswordSource::File:
            break;
    }
    const std::string name = passwordFile.string();
    if (!std::filesystem::exists(passwordFile))
        throw SettingsError("O arquivo de senha \"" + name + "\" não existe");
    if (!platform::isPrivateFile(passwordFile))
        throw SettingsError("O arquivo de senha \"" + name +
                            "\" pode ser lido por outros usuários; restrinja-o ao dono (chmod 600)");
    std::ifstream in(passwordFile);
    std::string password;
    if (!in || !std::getline(in, password))
        throw SettingsError("Não foi possível ler o arquivo de senha \"" + name + "\"");
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n')) password.pop_back();
    return password;
}

std::optional<std::string> readIniValue(const std::filesystem::path& iniFile, const std::string& section,
                                        const std::string& key) {
    if (!std::filesystem::exists(iniFile)) return std::nullopt;
    std::optional<std::string> found;
    for (const auto& [s, k, v] : parseIni(iniFile))
        if (s == section && k == key) found = v;
    return found;
}

void writeIniValue(const std::filesystem::path& iniFile, const std::string& section, const std::string& key,
                   const std::string& value) {
    std::vector<std::string> lines;
    if (std::ifstream in(iniFile); in) {
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    const auto trimmed = [](std::string_view text) { return funcoes::Trim(text); };
    const std::string header = "[" + section + "]";
    std::string current;
    std::size_t sectionEnd = lines.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (!line.empty() && line.front() == '[') {
            if (current == header) sectionEnd = i;
            current = line;
            if (line == header) sectionFound = true;
            continue;
        }
        if (current != header) continue;
        const auto equals = line.find_first_of("=:");
        if (equals != std::string::npos && trimmed(line.substr(0, equals)) == key) {
            lines[i] = key + " = " + value;
            std::ofstream out(iniFile, std::ios::trunc);
            for (const auto& l : lines) out << l << '\n';
            if (!out) throw SettingsError("Não foi possível gravar \"" + iniFile.string() + "\"");
            return;
        }
    }
    if (!sectionFound) {
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
        lines.push_back(header);
        sectionEnd = lines.size();
    } else if (current == header) {
        sectionEnd = lines.size();
        while (sectionEnd > 0 && trimmed(lines[sectionEnd - 1]).empty()) --sectionEnd;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + " = " + value);
    std::ofstream out(iniFile, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    if (!out) throw SettingsError("Não foi possível gravar \"" + iniFile.string() + "\"");
}

}  // namespace banco
