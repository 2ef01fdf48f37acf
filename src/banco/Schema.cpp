/*
 * Creates a database file and loads the built-in schema into it. splitStatements() cuts the script
 * into statements, and createDatabase() runs them in script order, each in its own transaction, on
 * a database made with forced writes off. If a statement fails, the new database is dropped and
 * the error passed on; if all succeed, a second attachment may turn forced writes on.
 */
#include "banco/Schema.h"

#include <cstdlib>

#include "banco/DatabaseError.h"
#include "banco/FbApi.h"
#include "funcoes/Conversion.h"

namespace banco {

extern const std::string_view kSchemaSql;

using fb::Ref;
using fb::Status;

// Cuts at each ";" that stands outside quotes and comments: "a; b -- x;", a newline and "; 'c;d'"
// give a, b and 'c;d'. There is no other terminator, so the script must not hold a statement with
// semicolons of its own, such as a trigger body.
std::vector<std::string> splitStatements(std::string_view script) {
    std::vector<std::string> statements;
    std::string current;
    // Blank text between two semicolons gives no statement.
    auto flush = [&] {
        const auto first = current.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            const auto last = current.find_last_not_of(" \t\r\n");
            statements.push_back(current.substr(first, last - first + 1));
        }
        current.clear();
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            while (i < script.size() && script[i] != '\n') ++i;
            // A comment becomes a blank or a newline so that the words on its two sides do not
            // join.
            current.push_back('\n');
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            const auto end = script.find("*/", i + 2);
            // Stops on the closing "/", which the loop's ++i steps over. An unclosed comment runs
            // to the end of the script.
            i = (end == std::string_view::npos) ? script.size() : end + 1;
            current.push_back(' ');
        } else if (c == '\'' || c == '"') {
            // Quoted text or identifier: copied whole; a doubled quote stays inside.
            current.push_back(c);
            for (++i; i < script.size(); ++i) {
                current.push_back(script[i]);
                if (script[i] == c) {
                    if (i + 1 < script.size() && script[i + 1] == c) {
                        // In 'it''s' the two inner quotes are copied together, so the second one
                        // does not close the text.
                        current.push_back(script[++i]);
                    } else {
                        break;
                    }
                }
            }
        } else if (c == ';') {
            flush();
        } else {
            current.push_back(c);
        }
    }
    // Keeps a last statement that has no ";" after it.
    flush();
    return statements;
}

std::vector<std::string> schemaStatements() { return splitStatements(kSchemaSql); }

void createDatabase(const std::filesystem::path& path, bool forcedWrites) {
    if (std::filesystem::exists(path))
        throw DatabaseError("O arquivo \"" + path.string() + "\" já existe; o banco não foi criado");
    const std::string name = std::filesystem::absolute(path).string();
    const char* user = std::getenv("ISC_USER");

    auto parameters = [&](bool create, bool forced) {
        Status status;
        Ref<Firebird::IXpbBuilder> dpb(
            fb::util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
        dpb->insertString(&status, isc_dpb_user_name, user && *user ? user : "SYSDBA");
        if (create) {
            dpb->insertInt(&status, isc_dpb_set_db_sql_dialect, 3);
            dpb->insertString(&status, isc_dpb_set_db_charset, "WIN1252");
        }
        dpb->insertInt(&status, isc_dpb_force_write, forced ? 1 : 0);
        const auto* buffer = dpb->getBuffer(&status);
        // The buffer belongs to the builder, which is freed on return, so its bytes are copied
        // with their explicit length; a parameter block may contain zero bytes.
        return std::string(reinterpret_cast<const char*>(buffer), dpb->getBufferLength(&status));
    };

    Status status;
    {
        // The schema loads with forced writes off (one commit per statement costs nothing then).
        const std::string dpb = parameters(true, false);
        Ref<Firebird::IAttachment> attachment(
            fb::provider()->createDatabase(&status, name.c_str(), static_cast<unsigned>(dpb.size()),
                                           reinterpret_cast<const unsigned char*>(dpb.data())));
        try {
            const std::string tpb = fb::transactionParameters(0, true);
            for (const auto& statement : schemaStatements()) {
                auto transaction = fb::Transaction::start(attachment.get(), tpb);
                // The connection was opened with WIN1252, so the text is converted to it. The
                // length 0 tells the engine that the text ends at its null character; 3 is the
                // dialect.
                attachment->execute(&status, transaction.get(), 0, funcoes::ToWin1252(statement).c_str(), 3,
                                    nullptr, nullptr, nullptr, nullptr);
                // Later statements can use the tables made by earlier ones because those are
                // already committed.
                transaction.commit();
            }
            attachment->detach(&status);
            attachment.release();
        } catch (...) {
            // Removes the half-built file, which would make the next attempt stop at the check for
            // an existing one. An error while dropping is swallowed so that the first error is the
            // one thrown.
            try {
                attachment->dropDatabase(&status);
                attachment.release();
            } catch (...) {
            }
            throw;
        }
    }
    if (forcedWrites) {
        // Attaching as the owner with forced writes on switches the file to synchronous writes.
        const std::string dpb = parameters(false, true);
        Ref<Firebird::IAttachment> attachment(
            fb::provider()->attachDatabase(&status, name.c_str(), static_cast<unsigned>(dpb.size()),
                                           reinterpret_cast<const unsigned char*>(dpb.data())));
        attachment->detach(&status);
        attachment.release();
    }
}

}  // namespace banco
