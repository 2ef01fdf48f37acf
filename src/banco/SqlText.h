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

// The tables a select names after FROM and JOIN (subqueries included), each once.
std::vector<std::string> tablesRead(std::string_view sql);

}  // namespace banco
