/*
 * Loads a workbook from a file or from memory into sorted blocks of compact cells and answers
 * lookups on them. open reads the bytes and hands them to fromBytes, which picks a reader by
 * signature; the reader passes cells to a SheetLoader, whose finish has to run before the sheet
 * can be queried. Texts live in shared chunks, and cells hold positions in them. Lookups depend on
 * two rules that finishLoading and set keep: addresses rise strictly within and across blocks, and
 * no block is empty. A ReadFailure leaves as a WorkbookError with the file's name in front.
 */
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
    // The size is a hint for the early refusal and the reservation; if it cannot be had, the loop
    // below still applies the limit.
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > limit) throw fileTooBig(size, limit);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fileUnreadable();
    std::string bytes;
    if (!error) bytes.reserve(static_cast<std::size_t>(size));
    // Read in pieces up to the limit: a file that grows meanwhile (or a device) stops there.
    std::array<char, 1 << 16> buffer;
    // The last piece is usually short: read then fails, but gcount still tells how many bytes
    // arrived.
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

Cut Cut::rows(std::uint32_t firstRow, std::uint32_t lastRow) {
    Cut cut;
    cut.firstRow_ = firstRow;
    cut.lastRow_ = lastRow;
    return cut;
}

// Keeps one flag per column up to the highest one listed. cellsWithin counts columns past the end
// of the flags as not selected; repeated columns change nothing, and an empty list selects none.
Cut::Cut(std::uint32_t firstRow, std::uint32_t lastRow, const std::vector<std::uint32_t>& columns)
    : firstRow_(firstRow), lastRow_(lastRow), everyColumn_(false) {
    for (const std::uint32_t column : columns) {
        if (column >= columns_.size()) columns_.resize(column + 1, false);
        columns_[column] = true;
    }
}

// Both corners are inclusive. Rows 0 to 9 and columns 0 to 3, under a cut of all those rows with
// columns 1 and 3, give 10 × 2 = 20.
std::uint64_t Cut::cellsWithin(CellRef first, CellRef last) const {
    const std::uint32_t top = std::max(first.row, firstRow_);
    const std::uint32_t bottom = std::min(last.row, lastRow_);
    // Tested before the subtractions below, which are unsigned and would wrap.
    if (bottom < top || last.col < first.col) return 0;
    std::uint64_t columns = 0;
    if (everyColumn_) {
        columns = last.col - first.col + 1;
    } else {
        for (std::uint32_t c = first.col; c <= last.col && c < columns_.size(); ++c)
            columns += columns_[c] ? 1 : 0;
    }
    return std::uint64_t{bottom - top + 1} * columns;
}

Planilha Planilha::open(const std::filesystem::path& path, const Limits& limits) {
    return open(path, Cut(), limits);
}

Planilha Planilha::fromBytes(std::string_view bytes, const std::filesystem::path& name,
                             const Limits& limits) {
    return fromBytes(bytes, name, Cut(), limits);
}

Planilha Planilha::open(const std::filesystem::path& path, const Cut& cut, const Limits& limits) {
    std::string bytes;
    try {
        bytes = readWholeFile(path, limits.maxFileBytes);
    } catch (const ReadFailure& failure) {
        throw WorkbookError(fileLabel(path) + ": " + failure.what());
    } catch (const std::bad_alloc&) {
        throw WorkbookError(fileLabel(path) + ": memória insuficiente para ler a planilha");
    }
    // Outside the try, because fromBytes puts the file's name on its own failures.
    return fromBytes(bytes, path, cut, limits);
}

