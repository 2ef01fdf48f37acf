/*
 * Turns the first worksheet of an .xlsx package into calls on a SheetLoader. readXlsx follows the
 * package's relationships to the workbook part, and the workbook's own relationships to the sheet,
 * the styles and the shared strings. Styles are read before the cells, because SheetReader picks a
 * number's kind from them as it hands the cell over; shared strings come before or after the
 * cells, as the loader asks. Parts are walked forward node by node, with flags for the elements
 * now open, and they draw on one common byte budget.
 */
#include "planilha/XlsxReader.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "planilha/DateSerial.h"
#include "planilha/NumberFormats.h"
#include "planilha/ReadFailure.h"
#include "planilha/TextEncoding.h"
#include "planilha/XlsxPackage.h"
#include "planilha/XmlPart.h"

namespace planilha {

namespace {

constexpr std::string_view kDefaultWorkbookPart = "xl/workbook.xml";

// The result is a view into the argument, so it lasts no longer than that text. Blank text gives
// an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

template <typename T>
std::optional<T> parseUnsigned(std::string_view text) {
    text = trimmed(text);
    T value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number: "12x" stops before its end and is refused, as are a minus
    // sign and a value too large for T.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parseNumber(std::string_view text) {
    text = trimmed(text);
    // from_chars does not accept a leading plus sign, so "+1.5" is parsed as "1.5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan"; the finite test keeps them from becoming cell values.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool isTrue(std::string_view text) { return text == "1" || text == "true"; }

struct WorkbookInfo {
    bool date1904 = false;
    std::vector<std::string> sheetIds;  // relationship ids, in the workbook's order
};

WorkbookInfo readWorkbook(GsfInput* input, const std::string& partName, ByteBudget& budget) {
    WorkbookInfo info;
    XmlPart xml(input, partName, budget);
    // The first element decides whether this is a workbook at all. A part with no element leaves
    // root set and is refused after the loop.
    bool root = true;
    while (xml.next()) {
        if (root && xml.isElement()) {
            if (xml.localName() != "workbook") throw notAWorkbook();
            root = false;
        } else if (xml.isStart("workbookPr")) {
            info.date1904 = isTrue(xml.attribute("date1904").value_or("0"));
        } else if (xml.isStart("sheet")) {
            // This is the relationship id, told apart by its namespace from the sheet's own plain
            // attributes. readXlsx looks it up in the workbook's relationships.
            info.sheetIds.push_back(xml.namespacedAttribute("id").value_or(""));
        }
    }
    if (root) throw notAWorkbook();
    return info;
}

// Shared strings: the text of each <si>, its rich-text runs joined, its phonetic runs left out,
// each given to the loader as it is read (or passed over, when no kept cell shows it).
void readSharedStrings(GsfInput* input, const std::string& partName, ByteBudget& budget,
                       SheetLoader& loader) {
    XmlPart xml(input, partName, budget);
    std::string current;
    bool inItem = false;
    bool wanted = false;
    bool inPhonetic = false;
    bool inText = false;
    while (xml.next()) {
        if (xml.isStart("si")) {
            current.clear();
            inItem = !xml.isEmptyElement();
            // Asked once at the start of an item, so that unwanted text is not gathered. An item
            // must end in exactly one share or skipShared call, or the later strings would no
            // longer match the indexes in the cells.
            wanted = loader.wantsNextShared();
            if (!inItem) loader.skipShared();  // an empty item: no text to keep
        } else if (xml.isEnd("si")) {
            if (wanted) {
                // Escapes are decoded once the runs are joined, so one that is split between two
                // text nodes is still recognised.
                loader.share(decodeXmlEscapes(current));
            } else {
                loader.skipShared();
            }
            inItem = false;
        } else if (xml.isStart("rPh")) {
            inPhonetic = !xml.isEmptyElement();
        } else if (xml.isEnd("rPh")) {
            inPhonetic = false;
        } else if (xml.isStart("t")) {
            inText = inItem && !inPhonetic && !xml.isEmptyElement();
        } else if (xml.isEnd("t")) {
            inText = false;
        } else if (inText && wanted && xml.isText()) {
            current += xml.value();
            // The running length goes to the loader after each piece, before the rest of a long
            // item is gathered.
            loader.checkTextLength(current.size());
        }
    }
}

// The kind each cell style gives a number: the number formats defined, then the style list.
std::vector<CellKind> readStyles(GsfInput* input, const std::string& partName, ByteBudget& budget) {
    NumberFormats formats;
    std::vector<std::uint32_t> styleFormats;
    XmlPart xml(input, partName, budget);
    bool inCellStyles = false;
    while (xml.next()) {
        if (xml.isStart("numFmt")) {
            const auto id = parseUnsigned<std::uint32_t>(xml.attribute("numFmtId").value_or(""));
            if (id) formats.define(*id, xml.attribute("formatCode").value_or(""));
        } else if (xml.isStart("cellXfs")) {
            inCellStyles = !xml.isEmptyElement();
        } else if (xml.isEnd("cellXfs")) {
            inCellStyles = false;
        } else if (inCellStyles && xml.isStart("xf")) {
            // A cell names its style by position in this list, so an xf with a missing or
            // unreadable format id still takes its place, as format 0. Skipping it would shift the
            // styles after it.
            styleFormats.push_back(
                parseUnsigned<std::uint32_t>(xml.attribute("numFmtId").value_or("0")).value_or(0));
        }
    }
    std::vector<CellKind> kinds;
    kinds.reserve(styleFormats.size());
    // Kinds are worked out after the whole part is read, so a format may be defined after the
    // style that uses it.
    for (std::uint32_t format : styleFormats) kinds.push_back(formats.kindOf(format));
    return kinds;
}

// Walks <sheetData>: rows and cells, the ones without an address placed after the one before.
class SheetReader {
  public:
    // styleKinds and loader are held by reference and have to outlive the reader.
    SheetReader(const std::vector<CellKind>& styleKinds, bool date1904, SheetLoader& loader)
        : styleKinds_(styleKinds), date1904_(date1904), loader_(loader) {}

    void read(GsfInput* input, const std::string& partName, ByteBudget& budget) {
        XmlPart xml(input, partName, budget);
        bool inSheetData = false;
        while (xml.next()) {
            if (xml.isStart("dimension")) {
                expectCells(xml.attribute("ref").value_or(""));
            } else if (xml.isStart("sheetData")) {
                inSheetData = !xml.isEmptyElement();
            } else if (xml.isEnd("sheetData")) {
                inSheetData = false;
            } else if (!inSheetData) {
                continue;
            } else if (xml.isText()) {
                // Most nodes of a sheet are the texts of values: they are looked at first. The
                // texts of cells that are not kept are not gathered.
                if (!keep_) continue;
                // Appended rather than assigned, because the text of one value may come in several
                // nodes, for instance around a comment or a CDATA section.
                if (inValue_) value_ += xml.value();
                if (inInlineText_) inlineString_ += xml.value();
                loader_.checkTextLength(value_.size() + inlineString_.size());
            } else if (xml.isStart("row")) {
                startRow(xml.attribute("r"));
            } else if (xml.isStart("c")) {
                startCell(xml.attribute("r"), xml.attribute("t"), xml.attribute("s"));
                // An empty element brings no end node, so <c/> is finished here; the flags set
                // below test isEmptyElement for the same reason.
                if (xml.isEmptyElement()) finishCell();
            } else if (xml.isEnd("c")) {
                finishCell();
            } else if (xml.isStart("f")) {
                hasFormula_ = true;
            } else if (xml.isStart("v")) {
                inValue_ = !xml.isEmptyElement();
            } else if (xml.isEnd("v")) {
                inValue_ = false;
            } else if (xml.isStart("is")) {
                // Set even for an empty <is/>, which makes the cell an empty text instead of an
                // empty cell.
                hasInlineString_ = true;
                inInlineString_ = !xml.isEmptyElement();
            } else if (xml.isEnd("is")) {
                inInlineString_ = false;
            } else if (xml.isStart("rPh")) {
                inPhonetic_ = !xml.isEmptyElement();
            } else if (xml.isEnd("rPh")) {
                inPhonetic_ = false;
            } else if (xml.isStart("t")) {
                inInlineText_ = inInlineString_ && !inPhonetic_ && !xml.isEmptyElement();
            } else if (xml.isEnd("t")) {
                inInlineText_ = false;
            }
        }
    }

  private:
    // The range the sheet says it uses ("A1:J30000"); nothing is taken from one that cannot be read.
    void expectCells(std::string_view range) {
        const auto colon = range.find(':');
        if (colon == std::string_view::npos) return;
        try {
            // A failed parse lands in the catch below and costs just the hint: the cells are read
            // the same way without it.
            const CellRef first = parseAddress(range.substr(0, colon));
            const CellRef last = parseAddress(range.substr(colon + 1));
            if (last.row < first.row || last.col < first.col) return;
            loader_.expect(first, last);
        } catch (const std::logic_error&) {
        }
    }

    // A row without a number follows the last row used: after r="5" comes 6, and the first row of
    // a sheet is 1, since row_ starts at 0.
    void startRow(const std::optional<std::string>& address) {
        if (address) {
            const auto row = parseUnsigned<std::uint32_t>(*address);
            if (!row || *row == 0 || *row > kMaxRow)
                throw corrupt("número de linha inválido: \"" + *address + "\"");
            row_ = *row;
        } else {
            // Tested before the increment, so row_ never passes kMaxRow.
            if (row_ == kMaxRow) throw corrupt("linhas além da última linha da planilha");
            ++row_;
        }
        // The next cell without an address starts again at column 1.
        column_ = 0;
    }

    void startCell(const std::optional<std::string>& address, const std::optional<std::string>& type,
                   const std::optional<std::string>& style) {
        if (address) {
            try {
                ref_ = parseAddress(*address);
            } catch (const std::invalid_argument&) {
                throw corrupt("endereço de célula inválido: \"" + *address + "\"");
            }
            // The cell's address wins over its row's number, and later cells go on from it: inside
            // row 3, a cell "C7" followed by one without an address puts the second at D7.
            row_ = ref_.row;
        } else {
            if (column_ == kMaxColumn) throw corrupt("células além da última coluna da planilha");
            // row_ is still 0 when a cell comes before any row; it is then placed in row 1, as
            // addresses count from 1.
            ref_ = {std::max<std::uint32_t>(row_, 1), column_ + 1};
        }
        column_ = ref_.col;
        // Settled once ref_ is known and before any text of the cell arrives, since the text
        // branch of read depends on it.
        keep_ = loader_.keeps(ref_);
        type_ = type.value_or("n");
        style_ = style ? parseUnsigned<std::uint32_t>(*style).value_or(0) : 0;
        // These members are reused from cell to cell. Left as they were, an empty cell would show
        // the value of the one before it.
        value_.clear();
        inlineString_.clear();
        hasInlineString_ = false;
        hasFormula_ = false;
        inValue_ = inInlineString_ = inInlineText_ = inPhonetic_ = false;
    }

    void finishCell() {
        if (!keep_) return;  // what it holds is neither kept nor checked
        const std::string_view value = trimmed(value_);
        // An inline string takes precedence over the type, and an "s" cell without an index goes
        // to cellValue, which gives an empty cell or, with a formula, NoValue.
        if (type_ == "s" && !hasInlineString_ && !value.empty()) {
            const auto index = parseUnsigned<std::uint32_t>(value);
            if (!index)
                throw corrupt("índice de texto compartilhado inválido na célula " + formatAddress(ref_));
            loader_.putShared(ref_, *index);
        } else {
            loader_.put(ref_, cellValue());
        }
    }

    // The order of the tests matters. Text types come before the test for an empty value, because
    // an empty text is still a text, and they use the untrimmed members, because blanks belong to
    // it. The remaining types work on the trimmed value.
    Cell cellValue() const {
        if (type_ == "inlineStr" || hasInlineString_)
            return {CellKind::Text, 0, decodeXmlEscapes(inlineString_)};
        if (type_ == "str") return {CellKind::Text, 0, decodeXmlEscapes(value_)};
        const std::string_view value = trimmed(value_);
        // A formula whose result the file does not keep (written by a program that does not
        // calculate) has no value to read: reading it says how to get one.
        if (value.empty()) return hasFormula_ ? Cell{CellKind::NoValue, 0, ""} : Cell{};
        if (type_ == "b") {
            if (value != "0" && value != "1" && value != "true" && value != "false") throw invalidValue();
            return {CellKind::Boolean, isTrue(value) ? 1.0 : 0.0, ""};
        }
        if (type_ == "e") return {CellKind::Error, 0, std::string(value)};
        if (type_ == "d") {
            // The text spells out the date itself, so the 1904 offset is not added here, and the
            // cell is a Date whatever its style.
            const auto serial = serialFromIsoText(value);
            if (!serial) throw invalidValue();
            return {CellKind::Date, *serial, ""};
        }
        if (type_ != "n") throw corrupt("tipo de célula desconhecido na célula " + formatAddress(ref_));
        const auto number = parseNumber(value);
        if (!number) throw invalidValue();
        // A style index past the end of the list, or a workbook without styles, gives a plain
        // number.
        const CellKind kind = style_ < styleKinds_.size() ? styleKinds_[style_] : CellKind::Number;
        // Serials of a 1904 workbook are moved to the common date base. Numbers that are not dates
        // must stay as they are, so the kind is settled first.
        return {kind, kind == CellKind::Date && date1904_ ? *number + kDate1904Offset : *number, ""};
    }

    ReadFailure invalidValue() const {
        return corrupt("valor inválido \"" + value_ + "\" na célula " + formatAddress(ref_));
    }

    const std::vector<CellKind>& styleKinds_;
    bool date1904_;
    SheetLoader& loader_;

    // The last row and column used, counted from 1; 0 means none yet. Cells and rows without an
    // address are placed from these.
    std::uint32_t row_ = 0;
    std::uint32_t column_ = 0;
    CellRef ref_;
    bool keep_ = true;
    std::string type_;
    std::uint32_t style_ = 0;
    std::string value_;
    std::string inlineString_;
    bool hasInlineString_ = false;
    bool hasFormula_ = false;
    bool inValue_ = false;
    bool inInlineString_ = false;
    bool inInlineText_ = false;
    bool inPhonetic_ = false;
};

// Returns the first match, or null. The pointer leads into the vector, which must stay alive and
// unchanged while it is used.
const Relationship* findRelationship(const std::vector<Relationship>& relationships,
                                     std::string_view typeSuffix) {
    for (const Relationship& relationship : relationships) {
        if (hasType(relationship, typeSuffix)) return &relationship;
    }
    return nullptr;
}

// For parts that a relationship names: once named, a missing part is a damaged file rather than an
// optional feature left out.
GsfPtr<GsfInput> openRequired(const XlsxPackage& package, const std::string& partName) {
    GsfPtr<GsfInput> input = package.open(partName);
    if (!input) throw corrupt("parte " + partName + " ausente");
    return input;
}

}  // namespace

void readXlsx(GsfInput* file, const Limits& limits, SheetLoader& loader) {
    GErrorGuard error;
    GsfPtr<GsfInfile> zip(gsf_infile_zip_new(file, &error.error));
    if (!zip) throw corrupt("estrutura ZIP ilegível");
    // One budget for the whole package, passed by reference to each part read, so the limit is not
    // granted anew to every part.
    ByteBudget budget{limits.maxDecompressedBytes};
    XlsxPackage package(zip.get(), budget);

    // The package's relationships name the workbook part; without them it is xl/workbook.xml.
    const std::vector<Relationship> packageRelationships = package.relationships("");
    const Relationship* document = findRelationship(packageRelationships, "/officeDocument");
    const std::string workbookPart =
        document != nullptr ? document->target : std::string(kDefaultWorkbookPart);
    GsfPtr<GsfInput> workbookInput = package.open(workbookPart);
    // A binary workbook (.xlsb) is a ZIP package too, but not one read here.
    if (!workbookInput || workbookPart.ends_with(".bin")) throw notAWorkbook();
    const WorkbookInfo workbook = readWorkbook(workbookInput.get(), workbookPart, budget);

    const std::vector<Relationship> relationships = package.relationships(workbookPart);
    const Relationship* firstSheet = nullptr;
    // The workbook's order decides, not that of the relationships. If its ids are rId3, a chart
    // sheet, and then rId1, a worksheet, rId3 fails the type test and rId1 is taken.
    for (const std::string& id : workbook.sheetIds) {
        for (const Relationship& relationship : relationships) {
            if (relationship.id == id && hasType(relationship, "/worksheet")) firstSheet = &relationship;
        }
        if (firstSheet != nullptr) break;
    }
    if (firstSheet == nullptr) throw noWorksheet();

    const Relationship* sharedStrings = findRelationship(relationships, "/sharedStrings");
    const auto readShared = [&] {
        // The opened part is a temporary that lives until the call returns, so the raw pointer
        // from get() stays valid throughout.
        readSharedStrings(openRequired(package, sharedStrings->target).get(), sharedStrings->target, budget,
                          loader);
    };
    // Read first, the table is there when the cells refer to it. A loader that wants it afterwards
    // has seen its cells by then and can tell through wantsNextShared which texts they use.
    if (sharedStrings && !loader.sharedTextsAfterCells()) readShared();
    // Stays empty when the workbook names no styles part, and numbers then keep the kind Number.
    std::vector<CellKind> styleKinds;
    if (const Relationship* part = findRelationship(relationships, "/styles")) {
        styleKinds = readStyles(openRequired(package, part->target).get(), part->target, budget);
    }
    SheetReader(styleKinds, workbook.date1904, loader)
        .read(openRequired(package, firstSheet->target).get(), firstSheet->target, budget);
    if (sharedStrings && loader.sharedTextsAfterCells()) readShared();
}

}  // namespace planilha
