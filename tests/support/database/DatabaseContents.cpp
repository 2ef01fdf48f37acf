/*
 * Turns the user tables of a database into sorted text rows and lists where two such pictures
 * differ. The table and column names come from databaseColumns, tablesWithRows narrows them to the
 * tables worth reading, and contentsOf reads those. The sort done there is what contentDifferences
 * relies on, since it compares the row lists as sorted ranges.
 */
#include "support/database/DatabaseContents.h"

#include <algorithm>
#include <iterator>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "support/database/TestDatabase.h"

namespace testsupport {

namespace {

DatabaseContents contentsOf(banco::Conexao& conexao) {
    const auto tables = databaseColumns(conexao);
    std::vector<std::string> names;
    for (const auto& entry : tables) names.push_back(entry.first);
    const auto withRows = tablesWithRows(conexao, names);
    banco::Query q(conexao);
    DatabaseContents contents;
    for (const auto& [table, columns] : tables) {
        // Made before the skip below, so that an empty table still has its entry, with no rows.
        auto& rows = contents[table];
        if (!withRows.count(table)) continue;
        for (q.open("select * from " + table, {}); !q.eof(); q.next()) {
            std::string row;
            // The columns come from a map and so in name order: the order in which two databases
            // declare them does not show in the text.
            for (const auto& column : columns) {
                if (!row.empty()) row += " | ";
                row += column.first + "=" + (q.isNull(column.first) ? "<null>" : q.asString(column.first));
            }
            rows.push_back(std::move(row));
        }
        q.close();
        // The select has no order by, and std::set_difference needs sorted input.
        std::sort(rows.begin(), rows.end());
    }
    return contents;
}

}  // namespace

DatabaseContents databaseContents(const std::filesystem::path& database) {
    TestConnection connection(database);
    return contentsOf(connection.conexao());
}

DatabaseContents databaseContents(TestConnection& connection) {
    DatabaseContents contents;
    try {
        contents = contentsOf(connection.conexao());
    } catch (...) {
        // Ends the connection's statements on failure too; with EachStatement this is what frees
        // the file for another process.
        connection.done();
        throw;
    }
    connection.done();
    return contents;
}

std::set<std::string> tablesWithRows(banco::Conexao& conexao, const std::vector<std::string>& tables) {
    // A statement of the engine takes a limited number of tables (contexts): a few dozen at a time.
    constexpr std::size_t kPerStatement = 40;
    std::set<std::string> withRows;
    banco::Query q(conexao);
    // 100 tables take three statements, of 40, 40 and 20 tables; an empty list runs none.
    for (std::size_t first = 0; first < tables.size(); first += kPerStatement) {
        std::string select;
        for (std::size_t i = first; i < std::min(tables.size(), first + kPerStatement); ++i) {
            if (!select.empty()) select += " union all ";
            // RDB$DATABASE holds exactly one row, so each branch gives its table's name once or
            // not at all. The cast gives the branches one type whatever the length of the name.
            select += "select cast('" + tables[i] +
                      "' as varchar(63)) T from RDB$DATABASE where exists (select 1 from " + tables[i] + ")";
        }
        for (q.open(select, {}); !q.eof(); q.next()) withRows.insert(q.asString("T"));
        q.close();
    }
    return withRows;
}

std::string contentDifferences(const DatabaseContents& expected, const DatabaseContents& actual) {
    std::string differences;
    auto rowsOf = [](const DatabaseContents& contents, const std::string& table) {
        const auto found = contents.find(table);
        // A table absent on one side counts as empty, so it shows up only through the rows of the
        // other side.
        return found == contents.end() ? std::vector<std::string>{} : found->second;
    };
    std::vector<std::string> tables;
    for (const auto& entry : expected) tables.push_back(entry.first);
    for (const auto& entry : actual)
        if (!expected.count(entry.first)) tables.push_back(entry.first);
    for (const auto& table : tables) {
        const auto want = rowsOf(expected, table);
        const auto got = rowsOf(actual, table);
        std::vector<std::string> missing, extra;
        // Duplicates are counted: a row found three times in want and once in got is reported
        // missing twice.
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
        for (const auto& row : missing) differences += table + ": missing " + row + "\n";
        for (const auto& row : extra) differences += table + ": unexpected " + row + "\n";
    }
    return differences;
}

}  // namespace testsupport