Planilha Planilha::fromBytes(std::string_view bytes, const std::filesystem::path& name, const Cut& cut,
                             const Limits& limits) {
    Planilha sheet(name, cut);
    try {
        if (bytes.size() > limits.maxFileBytes) throw fileTooBig(bytes.size(), limits.maxFileBytes);
        // FALSE leaves the buffer with the caller: libgsf reads these bytes in place, so they have
        // to outlive input, which ends with this block.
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
        // Needed after either reader: until then cells may be out of order or still wait for their
        // shared text.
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
    // Opens a chunk when the last one would have to grow, or when its capacity is under 1 MiB, the
    // sign of a big text's own chunk. A 300,000-byte text gets its own, and a short text after it
    // starts a new shared one.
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
    // A number's 64 bits travel in the two fields that locate a text: the high half in chunk, the
    // low half in offset. toCell joins them again, so the kind has to be checked before these
    // fields are read.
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
    // Emptied cells go before duplicates are settled, so an empty text given last to a repeated
    // address does not erase the value before it. Blocks left empty go too, as blockFor reads the
    // last cell of the blocks it looks at.
    for (Block& block : blocks_)
        std::erase_if(block, [](const Stored& stored) { return stored.kind == CellKind::Empty; });
    std::erase_if(blocks_, [](const Block& block) { return block.empty(); });

    // Readers give cells row by row; a file that repeats an address, or gives them out of order,
    // has them sorted once, the last value given to an address winning.
    bool inOrder = true;
    const Stored* previous = nullptr;
    for (const Block& block : blocks_) {
        for (const Stored& stored : block) {
            // Equal addresses fail this test too, so a duplicate also takes the sorting path;
            // previous carries over from one block to the next.
            if (previous && !(previous->ref < stored.ref)) inOrder = false;
            previous = &stored;
        }
    }
    if (!inOrder) {
        Block all;
        all.reserve(cellCount_);
        for (Block& block : blocks_) {
            all.insert(all.end(), block.begin(), block.end());
            Block().swap(block);  // each block goes as soon as it is copied
        }
        // Stability keeps the cells of one address in file order, which the pass below relies on
        // to let the last one win.
        std::stable_sort(all.begin(), all.end(),
                         [](const Stored& a, const Stored& b) { return a.ref < b.ref; });
        Block::iterator last = all.begin();
        for (auto it = all.begin(); it != all.end(); ++it) {
            // last marks the end of the kept cells. Addresses A1, A1, B1 leave two: the second A1
            // overwrites the first, then B1 follows.
            if (last != all.begin() && (last - 1)->ref == it->ref) {
                *(last - 1) = *it;
            } else {
                *last++ = *it;
            }
        }
        all.erase(last, all.end());
        blocks_.clear();
        blocks_.push_back(std::move(all));
    }
    // Room a file's range asked for and its cells did not fill is given back.
    if (!blocks_.empty() && blocks_.back().capacity() - blocks_.back().size() > (1u << 16))
        blocks_.back().shrink_to_fit();
    cellCount_ = 0;
    for (const Block& block : blocks_) cellCount_ += block.size();
}

void Planilha::checkInCut(CellRef ref) const {
    // An address outside the cut was not read, so answering "empty" could be wrong; it throws
    // instead.
    if (!cut_.contains(ref))
        throw WorkbookError(fileLabel(path_) + ", célula " + formatAddress(ref) +
                            ": fora das linhas e colunas lidas da planilha");
}

namespace {
// The block that holds `ref` if any does: the first whose last cell is not before it.
template <class Blocks>
auto blockFor(Blocks& blocks, CellRef ref) {
    // A binary search over the blocks; the end means that ref comes after the last cell. A ref in
    // the gap between two blocks gets the later block.
    return std::partition_point(blocks.begin(), blocks.end(),
                                [&](const auto& block) { return block.back().ref < ref; });
}
template <class Block>
auto findIn(Block& block, CellRef ref) {
    return std::lower_bound(block.begin(), block.end(), ref,
                            [](const auto& stored, CellRef wanted) { return stored.ref < wanted; });
}
}  // namespace

const Planilha::Stored* Planilha::find(CellRef ref) const {
    checkInCut(ref);
    const auto block = blockFor(blocks_, ref);
    if (block == blocks_.end()) return nullptr;
    const auto found = findIn(*block, ref);
    if (found == block->end() || found->ref != ref) return nullptr;
    return &*found;
}

Cell Planilha::cell(CellRef ref) const {
    const Stored* found = find(ref);
    return found ? toCell(*found) : Cell{};
}

std::string Planilha::text(std::string_view address, const funcoes::RegionalSettings& regional) const {
    const CellRef ref = parseAddress(address);
    const Stored* found = find(ref);
    if (!found) return "";
    if (found->kind == CellKind::Text) return std::string(textAt(*found));
    try {
        return cellText(toCell(*found), regional);
    } catch (const WorkbookError& error) {
        throw WorkbookError(fileLabel(path_) + ", célula " + formatAddress(ref) + ": " + error.what());
    }
}

// Cells come in address order, rebuilt one by one. visit must not change the sheet: set can move
// the blocks being walked.
void Planilha::forEachCell(const std::function<void(CellRef, const Cell&)>& visit) const {
    for (const Block& block : blocks_)
        for (const auto& stored : block) visit(stored.ref, toCell(stored));
}

void Planilha::set(CellRef ref, Cell cell) {
    checkInCut(ref);
    auto block = blockFor(blocks_, ref);
    if (block == blocks_.end() && !blocks_.empty()) block = blocks_.end() - 1;  // after the last cell
    const bool remove = cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty());
    if (block == blocks_.end()) {
        if (remove) return;
        blocks_.emplace_back();
        block = blocks_.end() - 1;
    }
    const auto found = findIn(*block, ref);
    const bool exists = found != block->end() && found->ref == ref;
    if (remove) {
        if (!exists) return;
        block->erase(found);
        // An empty block would break blockFor, which reads block.back().
        if (block->empty()) blocks_.erase(block);
        --cellCount_;
        return;
    }
    // A replaced text stays in its chunk; the cell just points to the new one.
    const Stored value = cell.kind == CellKind::Text || cell.kind == CellKind::Error
                             ? stored(ref, cell.kind, storeText(cell.text))
                             : stored(ref, cell.kind, cell.number);
    if (exists) {
        *found = value;
    } else {
        block->insert(found, value);
        ++cellCount_;
    }
}

