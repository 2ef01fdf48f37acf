// The .xlsx reader. An input that is a ZIP file is read as it is; any other input is one XML part
// of a small package (its first byte says which: sheet, shared strings, styles, workbook,
// relationships), so that the XML is what varies.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Planilha_fuzz.h"
#include "support/ZipWriter.h"

namespace {

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kPkg = "http://schemas.openxmlformats.org/package/2006/relationships";

// A minimal package whose parts depend on each other, so a changed part is still reached through
// valid ones. The sheet is found through rId1; A1 has t="s" and value 0, the first shared string
// "x"; B1 has s="1", the second xf, whose format 14 is a built-in date format, so 45000 is a date
// serial.
std::map<std::string, std::string> pacote() {
    return {
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", "<Relationships xmlns=\"" + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
             "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"" + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + kRel +
             "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + kMain +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
             "s=\"1\"><v>45000</v></c></row></sheetData></worksheet>"},
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + kMain + "\"><si><t>x</t></si></sst>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + kMain +
                              "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Empty input must leave here, because the code below reads data[0]. An input shorter than
    // four bytes gives a shorter view, which compares unequal.
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) || size == 0) {
        leTudo(bytes);
        return 0;
    }
    // The position is what the first input byte selects, so reordering sends saved inputs to other
    // parts. Each name must match a key of pacote(), or the assignment below would add a part
    // instead of replacing one.
    static const char* const kPartes[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                          "xl/workbook.xml", "xl/_rels/workbook.xml.rels"};
    auto partes = pacote();
    // A first byte of 7 gives 7 % 5 = 2, the styles part. A one-byte input leaves that part empty.
    partes[kPartes[data[0] % std::size(kPartes)]] = std::string(bytes.substr(1));
    testsupport::ZipWriter zip;
    for (const auto& [nome, conteudo] : partes) zip.add(nome, conteudo);
    leTudo(zip.bytes());
    return 0;
}
