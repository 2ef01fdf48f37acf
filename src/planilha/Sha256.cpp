/*
 * Hashes a file in pieces of 64 KiB, so the memory used does not grow with the file's size.
 */
#include "planilha/Sha256.h"

#include <glib.h>

#include <fstream>
#include <memory>
#include <vector>

#include "planilha/Planilha.h"

namespace planilha {

std::string sha256OfFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw WorkbookError("Não foi possível ler " + path.string());
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                    &g_checksum_free);
    std::vector<char> buffer(1 << 16);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the fail state, yet its bytes still count.
        const auto read = file.gcount();
        if (read > 0)
            g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(buffer.data()),
                              static_cast<gssize>(read));
    }
    // Reaching the end also ends the loop; only bad() tells a read error from it.
    if (file.bad()) throw WorkbookError("Não foi possível ler " + path.string());
    // The checksum owns this text, so it is copied into the returned string before the checksum is
    // freed.
    return g_checksum_get_string(checksum.get());
}

}  // namespace planilha