// With a cut, the shared table has to come after the cells, so that just the entries the kept
// cells use are stored; for a whole sheet it comes first.
SheetLoader::SheetLoader(Planilha& sheet, const Limits& limits)
    : sheet_(sheet), limits_(limits), cut_(sheet.cut_), sharedLast_(!sheet.cut_.whole()) {}

void SheetLoader::expect(CellRef first, CellRef last) {
    if (!sheet_.blocks_.empty()) return;
    // The range a file claims is a guess for the reservation, capped by the cut and maxCells; it
    // counts only before the first block exists.
    firstBlockCells_ = static_cast<std::size_t>(std::min(cut_.cellsWithin(first, last), limits_.maxCells));
}

void SheetLoader::append(const Planilha::Stored& stored) {
    auto& blocks = sheet_.blocks_;
    // A full block is left alone and a new one started, so adding cells does not copy those in the
    // full block.
    if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
        const std::size_t room = blocks.empty() && firstBlockCells_ > 0 ? firstBlockCells_ : kBlockCells;
        blocks.emplace_back();
        blocks.back().reserve(room);
    }
    blocks.back().push_back(stored);
    ++sheet_.cellCount_;
}

void SheetLoader::countCell() {
    // Tested before counting, so exactly maxCells cells pass. With a cut, cells whose shared text
    // proves empty are counted as well.
    if (kept_ >= limits_.maxCells) throw tooManyCells(limits_.maxCells);
    ++kept_;
}

// Two totals use this: storedBytes_ for what goes into the store, expandedBytes_ for text as the
// cells use it. One 1,000-byte shared string in ten cells adds 10,000 to the second.
void SheetLoader::countText(std::uint64_t& counter, std::uint64_t bytes) const {
    counter += bytes;
    if (counter > limits_.maxTextBytes) throw tooMuchText(limits_.maxTextBytes);
}

