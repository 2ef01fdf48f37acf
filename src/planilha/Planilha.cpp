#include "planilha/Planilha.h"

#include <algorithm>
#include <array>
#include <bit>
#include <fstream>
#include <limits>
#include <new>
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
std::string readWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) throw fileNotFound();
    if (std::filesystem::is_directory(status)) throw isAFolder();
    if (error) throw fileUnreadable();
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > limit) throw fileTooBig(size, limit);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fileUnreadable();
    std::string bytes;
    if (!error) bytes.reserve(static_cast<std::size_t>(size));
    // Read in pieces up to the limit: a file that grows meanwhile (or a device) stops there.
    std::array<char, 1 << 16> buffer;
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > limit) throw fileTooBig(bytes.size(), limit);
    }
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
    std::string bytes;
    try {
        bytes = readWholeFile(path, limits.maxFileBytes);
    } catch (const ReadFailure& failure) {
        throw WorkbookError(fileLabel(path) + ": " + failure.what());
    } catch (const std::bad_alloc&) {
        throw WorkbookError(fileLabel(path) + ": memória insuficiente para ler a planilha");
    }
    return fromBytes(bytes, path, limits);
}

Planilha Planilha::fromBytes(std::string_view bytes, const std::filesystem::path& name,
                             const Limits& limits) {
    Planilha sheet(name);
    try {
        if (bytes.size() > limits.maxFileBytes) throw fileTooBig(bytes.size(), limits.maxFileBytes);
        GsfPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                    static_cast<gsf_off_t>(bytes.size()), FALSE));
        SheetLoader loader(sheet, limits);
        quietGsfDiagnostics();
        if (isOle2(bytes)) {
            readXls(input.get(), limits, loader);
        } else if (startsWith(bytes, kZipSignature)) {
            readXlsx(input.get(), limits, loader);
        } else {
            // Anything else, an empty ZIP file (which starts with its end record) included.
            throw notAWorkbook();
        }
        loader.finish();
    } catch (const ReadFailure& failure) {
        throw WorkbookError(fileLabel(name) + ": " + failure.what());
    } catch (const std::bad_alloc&) {
        throw WorkbookError(fileLabel(name) + ": memória insuficiente para ler a planilha");
    }
    return sheet;
}

Planilha::TextAt Planilha::storeText(std::string_view text) {
    // Small texts share chunks of 1 MiB; a big one has a chunk of its own. No chunk ever moves,
    // so the store never holds a text twice, even while it grows.
    constexpr std::size_t kChunk = 1 << 20;
    constexpr std::size_t kOwnChunk = kChunk / 4;
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
    const auto length = static_cast<std::uint32_t>(text.size());
    if (text.size() >= kOwnChunk) {
        chunks_.emplace_back(text);
        return {static_cast<std::uint32_t>(chunks_.size() - 1), 0, length};
    }
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < text.size() ||
        chunks_.back().capacity() < kChunk) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunk);
    }
    std::string& chunk = chunks_.back();
    const auto offset = static_cast<std::uint32_t>(chunk.size());
    chunk.append(text);
    return {static_cast<std::uint32_t>(chunks_.size() - 1), offset, length};
}

std::string_view Planilha::textAt(const Stored& stored) const {
    return std::string_view(chunks_[stored.chunk]).substr(stored.offset, stored.length);
}

Planilha::Stored Planilha::stored(CellRef ref, CellKind kind, double number) {
    const auto bits = std::bit_cast<std::uint64_t>(number);
    return {ref, static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(bits), 0, kind};
}

Planilha::Stored Planilha::stored(CellRef ref, CellKind kind, TextAt text) {
    return {ref, text.chunk, text.offset, text.length, kind};
}

Cell Planilha::toCell(const Stored& stored) const {
    if (stored.kind == CellKind::Text || stored.kind == CellKind::Error)
        return {stored.kind, 0, std::string(textAt(stored))};
    if (stored.kind == CellKind::NoValue) return {stored.kind, 0, std::string(kFormulaWithoutValue)};
    const std::uint64_t bits = (std::uint64_t{stored.chunk} << 32) | stored.offset;
    return {stored.kind, std::bit_cast<double>(bits), ""};
}

