/*
 * Creates a database at the given path, reporting success on stdout and a thrown error on stderr,
 * each with its exit code.
 */
#include <iostream>

#include "banco/Schema.h"
#include "cli/Commands.h"

namespace cli {

int createDatabaseCommand(const std::filesystem::path& path) {
    try {
        // Failure arrives as an exception, so the success message prints only if this returns.
        banco::createDatabase(path);
        std::cout << "Banco criado: " << path.string() << '\n';
        return kExitOk;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace cli
