#include "planilha/XlsReader.h"

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "planilha/BiffRecords.h"
#include "planilha/DateSerial.h"
#include "planilha/GsfHandles.h"
#include "planilha/NumberFormats.h"
#include "planilha/ReadFailure.h"
#include "planilha/TextEncoding.h"

namespace planilha {

namespace {

namespace record {
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kDimensions = 0x0200;
}  // namespace record

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kGlobalsSubstream = 0x0005;
constexpr std::uint8_t kWorksheetType = 0x00;
constexpr std::uint32_t kBiffColumns = 256;

std::string errorText(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            return "#ERRO" + std::to_string(code);
    }
}

// An RK value: a 30-bit integer or the high 30 bits of a double, possibly divided by 100.
double rkValue(std::uint32_t rk) {
    const double value = (rk & 0x02) != 0
                             ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                             : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32);
    return (rk & 0x01) != 0 ? value / 100 : value;
}

CellRef refAt(Bytes data) { return {std::uint32_t{u16At(data, 0)} + 1, std::uint32_t{u16At(data, 2)} + 1}; }

Bytes bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads a BIFF stream: the workbook globals, then the first worksheet's substream.
class BiffReader {
  public:
    BiffReader(Bytes stream, SheetLoader& loader) : stream_(stream), loader_(loader) {}

    void read() {
        readGlobals();
        if (!firstWorksheet_) throw noWorksheet();
        readWorksheet(*firstWorksheet_);
        if (!laterSharedStrings_.empty()) readSharedStrings(std::move(laterSharedStrings_));
    }

  private:
    bool isBiff8() const { return version_ == kBiff8; }

    BiffRecord nextRecord() {
        BiffRecord record;
        if (!stream_.next(record)) throw corrupt("o fluxo BIFF termina antes do registro EOF");
        return record;
    }

    // The record and the CONTINUE records that follow it.
    std::vector<Bytes> withContinues(const BiffRecord& first) {
        std::vector<Bytes> parts{first.data};
        while (stream_.peekId() == record::kContinue) parts.push_back(nextRecord().data);
        return parts;
    }

    // A text of the cell records: BIFF8 Unicode, or BIFF5 bytes in the workbook's code page.
    std::string cellString(Bytes data, std::size_t offset) {
        if (isBiff8()) return ContinuedReader({data.subspan(std::min(offset, data.size()))}).unicodeString();
        const std::size_t length = u16At(data, offset);
        if (data.size() - offset - 2 < length) throw corrupt("texto além do fim do registro BIFF");
        return codePage_.toUtf8(
            std::string_view(reinterpret_cast<const char*>(data.data() + offset + 2), length));
    }

    void readGlobals() {
        BiffRecord bof;
        if (!stream_.next(bof) || bof.id != record::kBof)
            throw corrupt("o fluxo não começa por um registro BOF");
        version_ = u16At(bof.data, 0);
        if (version_ != kBiff8 && version_ != kBiff5) throw corrupt("versão BIFF desconhecida");
        if (u16At(bof.data, 2) != kGlobalsSubstream) throw corrupt("o fluxo não começa pelos dados globais");

        for (BiffRecord r = nextRecord(); r.id != record::kEof; r = nextRecord()) {
            switch (r.id) {
                case record::kFilePass:
                    throw passwordProtected();
                case record::kCodePage:
                    if (!isBiff8()) codePage_ = CodePageDecoder(u16At(r.data, 0));
                    break;
                case record::kDateMode:
                    date1904_ = u16At(r.data, 0) == 1;
                    break;
                case record::kFormat:
                    readFormat(r.data);
                    break;
                case record::kXf:
                    xfFormats_.push_back(u16At(r.data, 2));
                    break;
                case record::kSst:
                    // A sheet read in part reads the table after its cells; the cells show the last one.
                    if (loader_.sharedTextsAfterCells()) {
                        laterSharedStrings_ = withContinues(r);
                    } else {
                        readSharedStrings(withContinues(r));
                    }
                    break;
                case record::kBoundSheet:
                    if (!firstWorksheet_ && byteAt(r.data, 5) == kWorksheetType)
                        firstWorksheet_ = u32At(r.data, 0);
                    break;
                default:
                    break;
            }
        }
        xfKinds_.reserve(xfFormats_.size());
        for (std::uint16_t format : xfFormats_) xfKinds_.push_back(formats_.kindOf(format));
    }

