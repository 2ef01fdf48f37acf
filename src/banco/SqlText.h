#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a statement's text says of the tables it touches, read from its words (outside quotes and
// comments), in upper case.
namespace banco {

// What an insert, update, update or insert, merge or delete writes: its table as the text names it
// (upper case unless quoted) and how; an empty table for any other statement.
struct Write {
    std::string table;
    bool inserts = false;
    bool updates = false;
    bool deletes = false;
};
Write writeOf(std::string_view sql);

// The table a statement writes, as read-ahead compares tables: unquoted, upper case.
std::string tableWritten(std::string_view sql);

// The tables a select names after FROM and JOIN (subqueries and lists "FROM A X, B Y" included),
// each once.
std::vector<std::string> tablesRead(std::string_view sql);

// What a write may change of the answers of a lookup (a select whose markers take its key), read
// from their texts: none (it writes a table the lookup does not read, or an update sets no column
// the lookup names); the answer of one key, made of the write's values at `key` (every marker of the
// lookup compares a column of the written table, "COLUMN = ?", that the write gives as a lone marker,
// in its WHERE joined by AND or its list of inserted columns, and does not change); or any answer.
struct WriteEffect {
    enum class Kind { None, Key, Every };
    Kind kind = Kind::Every;
    std::vector<int> key;
};
WriteEffect effectOn(std::string_view lookup, std::string_view write);

// The column each marker of a select is compared with ("[ALIAS.]COLUMN = ?"), in order; empty for a
// marker compared otherwise (whose lookup's answers every write to its tables then drops).
std::vector<std::string> keyColumns(std::string_view lookup);

}  // namespace banco