void SheetLoader::sortWanted() {
    if (wantedSorted_) return;
    // Duplicates go, so that a position in wanted_ matches one in shared_. No index may be added
    // after this, as it would not be sorted in.
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    wanted_.shrink_to_fit();
    wantedSorted_ = true;
}

bool SheetLoader::wantsNextShared() {
    if (!sharedLast_) return true;
    sortWanted();
    // nextShared_ counts entries of the file's table, nextWanted_ the entries kept. With wanted
    // {2, 5}, entries 0 and 1 are passed over, entry 2 lands in shared_[0] and entry 5 in
    // shared_[1].
    return nextWanted_ < wanted_.size() && wanted_[nextWanted_] == nextShared_;
}

void SheetLoader::share(std::string_view text) {
    if (!wantsNextShared()) {
        skipShared();
        return;
    }
    // An entry of the table costs its place in it even when its text is empty.
    countText(storedBytes_, text.size() + sizeof(Planilha::TextAt));
    shared_.push_back(sheet_.storeText(text));
    ++nextShared_;
    if (sharedLast_) ++nextWanted_;
}

void SheetLoader::skipShared() {
    // An entry that is needed still takes its place, with an empty text, or later positions would
    // shift. share and this method call each other under opposite conditions, so the calls end.
    if (!sharedLast_ || wantsNextShared()) {
        share({});
        return;
    }
    ++nextShared_;
}

void SheetLoader::putShared(CellRef ref, SharedText text) {
    if (!keeps(ref)) return;
    if (sharedLast_) {
        // Its text is known once the table is read (finish).
        countCell();
        wanted_.push_back(text);
        // Until resolveShared runs, offset holds the table index and chunk the pending mark.
        append({ref, kSharedPending, text, 0, CellKind::Text});
        return;
    }
    if (text >= shared_.size())
        throw corrupt("índice de texto compartilhado inexistente na célula " + formatAddress(ref));
    const Planilha::TextAt at = shared_[text];
    if (at.length == 0) return;  // an empty text is no value
    countCell();
    // Just the expanded total grows here: share has already counted the stored bytes.
    countText(expandedBytes_, at.length);
    append(Planilha::stored(ref, CellKind::Text, at));
}

void SheetLoader::put(CellRef ref, const Cell& cell) {
    if (cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty())) return;
    if (!keeps(ref)) return;
    countCell();
    if (cell.kind == CellKind::Text || cell.kind == CellKind::Error) {
        countText(expandedBytes_, cell.text.size());
        countText(storedBytes_, cell.text.size());
        append(Planilha::stored(ref, cell.kind, sheet_.storeText(cell.text)));
    } else {
        append(Planilha::stored(ref, cell.kind, cell.number));
    }
}

// The cells that wait for their shared string receive it; one the table lacks is an error, and one
// whose text is empty holds nothing.
void SheetLoader::resolveShared() {
    sortWanted();
    for (Planilha::Block& block : sheet_.blocks_) {
        for (Planilha::Stored& stored : block) {
            // The kind is tested as well, since a number's high bits sit in chunk and could equal
            // the mark.
            if (stored.kind != CellKind::Text || stored.chunk != kSharedPending) continue;
            const auto wanted = std::lower_bound(wanted_.begin(), wanted_.end(), stored.offset);
            const auto position = static_cast<std::size_t>(wanted - wanted_.begin());
            // Indexes beyond the table's end sort last, so share did not reach them and they have
            // no place in shared_.
            if (position >= shared_.size())
                throw corrupt("índice de texto compartilhado inexistente na célula " +
                              formatAddress(stored.ref));
            const Planilha::TextAt at = shared_[position];
            if (at.length == 0) {
                stored.kind = CellKind::Empty;
                continue;
            }
            countText(expandedBytes_, at.length);
            stored = Planilha::stored(stored.ref, CellKind::Text, at);
        }
    }
}

void SheetLoader::finish() {
    // This comes first because finishLoading removes the cells that resolveShared marks as empty.
    if (sharedLast_) resolveShared();
    sheet_.finishLoading();
}

}  // namespace planilha
