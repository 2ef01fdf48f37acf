#include "support/database/DatabaseContents.h"

#include <algorithm>
#include <iterator>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "support/database/TestDatabase.h"

namespace testsupport {

DatabaseContents databaseContents(const std::filesystem::path& database) {
    const auto tables = databaseColumns(database);
    banco::ConnectionSettings settings;
    settings.database = database.string();
    banco::Conexao conexao(settings);
    banco::Query q(conexao);
    DatabaseContents contents;
    for (const auto& [table, columns] : tables) {
        auto& rows = contents[table];
        for (q.open("select * from " + table, {}); !q.eof(); q.next()) {
            std::string row;
            for (const auto& column : columns) {
                if (!row.empty()) row += " | ";
                row += column.first + "=" + (q.isNull(column.first) ? "<null>" : q.asString(column.first));
            }
            rows.push_back(std::move(row));
        }
        q.close();
        std::sort(rows.begin(), rows.end());
    }
    return contents;
}

std::string contentDifferences(const DatabaseContents& expected, const DatabaseContents& actual) {
    std::string differences;
    auto rowsOf = [](const DatabaseContents& contents, const std::string& table) {
        const auto found = contents.find(table);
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
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
        for (const auto& row : missing) differences += table + ": missing " + row + "\n";
        for (const auto& row : extra) differences += table + ": unexpected " + row + "\n";
    }
    return differences;
}

}  // namespace testsupport
