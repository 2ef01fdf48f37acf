#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a statement's text says of the tables it touches, read from its words (outside quotes and
// comments), in upper case.
namespace banco {

// The table an insert, update, update or insert, merge or delete writes; empty for any other.
std::string tableWritten(std::string_view sql);

// The tables a select names after FROM and JOIN (subqueries included), each once.
std::vector<std::string> tablesRead(std::string_view sql);

}  // namespace banco