void Planilha::finishLoading() {
    const auto byAddress = [](const Stored& a, const Stored& b) { return a.ref < b.ref; };
    // Readers give cells row by row; a file that repeats an address keeps the last value.
    if (!std::is_sorted(cells_.begin(), cells_.end(), byAddress))
        std::stable_sort(cells_.begin(), cells_.end(), byAddress);
    std::vector<Stored>::iterator last = cells_.begin();
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        if (last != cells_.begin() && (last - 1)->ref == it->ref) {
            *(last - 1) = *it;
        } else {
            *last++ = *it;
        }
    }
    cells_.erase(last, cells_.end());
}

namespace {
auto findCell(auto& cells, CellRef ref) {
    return std::lower_bound(cells.begin(), cells.end(), ref,
                            [](const auto& stored, CellRef wanted) { return stored.ref < wanted; });
}
}  // namespace

Cell Planilha::cell(CellRef ref) const {
    const auto found = findCell(cells_, ref);
    if (found == cells_.end() || found->ref != ref) return {};
    return toCell(*found);
}

std::string Planilha::text(std::string_view address, const funcoes::RegionalSettings& regional) const {
    const CellRef ref = parseAddress(address);
    const auto found = findCell(cells_, ref);
    if (found == cells_.end() || found->ref != ref) return "";
    if (found->kind == CellKind::Text) return std::string(textAt(*found));
    try {
        return cellText(toCell(*found), regional);
    } catch (const WorkbookError& error) {
        throw WorkbookError(fileLabel(path_) + ", célula " + formatAddress(ref) + ": " + error.what());
    }
}

void Planilha::forEachCell(const std::function<void(CellRef, const Cell&)>& visit) const {
    for (const auto& stored : cells_) visit(stored.ref, toCell(stored));
}

void Planilha::set(CellRef ref, Cell cell) {
    const auto found = findCell(cells_, ref);
    const bool exists = found != cells_.end() && found->ref == ref;
    if (cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty())) {
        if (exists) cells_.erase(found);
        return;
    }
    const Stored value = cell.kind == CellKind::Text || cell.kind == CellKind::Error
                             ? stored(ref, cell.kind, storeText(cell.text))
                             : stored(ref, cell.kind, cell.number);
    if (exists) {
        *found = value;
    } else {
        cells_.insert(found, value);
    }
}

void SheetLoader::countCell() {
    if (sheet_.cells_.size() >= limits_.maxCells) throw tooManyCells(limits_.maxCells);
}

void SheetLoader::expect(std::uint64_t cells) {
    sheet_.cells_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(cells, limits_.maxCells)));
}

void SheetLoader::countText(std::uint64_t& counter, std::uint64_t bytes) const {
    counter += bytes;
    if (counter > limits_.maxTextBytes) throw tooMuchText(limits_.maxTextBytes);
}

SheetLoader::SharedText SheetLoader::share(std::string_view text) {
    // An entry of the table costs its place in it even when its text is empty.
    countText(storedBytes_, text.size() + sizeof(Planilha::TextAt));
    shared_.push_back(sheet_.storeText(text));
    return static_cast<SharedText>(shared_.size() - 1);
}

void SheetLoader::putShared(CellRef ref, SharedText text) {
    if (text >= shared_.size())
        throw corrupt("índice de texto compartilhado inexistente na célula " + formatAddress(ref));
    const Planilha::TextAt at = shared_[text];
    if (at.length == 0) return;  // an empty text is no value
    countCell();
    countText(expandedBytes_, at.length);
    sheet_.cells_.push_back(Planilha::stored(ref, CellKind::Text, at));
}

void SheetLoader::put(CellRef ref, const Cell& cell) {
    if (cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty())) return;
    countCell();
    if (cell.kind == CellKind::Text || cell.kind == CellKind::Error) {
        countText(expandedBytes_, cell.text.size());
        countText(storedBytes_, cell.text.size());
        sheet_.cells_.push_back(Planilha::stored(ref, cell.kind, sheet_.storeText(cell.text)));
    } else {
        sheet_.cells_.push_back(Planilha::stored(ref, cell.kind, cell.number));
    }
}

}  // namespace planilha
