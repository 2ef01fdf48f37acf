#include "banco/SqlText.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace banco {

namespace {

std::vector<std::string> tokens(std::string_view sql);
bool isWord(const std::string& token);

// The words of a statement: names, keywords and numbers in upper case, a quoted name as written
// (quotes included); quoted texts and comments are left out, punctuation separates.
std::vector<std::string> words(std::string_view sql) {
    std::vector<std::string> found = tokens(sql);
    std::erase_if(found, [](const std::string& token) { return !isWord(token); });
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

namespace {
std::vector<std::pair<std::string, std::string>> tableReferences(const std::vector<std::string>& t);
}  // namespace

std::vector<std::string> tablesRead(std::string_view sql) {
    std::vector<std::string> tables;
    for (const auto& [alias, table] : tableReferences(tokens(sql)))
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    return tables;
}

namespace {

// The tokens of a statement: words as words() reads them, "?" for a marker, each other punctuation
// character alone, and "'" for a quoted text.
std::vector<std::string> tokens(std::string_view sql) {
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
            found.emplace_back("'");
        } else if (c == '"') {
            flush();
            const auto end = std::min(sql.find('"', i + 1), sql.size() - 1);
            found.emplace_back(sql.substr(i, end - i + 1));
            i = end;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            current.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        } else {
            flush();
            if (!std::isspace(static_cast<unsigned char>(c))) found.emplace_back(1, c);
        }
    }
    flush();
    return found;
}

bool isWord(const std::string& token) {
    return !token.empty() && (std::isalnum(static_cast<unsigned char>(token[0])) || token[0] == '_' ||
                              token[0] == '$' || token[0] == '"');
}

// Words that end a table's name in FROM and JOIN lists: what follows is not its alias.
bool endsTableName(const std::string& word) {
    static const std::set<std::string> keywords{
        "WHERE", "JOIN",   "LEFT",  "RIGHT", "INNER",  "OUTER",     "FULL",     "CROSS", "NATURAL",
        "ON",    "GROUP",  "ORDER", "UNION", "PLAN",   "ROWS",      "FOR",      "WITH",  "HAVING",
        "FETCH", "OFFSET", "USING", "SET",   "VALUES", "RETURNING", "MATCHING", "WHEN",  "AS"};
    return keywords.count(word) > 0;
}

// A column a marker is compared with ("[ALIAS.]COLUMN = ?" or "? = [ALIAS.]COLUMN") at the marker
// token `at`: its name and its alias (empty when unqualified); no name when it is compared otherwise.
std::pair<std::string, std::string> comparedColumn(const std::vector<std::string>& t, std::size_t at) {
    if (at >= 2 && t[at - 1] == "=" && isWord(t[at - 2]) && (at + 1 >= t.size() || t[at + 1] != ".")) {
        // Not the right side of an operator that takes more than a name ("A + B = ?").
        const bool qualified = at >= 4 && t[at - 3] == "." && isWord(t[at - 4]);
        const std::size_t before = qualified ? at - 4 : at - 2;
        const bool alone = before == 0 || t[before - 1] == "(" || t[before - 1] == "WHERE" ||
                           t[before - 1] == "AND" || t[before - 1] == "ON";
        if (alone) return {compared(t[at - 2]), qualified ? compared(t[at - 4]) : std::string()};
    }
    if (at + 2 < t.size() && t[at + 1] == "=" && isWord(t[at + 2])) {
        const bool qualified = at + 4 < t.size() && t[at + 3] == ".";
        const std::size_t after = qualified ? at + 5 : at + 3;
        const bool alone = after >= t.size() || t[after] == ")" || t[after] == "AND" || t[after] == "ORDER" ||
                           t[after] == "GROUP" || t[after] == "ROWS";
        if (alone) {
            if (qualified) return {compared(t[at + 4]), compared(t[at + 2])};
            return {compared(t[at + 2]), std::string()};
        }
    }
    return {};
}

// The tables a select names, by alias (a table without alias by its own name).
std::vector<std::pair<std::string, std::string>> tableReferences(const std::vector<std::string>& t) {
    std::vector<std::pair<std::string, std::string>> references;  // alias, table
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != "FROM" && t[i] != "JOIN") continue;
        for (std::size_t j = i + 1; j < t.size() && isWord(t[j]);) {
            const std::string table = compared(t[j]);
            std::string alias = table;
            std::size_t next = j + 1;
            if (next < t.size() && t[next] == "AS") ++next;
            if (next < t.size() && isWord(t[next]) && !endsTableName(t[next])) alias = compared(t[next++]);
            references.emplace_back(alias, table);
            // FROM A X, B Y: another table of the list.
            if (t[i] == "FROM" && next + 1 < t.size() && t[next] == ",") {
                j = next + 1;
                continue;
            }
            break;
        }
    }
    return references;
}

// The conditions of a WHERE that are all true of every row it takes: "COLUMN = ?" joined by AND,
// by column, with the index of their marker among the statement's markers. None when an OR or a
// NOT can take rows without them.
void keyedByWhere(const std::vector<std::string>& t, std::size_t where,
                  const std::vector<std::size_t>& markers, std::map<std::string, int>& keyed) {
    int depth = 0;
    for (std::size_t i = where + 1; i < t.size(); ++i) {
        if (t[i] == "(") ++depth;
        if (t[i] == ")") --depth;
        if (t[i] == "OR" || t[i] == "NOT" || t[i] == "SELECT") {
            keyed.clear();
            return;
        }
        if (t[i] != "?" || depth != 0) continue;
        const auto [column, alias] = comparedColumn(t, i);
        if (column.empty()) continue;
        const auto index = std::find(markers.begin(), markers.end(), i) - markers.begin();
        keyed.emplace(column, static_cast<int>(index));
    }
}

}  // namespace

