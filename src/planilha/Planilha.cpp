#include "planilha/Planilha.h"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include "planilha/GsfHandles.h"
#include "planilha/ReadFailure.h"
#include "planilha/SheetLoader.h"
#include "planilha/XlsReader.h"
#include "planilha/XlsxReader.h"

namespace planilha {

namespace {

constexpr std::array<unsigned char, 8> kOle2Signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::string_view kZipSignature = "PK\x03\x04";

std::string fileLabel(const std::filesystem::path& path) { return "Planilha \"" + path.string() + "\""; }

// The whole file, read once: the readers work on memory and never go back to the file.
std::string readWholeFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) throw fileNotFound();
    if (error || std::filesystem::is_directory(status)) throw fileUnreadable();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fileUnreadable();
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw fileUnreadable();
    return bytes;
}

bool startsWith(std::string_view bytes, std::string_view signature) {
    return bytes.substr(0, signature.size()) == signature;
}

bool isOle2(std::string_view bytes) {
    return startsWith(
        bytes, std::string_view(reinterpret_cast<const char*>(kOle2Signature.data()), kOle2Signature.size()));
}

}  // namespace

Planilha Planilha::open(const std::filesystem::path& path, const Limits& limits) {
    Planilha sheet(path);
    try {
        const std::string bytes = readWholeFile(path);
        GsfPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                    static_cast<gsf_off_t>(bytes.size()), FALSE));
        SheetLoader loader(sheet, limits.maxCells);
        quietGsfDiagnostics();
        if (isOle2(bytes)) {
            readXls(input.get(), limits, loader);
        } else if (startsWith(bytes, kZipSignature)) {
            readXlsx(input.get(), limits, loader);
        } else {
            // Anything else, an empty ZIP file (which starts with its end record) included.
            throw notAWorkbook();
        }
    } catch (const ReadFailure& failure) {
        throw WorkbookError(fileLabel(path) + ": " + failure.what());
    }
    return sheet;
}

const Cell& Planilha::cell(CellRef ref) const {
    static const Cell kEmpty;
    const auto found = cells_.find(ref);
    return found == cells_.end() ? kEmpty : found->second;
}

std::string Planilha::text(std::string_view address, const funcoes::RegionalSettings& regional) const {
    const CellRef ref = parseAddress(address);
    try {
        return cellText(cell(ref), regional);
    } catch (const WorkbookError& error) {
        throw WorkbookError(fileLabel(path_) + ", célula " + formatAddress(ref) + ": " + error.what());
    }
}

void Planilha::forEachCell(const std::function<void(CellRef, const Cell&)>& visit) const {
    for (const auto& [ref, cell] : cells_) visit(ref, cell);
}

void Planilha::set(CellRef ref, Cell cell) {
    if (cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty())) {
        cells_.erase(ref);
    } else {
        cells_.insert_or_assign(ref, std::move(cell));
    }
}

}  // namespace planilha
