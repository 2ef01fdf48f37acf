#include "banco/SqlText.h"

#include <algorithm>
#include <cctype>

namespace banco {

namespace {

// The words of a statement, upper case: names, keywords and numbers; quoted texts and comments
// are left out, punctuation separates.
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
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '"') {
            if (c != '"') current.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        } else {
            flush();
        }
    }
    flush();
    return found;
}

}  // namespace

std::string tableWritten(std::string_view sql) {
    const auto w = words(sql);
    const auto word = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };
    if (word(0) == "INSERT" && word(1) == "INTO") return word(2);
    if (word(0) == "UPDATE" && word(1) == "OR" && word(2) == "INSERT" && word(3) == "INTO") return word(4);
    if (word(0) == "UPDATE") return word(1);
    if (word(0) == "DELETE" && word(1) == "FROM") return word(2);
    if (word(0) == "MERGE" && word(1) == "INTO") return word(2);
    return {};
}

std::vector<std::string> tablesRead(std::string_view sql) {
    const auto w = words(sql);
    std::vector<std::string> tables;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] != "FROM" && w[i] != "JOIN") continue;
        if (std::find(tables.begin(), tables.end(), w[i + 1]) == tables.end()) tables.push_back(w[i + 1]);
    }
    return tables;
}

}  // namespace banco