std::vector<std::string> keyColumns(std::string_view lookup) {
    const auto l = tokens(lookup);
    std::vector<std::string> columns;
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i] == "?") columns.push_back(comparedColumn(l, i).first);
    return columns;
}

WriteEffect effectOn(std::string_view lookup, std::string_view write) {
    const WriteEffect none{WriteEffect::Kind::None, {}};
    const WriteEffect all{WriteEffect::Kind::Every, {}};
    const Write what = writeOf(write);
    const std::string table = compared(what.table);
    if (table.empty()) return all;
    const auto l = tokens(lookup);
    const auto references = tableReferences(l);
    const bool reads = std::any_of(references.begin(), references.end(),
                                   [&](const auto& reference) { return reference.second == table; });
    if (!reads) return none;

    const auto w = tokens(write);
    std::vector<std::size_t> markers;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w[i] == "?") markers.push_back(i);
    std::map<std::string, int> keyed;  // columns every row written has, by the marker giving its value
    std::set<std::string> set;         // columns an update changes
    const auto at = [&](std::string_view word) {
        return static_cast<std::size_t>(std::find(w.begin(), w.end(), word) - w.begin());
    };
    if (what.inserts) {
        // INSERT INTO T (A, B) VALUES (?, ?): each column whose value is a lone marker.
        const std::size_t open = at("(");
        const std::size_t values = at("VALUES");
        if (open > values || values + 1 >= w.size() || w[values + 1] != "(") return all;
        std::vector<std::string> columns;
        for (std::size_t i = open + 1; i < values && w[i] != ")"; ++i)
            if (w[i] != ",") columns.push_back(compared(w[i]));
        std::size_t column = 0;
        int depth = 0;
        bool lone = true;
        constexpr std::size_t kNoMarker = static_cast<std::size_t>(-1);
        std::size_t marker = kNoMarker;  // the lone marker of the value being read
        for (std::size_t i = values + 2; i < w.size() && column < columns.size(); ++i) {
            if (w[i] == "(") ++depth;
            if (depth == 0 && (w[i] == "," || w[i] == ")")) {
                if (lone && marker != kNoMarker) {
                    const auto index = std::find(markers.begin(), markers.end(), marker) - markers.begin();
                    keyed.emplace(columns[column], static_cast<int>(index));
                }
                ++column;
                lone = true;
                marker = kNoMarker;
                if (w[i] == ")") break;
                continue;
            }
            if (w[i] == ")") --depth;
            if (w[i] == "?" && marker == kNoMarker && depth == 0) {
                marker = i;
            } else {
                lone = false;
            }
        }
        if (what.updates) set.insert(columns.begin(), columns.end());
    } else if (what.updates) {
        // UPDATE T [ALIAS] SET A = ..., B = ... WHERE ...
        const std::size_t setAt = at("SET");
        const std::size_t where = at("WHERE");
        int depth = 0;
        for (std::size_t i = setAt + 1; i < std::min(where, w.size()); ++i) {
            if (w[i] == "(") ++depth;
            if (w[i] == ")") --depth;
            if (depth == 0 && w[i] == "=" && i > 0 && isWord(w[i - 1])) set.insert(compared(w[i - 1]));
        }
        if (where < w.size()) keyedByWhere(w, where, markers, keyed);
    } else if (what.deletes) {
        const std::size_t where = at("WHERE");
        if (where < w.size()) keyedByWhere(w, where, markers, keyed);
    }

    // An update that changes no column the lookup names changes none of its answers.
    std::set<std::string> named;
    bool everyColumn = false;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (isWord(l[i])) named.insert(compared(l[i]));
        if (l[i] == "*" && !(i > 0 && l[i - 1] == "(")) everyColumn = true;
    }
    if (what.updates && !what.inserts && !everyColumn &&
        std::none_of(set.begin(), set.end(),
                     [&](const std::string& column) { return named.count(column) > 0; }))
        return none;

    // Otherwise it changes the answers of the keys of the rows it writes: every marker of the lookup
    // compared with a column of the written table, which the write gives, and does not change.
    WriteEffect effect{WriteEffect::Kind::Key, {}};
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i] != "?") continue;
        const auto [column, alias] = comparedColumn(l, i);
        if (column.empty()) return all;
        if (!alias.empty()) {
            const auto reference = std::find_if(references.begin(), references.end(),
                                                [&](const auto& r) { return r.first == alias; });
            if (reference == references.end() || reference->second != table) return all;
        }
        // An unqualified name that the written table has is its column: the lookup's text would be
        // ambiguous otherwise, unless the table is read in a subquery, where the name may be
        // another table's.
        if (alias.empty() && references.size() > 1 && std::count(l.begin(), l.end(), "SELECT") > 1)
            return all;
        const auto given = keyed.find(column);
        if (given == keyed.end() || set.count(column) > 0) return all;
        effect.key.push_back(given->second);
    }
    if (effect.key.empty()) return all;
    return effect;
}

}  // namespace banco