    void readFormat(Bytes data) {
        const std::uint16_t id = u16At(data, 0);
        if (isBiff8()) {
            formats_.define(id, ContinuedReader({data.subspan(2)}).unicodeString());
        } else {
            const std::size_t length = byteAt(data, 2);
            if (data.size() - 3 < length) throw corrupt("formato além do fim do registro BIFF");
            formats_.define(id, codePage_.toUtf8(std::string_view(
                                    reinterpret_cast<const char*>(data.data() + 3), length)));
        }
    }

    void readSharedStrings(std::vector<Bytes> parts) {
        ContinuedReader reader(std::move(parts));
        reader.skip(4);  // total number of uses
        const std::uint32_t count = reader.u32();
        // A second table replaces the first: its indexes count from its own start. Each string
        // takes at least three bytes of the stream: the count announced is not trusted.
        sharedBase_ = sharedCount_;
        for (std::uint32_t i = 0; i < count && !reader.atEnd(); ++i) {
            const std::string text = reader.unicodeString();
            if (loader_.wantsNextShared()) {
                loader_.share(text);
            } else {
                loader_.skipShared();
            }
            ++sharedCount_;
        }
    }

    void readWorksheet(std::uint32_t offset) {
        stream_.seek(offset);
        BiffRecord bof;
        if (!stream_.next(bof) || bof.id != record::kBof)
            throw corrupt("a planilha não começa por um registro BOF");
        int nested = 0;  // charts embedded in the sheet bring their own BOF ... EOF
        for (BiffRecord r = nextRecord();; r = nextRecord()) {
            if (r.id == record::kBof) {
                ++nested;
            } else if (r.id == record::kEof) {
                if (nested == 0) break;
                --nested;
            } else if (nested == 0) {
                readCellRecord(r);
            }
        }
    }

