#include "banco/SqlText.h"

#include <algorithm>
#include <cctype>

namespace banco {

namespace {

// The words of a statement: names, keywords and numbers in upper case, a quoted name as written
// (quotes included); quoted texts and comments are left out, punctuation separates.
std::vector<std::string> words(std::string_view sql) {
    std::vector<std::string> found;
    std::string current;
    const auto flush = [&] {
        if (!current.empty()) found.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            flush();
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            flush();
            const auto end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (c == '\'') {
            flush();
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != '\'') continue;
                if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                    ++i;
                } else {
                    break;
                }
            }
        } else if (c == '"') {
            flush();
            const auto end = std::min(sql.find('"', i + 1), sql.size() - 1);
            found.emplace_back(sql.substr(i, end - i + 1));
            i = end;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            current.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        } else {
            flush();
        }
    }
    flush();
    return found;
}

// A name as the tables read and written are compared: without quotes, in upper case (a quoted
// name that differs only in case is taken for the same table, which only drops more answers).
std::string compared(std::string name) {
    std::erase(name, '"');
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

Write writeOf(std::string_view sql) {
    const auto w = words(sql);
    const auto word = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };
    if (word(0) == "INSERT" && word(1) == "INTO") return {word(2), true, false, false};
    if (word(0) == "UPDATE" && word(1) == "OR" && word(2) == "INSERT" && word(3) == "INTO")
        return {word(4), true, true, false};
    if (word(0) == "UPDATE") return {word(1), false, true, false};
    if (word(0) == "DELETE" && word(1) == "FROM") return {word(2), false, false, true};
    if (word(0) == "MERGE" && word(1) == "INTO") return {word(2), true, true, false};
    return {};
}

std::string tableWritten(std::string_view sql) { return compared(writeOf(sql).table); }

std::vector<std::string> tablesRead(std::string_view sql) {
    const auto w = words(sql);
    std::vector<std::string> tables;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] != "FROM" && w[i] != "JOIN") continue;
        const std::string table = compared(w[i + 1]);
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    }
    return tables;
}

}  // namespace banco