    void readCellRecord(const BiffRecord& r) {
        if (r.id == record::kString) {
            readFormulaString(r);
            return;
        }
        if (r.id == record::kLabelSst || r.id == record::kLabel || r.id == record::kRString ||
            r.id == record::kNumber || r.id == record::kRk || r.id == record::kMulRk ||
            r.id == record::kBoolErr || r.id == record::kFormula) {
            pendingFormulaString_.reset();  // a STRING record only follows its own FORMULA
        }
        const Bytes d = r.data;
        switch (r.id) {
            case record::kLabelSst: {
                const std::uint32_t index = u32At(d, 6);
                // Read after the cells, the table checks the indexes of the cells kept itself.
                if (!loader_.sharedTextsAfterCells() && index >= sharedCount_ - sharedBase_) {
                    throw corrupt("índice de texto compartilhado inexistente: " + std::to_string(index));
                }
                checkPlace(refAt(d));
                loader_.putShared(refAt(d), sharedBase_ + index);
                break;
            }
            case record::kLabel:
            case record::kRString:
                put(refAt(d), {CellKind::Text, 0, cellString(d, 6)});
                break;
            case record::kNumber:
                put(refAt(d), numberCell(f64At(d, 6), u16At(d, 4)));
                break;
            case record::kRk:
                put(refAt(d), numberCell(rkValue(u32At(d, 6)), u16At(d, 4)));
                break;
            case record::kMulRk: {
                const CellRef first = refAt(d);
                const std::size_t count = d.size() < 6 ? 0 : (d.size() - 6) / 6;
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t at = 4 + 6 * i;
                    put({first.row, first.col + static_cast<std::uint32_t>(i)},
                        numberCell(rkValue(u32At(d, at + 2)), u16At(d, at)));
                }
                break;
            }
            case record::kBoolErr:
                put(refAt(d), byteAt(d, 7) != 0 ? Cell{CellKind::Error, 0, errorText(byteAt(d, 6))}
                                                : Cell{CellKind::Boolean, byteAt(d, 6) != 0 ? 1.0 : 0.0, ""});
                break;
            case record::kFormula:
                readFormula(d);
                break;
            case record::kDimensions:
                expectCells(d);
                break;
            default:
                break;
        }
    }

    // The rows and columns the sheet says it uses (first, and one past the last): room is made
    // for that many cells at once. Only a hint: a record too short for it is passed over.
    void expectCells(Bytes d) {
        const bool wide = isBiff8();  // BIFF8 counts rows in four bytes, BIFF5 in two
        if (d.size() < (wide ? 12u : 8u)) return;
        const std::uint64_t firstRow = wide ? u32At(d, 0) : u16At(d, 0);
        const std::uint64_t endRow = wide ? u32At(d, 4) : u16At(d, 2);
        const std::uint64_t firstColumn = u16At(d, wide ? 8 : 4);
        const std::uint64_t endColumn = u16At(d, wide ? 10 : 6);
        // A BIFF8 row count past what a sheet holds is no hint at all.
        if (endRow > firstRow && endColumn > firstColumn && endRow <= kMaxRow)
            loader_.expect(
                {static_cast<std::uint32_t>(firstRow + 1), static_cast<std::uint32_t>(firstColumn + 1)},
                {static_cast<std::uint32_t>(endRow), static_cast<std::uint32_t>(endColumn)});
    }

    // The cached result of a formula: a number, or a flag in the last two bytes 0xFFFF with the
    // result's type in the first byte (text in the next STRING record, boolean, error, empty text).
    void readFormula(Bytes d) {
        const CellRef ref = refAt(d);
        if (u16At(d, 12) != 0xFFFF) {
            put(ref, numberCell(f64At(d, 6), u16At(d, 4)));
            return;
        }
        switch (byteAt(d, 6)) {
            case 0:
                pendingFormulaString_ = ref;
                break;
            case 1:
                put(ref, {CellKind::Boolean, byteAt(d, 8) != 0 ? 1.0 : 0.0, ""});
                break;
            case 2:
                put(ref, {CellKind::Error, 0, errorText(byteAt(d, 8))});
                break;
            default:
                put(ref, {});
                break;
        }
    }

    void readFormulaString(const BiffRecord& r) {
        const std::vector<Bytes> parts = withContinues(r);
        if (!pendingFormulaString_) return;
        std::string text;
        if (isBiff8()) {
            text = ContinuedReader(parts).unicodeString();
        } else {
            text = cellString(r.data, 0);
        }
        put(*pendingFormulaString_, {CellKind::Text, 0, std::move(text)});
        pendingFormulaString_.reset();
    }

    Cell numberCell(double value, std::uint16_t xf) const {
        const CellKind kind = xf < xfKinds_.size() ? xfKinds_[xf] : CellKind::Number;
        if (kind == CellKind::Date && date1904_) value += kDate1904Offset;
        return {kind, value, ""};
    }

    void put(CellRef ref, const Cell& cell) {
        checkPlace(ref);
        loader_.put(ref, cell);
    }

    // A BIFF sheet has 256 columns (A to IV); a record beyond them is not of a real file.
    static void checkPlace(CellRef ref) {
        if (ref.col > kBiffColumns)
            throw corrupt("célula além da coluna IV, a última de uma planilha .xls: " + formatAddress(ref));
    }

    BiffStream stream_;
    SheetLoader& loader_;
    std::uint16_t version_ = kBiff8;
    CodePageDecoder codePage_;
    bool date1904_ = false;
    NumberFormats formats_;
    std::vector<std::uint16_t> xfFormats_;
    std::vector<CellKind> xfKinds_;
    std::uint32_t sharedBase_ = 0;   // the first shared string of the current table
    std::uint32_t sharedCount_ = 0;  // shared strings given to the loader
    std::optional<std::uint32_t> firstWorksheet_;
    std::optional<CellRef> pendingFormulaString_;
    std::vector<Bytes> laterSharedStrings_;  // the table, for a sheet read in part
};

// An Office 2007+ file saved with a password is an OLE2 file holding the encrypted package.
bool isEncryptedPackage(GsfInfile* ole) {
    return childByName(ole, "EncryptedPackage") != nullptr || childByName(ole, "EncryptionInfo") != nullptr;
}

}  // namespace

void readXls(GsfInput* file, const Limits& limits, SheetLoader& loader) {
    GErrorGuard error;
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(file, &error.error));
    if (!ole) throw corrupt("estrutura OLE2 ilegível");
    if (isEncryptedPackage(ole.get())) throw passwordProtected();

    GsfPtr<GsfInput> workbook = childByName(ole.get(), "Workbook");
    if (!workbook) workbook = childByName(ole.get(), "Book");
    if (!workbook) throw notAWorkbook();

    const gsf_off_t size = gsf_input_size(workbook.get());
    // A stream longer than the file itself is one whose end was cut off.
    if (size < 0 || size > gsf_input_size(file)) throw corrupt("fluxo Workbook ilegível ou incompleto");
    if (static_cast<std::uint64_t>(size) > limits.maxDecompressedBytes)
        throw tooManyBytes(limits.maxDecompressedBytes);
    std::string stream(static_cast<std::size_t>(size), '\0');
    if (size > 0 &&
        gsf_input_read(workbook.get(), stream.size(), reinterpret_cast<guint8*>(stream.data())) == nullptr) {
        throw corrupt("fluxo Workbook ilegível ou incompleto");
    }
    BiffReader(bytesOf(stream), loader).read();
}

}  // namespace planilha
