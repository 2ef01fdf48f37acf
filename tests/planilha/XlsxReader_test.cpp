#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RawXlsx.h"
#include "planilha/Planilha.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"

namespace {

using planilha::CellKind;
using planilha::Planilha;

std::string errorOf(const Planilha& sheet, const char* address) {
    try {
        sheet.text(address);
    } catch (const planilha::WorkbookError& error) {
        return error.what();
    }
    return "(no error)";
}

std::string openError(const std::filesystem::path& path) {
    try {
        Planilha::open(path);
    } catch (const planilha::WorkbookError& error) {
        return error.what();
    }
    return "(no error)";
}

class XlsxReader : public testing::Test {
  protected:
    Planilha openRaw(const rawxlsx::Parts& parts) {
        rawxlsx::write(path_, parts);
        return Planilha::open(path_);
    }
    std::string fileLabel() const { return "Planilha \"" + path_.string() + "\""; }

    testsupport::TempDir dir_;
    std::filesystem::path path_ = dir_ / "raw.xlsx";
};

TEST_F(XlsxReader, ReadsTheCellsALibraryWrites) {
    const auto path = dir_ / "built.xlsx";
    testsupport::WorkbookBuilder()
        .text("A1", "Nome")
        .text("A2", "  com espaços  ")
        .text("A3", "ação Ω 日本")
        .number("B1", 1.5)
        .number("B2", 12345678901)
        .boolean("C1", true)
        .boolean("C2", false)
        .formula("D1", "=1+1", 2)
        .formula("D2", "=\"a\"&\"b\"", std::string("ab"))
        .text("AA100", "longe")
        .save(path);
    const Planilha sheet = Planilha::open(path);
    const std::pair<const char*, std::string> cases[] = {
        {"A1", "Nome"},
        {"A2", "  com espaços  "},
        {"A3", "ação Ω 日本"},
        {"B1", "1,5"},
        {"B2", "12345678901"},
        {"C1", "True"},
        {"C2", "False"},
        {"D1", "2"},
        {"D2", "ab"},
        {"AA100", "longe"},
        {"A4", ""},
    };
    for (const auto& [address, text] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(sheet.text(address), text);
    }
    EXPECT_EQ(sheet.cell("C1").kind, CellKind::Boolean);
}

struct FormattedNumber {
    double value;
    std::string format;  // a format code; empty for General or a built-in format
    int builtInFormat;   // the id of a built-in format, or 0
    std::string expected;
};

// Each number goes into its own row with its format; every rule of the text conversion through a file.
TEST_F(XlsxReader, WritesNumbersByTheirFormat) {
    const std::vector<FormattedNumber> cases = {
        {1.5, "", 0, "1,5"},
        {0.125, "0.00%", 0, "0,125"},
        {0.125, "", 9, "0,125"},
        {1234.5, "0.00E+00", 0, "1234,5"},
        {1e20, "", 0, "1E20"},
        {1e-6, "", 0, "1E-6"},
        {1234.56789, "", 7, "1234,5679"},
        {1234.56789, "", 44, "1234,5679"},
        {1234.56789, "[$R$-416] #,##0.00", 0, "1234,5679"},
        {1234.56789, "\"R$\" #,##0.00", 0, "1234,5679"},
        {1234.56789, "#,##0.00 €", 0, "1234,5679"},
        {1234.56789, "#,##0.00", 0, "1234,56789"},
        {1234.56789, "[$-416]#,##0.00", 0, "1234,56789"},
        {45366, "", 14, "15/03/2024"},
        {45366.5, "", 22, "15/03/2024 12:00:00"},
        {45366, "dd/mm/yyyy", 0, "15/03/2024"},
        {45366, "d", 0, "15/03/2024"},
        {45366, "mm\\-dd\\-yy", 0, "15/03/2024"},
        {45366.573263888888, "DD/MM/YYYY\\ HH:MM:SS", 0, "15/03/2024 13:45:30"},
        {45366.999999, "dd/mm/yyyy", 0, "16/03/2024"},
        {1.5, "[h]:mm:ss", 0, "01/01/1900 12:00:00"},
        {0.5729166666666666, "hh:mm", 0, "30/12/1899 13:45:00"},
        {60, "dd/mm/yyyy", 0, "29/02/1900"},
        {61, "dd/mm/yyyy", 0, "01/03/1900"},
        {5, "0 \"dias/mês\"", 0, "5"},
    };
    testsupport::WorkbookBuilder builder;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string address = "A" + std::to_string(i + 1);
        const FormattedNumber& c = cases[i];
        if (c.builtInFormat != 0) {
            builder.numberWithBuiltInFormat(address, c.value, static_cast<std::uint8_t>(c.builtInFormat));
        } else {
            builder.number(address, c.value, c.format);
        }
    }
    const auto path = dir_ / "formats.xlsx";
    builder.save(path);
    const Planilha sheet = Planilha::open(path);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].format + " #" + std::to_string(cases[i].builtInFormat) + " " +
                     cases[i].expected);
        EXPECT_EQ(sheet.text("A" + std::to_string(i + 1)), cases[i].expected);
    }
}

TEST_F(XlsxReader, ReadsOnlyTheFirstSheet) {
    const auto path = dir_ / "two.xlsx";
    testsupport::WorkbookBuilder()
        .text("A1", "primeira")
        .sheet("Outra")
        .text("A1", "segunda")
        .text("B2", "x")
        .save(path);
    const Planilha sheet = Planilha::open(path);
    EXPECT_EQ(sheet.text("A1"), "primeira");
    EXPECT_EQ(sheet.cellCount(), 1u);
}

TEST_F(XlsxReader, FollowsTheWorkbookToItsFirstSheet) {
    // The first sheet is sheet2.xml, reached through an absolute target; sheet1.xml comes second.
    rawxlsx::Parts parts =
        rawxlsx::package(rawxlsx::worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>segunda"
                                            "</t></is></c></row>"));
    parts["xl/worksheets/sheet2.xml"] =
        rawxlsx::worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>primeira</t></is></c></row>");
    parts["xl/workbook.xml"] = rawxlsx::workbook(
        "<sheet name=\"Resumo\" sheetId=\"2\" r:id=\"rId7\"/><sheet name=\"Plan1\" sheetId=\"1\" "
        "r:id=\"rId1\"/>");
    parts["xl/_rels/workbook.xml.rels"] =
        rawxlsx::relationships(rawxlsx::relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                               rawxlsx::relationship("rId7", "worksheet", "/xl/worksheets/sheet2.xml"));
    EXPECT_EQ(openRaw(parts).text("A1"), "primeira");
}

TEST_F(XlsxReader, SkipsAChartSheetBeforeTheFirstWorksheet) {
    rawxlsx::Parts parts =
        rawxlsx::package(rawxlsx::worksheet("<row><c t=\"inlineStr\"><is><t>dados</t></is></c></row>"));
    parts["xl/workbook.xml"] = rawxlsx::workbook(
        "<sheet name=\"Gráfico\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"Plan1\" sheetId=\"1\" "
        "r:id=\"rId1\"/>");
    parts["xl/_rels/workbook.xml.rels"] =
        rawxlsx::relationships(rawxlsx::relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                               rawxlsx::relationship("rId2", "chartsheet", "chartsheets/sheet1.xml"));
    EXPECT_EQ(openRaw(parts).text("A1"), "dados");
}

TEST_F(XlsxReader, FindsTheWorkbookWithoutPackageRelationships) {
    rawxlsx::Parts parts = rawxlsx::package(rawxlsx::worksheet("<row><c><v>7</v></c></row>"));
    parts.erase("_rels/.rels");
    EXPECT_EQ(openRaw(parts).text("A1"), "7");
}

TEST_F(XlsxReader, ReadsInlineAndSharedStringsWithEscapesAndRuns) {
    const std::string shared = rawxlsx::sharedStrings(
        "<si><t>simples</t></si>"
        "<si><r><rPr><b/></rPr><t>東京</t></r><r><t xml:space=\"preserve\"> e mais</t></r>"
        "<rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/></si>"
        "<si><t>linha_x000D_quebra e _x005F_x000D_ literal</t></si>"
        "<si><t xml:space=\"preserve\">  espaços  </t></si>"
        "<si><t/></si>");
    const std::string sheetData =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
        "t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>em linha_x0009_tab &amp; &#233;</t></is></c>"
        "<c r=\"B2\" t=\"inlineStr\"><is><r><t>ri</t></r><r><t>co</t></r><rPh><t>x</t></rPh></is></c>"
        "<c r=\"C2\" t=\"str\"><f>A1</f><v>fórmula_x000A_</v></c></row>";
    const Planilha sheet = openRaw(rawxlsx::package(rawxlsx::worksheet(sheetData), shared));
    EXPECT_EQ(sheet.text("A1"), "simples");
    EXPECT_EQ(sheet.text("B1"), "東京 e mais");
    EXPECT_EQ(sheet.text("C1"), "linha\rquebra e _x000D_ literal");
    EXPECT_EQ(sheet.text("D1"), "  espaços  ");
    EXPECT_EQ(sheet.text("E1"), "");
    EXPECT_EQ(sheet.text("A2"), "em linha\ttab & é");
    EXPECT_EQ(sheet.text("B2"), "rico");
    EXPECT_EQ(sheet.text("C2"), "fórmula\n");
}

// The parts are parsed 64 KiB at a time: an element with nothing inside (<si/>, <c .../>, <t></t>)
// reads the same wherever a chunk ends, and so does text split between chunks.
TEST_F(XlsxReader, ReadsTheSameWhereverTheParserPauses) {
    constexpr int kStrings = 5000, kRows = 6000;
    std::string items;
    for (int i = 0; i < kStrings; ++i)
        items += i % 3 == 1 ? "<si/>"
                            : "<si><t>texto " + std::string(i % 7, 'x') + std::to_string(i) + "</t></si>";
    std::string sheetData;
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        sheetData += "<row r=\"" + n + "\" spans=\"1:" + std::to_string(r % 97) + "\"><c r=\"A" + n +
                     "\"/><c r=\"B" + n + "\" t=\"s\"><v>" + std::to_string(r % kStrings) +
                     "</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t></t></is></c><c r=\"D" + n +
                     "\"><v>" + n + "</v></c></row>";
    }
    const Planilha sheet =
        openRaw(rawxlsx::package(rawxlsx::worksheet(sheetData), rawxlsx::sharedStrings(items)));
    std::size_t expectedCells = 0;
    for (int r = 1; r <= kRows; ++r) {
        SCOPED_TRACE(r);
        const std::string n = std::to_string(r);
        const int i = r % kStrings;
        const std::string text = i % 3 == 1 ? "" : "texto " + std::string(i % 7, 'x') + std::to_string(i);
        ASSERT_EQ(sheet.text("A" + n), "");
        ASSERT_EQ(sheet.text("B" + n), text);
        ASSERT_EQ(sheet.text("C" + n), "");
        ASSERT_EQ(sheet.text("D" + n), n);
        expectedCells += text.empty() ? 1 : 2;
    }
    EXPECT_EQ(sheet.cellCount(), expectedCells);
}

TEST_F(XlsxReader, AcceptsNamespacePrefixes) {
    const std::string sheetXml = "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"" + rawxlsx::kMain +
                                 "\"><x:sheetData><x:row r=\"2\"><x:c r=\"B2\" "
                                 "t=\"s\"><x:v>0</x:v></x:c><x:c r=\"C2\"><x:v>2.5</x:v></x:c>"
                                 "</x:row></x:sheetData></x:worksheet>";
    const std::string shared = "<?xml version=\"1.0\"?><s:sst xmlns:s=\"" + rawxlsx::kMain +
                               "\"><s:si><s:t>prefixado</s:t></s:si></s:sst>";
    rawxlsx::Parts parts = rawxlsx::package(sheetXml, shared);
    parts["xl/workbook.xml"] = "<?xml version=\"1.0\"?><w:workbook xmlns:w=\"" + rawxlsx::kMain +
                               "\" xmlns:rel=\"" + rawxlsx::kRelationships +
                               "\"><w:sheets><w:sheet name=\"A\" sheetId=\"1\" rel:id=\"rId1\"/></w:sheets>"
                               "</w:workbook>";
    const Planilha sheet = openRaw(parts);
    EXPECT_EQ(sheet.text("B2"), "prefixado");
    EXPECT_EQ(sheet.text("C2"), "2,5");
}

TEST_F(XlsxReader, PlacesCellsAndRowsWithoutAddressAfterTheirPredecessor) {
    // The dimension claims A1:B2; cells without r follow the one before, rows without r too.
    const std::string sheetData =
        "<row><c><v>1</v></c><c><v>2</v></c></row>"
        "<row r=\"5\"><c r=\"C5\"><v>3</v></c><c><v>4</v></c></row>"
        "<row><c><v>5</v></c></row>"
        "<row r=\"100\"><c r=\"AA100\"><v>6</v></c></row>";
    const Planilha sheet =
        openRaw(rawxlsx::package(rawxlsx::worksheet(sheetData, "<dimension ref=\"A1:B2\"/>")));
    EXPECT_EQ(sheet.text("A1"), "1");
    EXPECT_EQ(sheet.text("B1"), "2");
    EXPECT_EQ(sheet.text("C5"), "3");
    EXPECT_EQ(sheet.text("D5"), "4");
    EXPECT_EQ(sheet.text("A6"), "5");
    EXPECT_EQ(sheet.text("AA100"), "6");
    EXPECT_EQ(sheet.cellCount(), 6u);
}

TEST_F(XlsxReader, ReadsValueTypesAndCachedResults) {
    const std::string sheetData =
        "<row r=\"1\">"
        "<c r=\"A1\" t=\"b\"><v>1</v></c>"
        "<c r=\"B1\" t=\"b\"><f>TRUE()</f><v>0</v></c>"
        "<c r=\"C1\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
        "<c r=\"E1\"><f>1/0</f><v></v></c>"
        "<c r=\"F1\"><f>A1</f></c>"
        "<c r=\"G1\" t=\"str\"><f>\"\"</f><v></v></c>"
        "<c r=\"H1\"><v>0.30000000000000004</v></c>"
        "<c r=\"I1\"><v>1E+020</v></c>"
        "<c r=\"J1\"><v>1234567890123460</v></c>"
        "<c r=\"K1\" s=\"1\"/>"
        "<c r=\"L1\" t=\"d\"><v>2024-03-16T13:45:30</v></c>"
        "<c r=\"M1\" t=\"d\"><v>2024-03-16</v></c>"
        "</row>";
    const Planilha sheet = openRaw(rawxlsx::package(rawxlsx::worksheet(sheetData)));
    EXPECT_EQ(sheet.text("A1"), "True");
    EXPECT_EQ(sheet.text("B1"), "False");
    EXPECT_EQ(errorOf(sheet, "C1"), fileLabel() + ", célula C1: valor de erro #N/A");
    EXPECT_EQ(errorOf(sheet, "D1"), fileLabel() + ", célula D1: valor de erro #DIV/0!");
    // A formula the file keeps without its result has no value to read (E1, F1); an empty text
    // result is a value (G1).
    for (const char* address : {"E1", "F1"}) {
        EXPECT_EQ(errorOf(sheet, address),
                  fileLabel() + ", célula " + address + ": " + std::string(planilha::kFormulaWithoutValue));
        EXPECT_EQ(sheet.cell(address).kind, CellKind::NoValue);
    }
    EXPECT_NE(planilha::kFormulaWithoutValue.find("salve-o de novo"), std::string_view::npos);
    EXPECT_EQ(sheet.text("G1"), "");
    EXPECT_EQ(sheet.text("H1"), "0,3");
    EXPECT_EQ(sheet.text("I1"), "1E20");
    EXPECT_EQ(sheet.text("J1"), "1,23456789012346E15");
    EXPECT_EQ(sheet.text("K1"), "");
    EXPECT_EQ(sheet.text("L1"), "16/03/2024 13:45:30");
    EXPECT_EQ(sheet.text("M1"), "16/03/2024");
    EXPECT_EQ(sheet.cell("M1").kind, CellKind::Date);
}

TEST_F(XlsxReader, ReadsNumberFormatsFromStyles) {
    // The styles LibreOffice writes: custom ids from 164, upper-case date codes, currency tags.
    const std::string styles = rawxlsx::styles(
        "<numFmt numFmtId=\"164\" formatCode=\"mm\\-dd\\-yy\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"[$R$-416]\\ #,##0.00\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"DD/MM/YYYY\\ HH:MM:SS\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"0&quot; dias/mês&quot;\"/>",
        "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
        "<xf numFmtId=\"167\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"><alignment/></xf><xf "
        "numFmtId=\"8\"/>");
    const std::string sheetData =
        "<row r=\"1\"><c r=\"A1\" s=\"0\"><v>45366</v></c><c r=\"B1\" s=\"1\"><v>45366</v></c>"
        "<c r=\"C1\" s=\"2\"><v>1234.56789</v></c><c r=\"D1\" s=\"3\"><v>45366.5</v></c>"
        "<c r=\"E1\" s=\"4\"><v>45366</v></c><c r=\"F1\" s=\"5\"><v>45366</v></c>"
        "<c r=\"G1\" s=\"6\"><v>-2.00005</v></c><c r=\"H1\" s=\"99\"><v>45366</v></c></row>";
    const Planilha sheet = openRaw(rawxlsx::package(rawxlsx::worksheet(sheetData), "", styles));
    EXPECT_EQ(sheet.text("A1"), "45366");
    EXPECT_EQ(sheet.text("B1"), "15/03/2024");
    EXPECT_EQ(sheet.text("C1"), "1234,5679");
    EXPECT_EQ(sheet.text("D1"), "15/03/2024 12:00:00");
    EXPECT_EQ(sheet.text("E1"), "45366");
    EXPECT_EQ(sheet.text("F1"), "15/03/2024");
    EXPECT_EQ(sheet.text("G1"), "-2");
    EXPECT_EQ(sheet.text("H1"), "45366");  // a style the file does not define: General
}

TEST_F(XlsxReader, ReadsDatesOfThe1904System) {
    const std::string styles = rawxlsx::styles("", "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>");
    const std::string sheetData =
        "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43904</v></c><c r=\"B1\"><v>43904</v></c>"
        "<c r=\"C1\" t=\"d\"><v>2024-03-16</v></c></row>";
    for (const char* flag : {"1", "true"}) {
        SCOPED_TRACE(flag);
        const Planilha sheet =
            openRaw(rawxlsx::package(rawxlsx::worksheet(sheetData), "", styles,
                                     std::string("<workbookPr date1904=\"") + flag + "\"/>"));
        EXPECT_EQ(sheet.text("A1"), "15/03/2024");
        EXPECT_EQ(sheet.text("B1"), "43904");
        EXPECT_EQ(sheet.text("C1"), "16/03/2024");  // an ISO date is the same in either system
    }
    for (const char* flag : {"0", "false"}) {
        SCOPED_TRACE(flag);
        const Planilha sheet =
            openRaw(rawxlsx::package(rawxlsx::worksheet(sheetData), "", styles,
                                     std::string("<workbookPr date1904=\"") + flag + "\"/>"));
        EXPECT_EQ(sheet.text("A1"), "14/03/2020");
    }
}

struct BrokenPart {
    std::string name;
    std::string sheetData;
    std::string detail;
};

TEST_F(XlsxReader, RefusesCorruptContent) {
    const std::string shared = rawxlsx::sharedStrings("<si><t>um</t></si>");
    const std::vector<BrokenPart> cases = {
        {"missing shared string", "<row><c t=\"s\"><v>1</v></c></row>",
         "índice de texto compartilhado inexistente na célula A1"},
        {"bad number", "<row><c r=\"B3\"><v>1,5</v></c></row>", "valor inválido \"1,5\" na célula B3"},
        {"bad boolean", "<row><c t=\"b\"><v>sim</v></c></row>", "valor inválido \"sim\" na célula A1"},
        {"bad date", "<row><c t=\"d\"><v>16/03/2024</v></c></row>",
         "valor inválido \"16/03/2024\" na célula A1"},
        {"bad address", "<row><c r=\"A0\"><v>1</v></c></row>", "endereço de célula inválido: \"A0\""},
        {"bad row", "<row r=\"0\"><c><v>1</v></c></row>", "número de linha inválido: \"0\""},
        {"unknown type", "<row><c t=\"x\"><v>1</v></c></row>", "tipo de célula desconhecido na célula A1"},
        {"unclosed element", "<row><c><v>1</v></row>", "XML inválido na parte xl/worksheets/sheet1.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rawxlsx::write(path_, rawxlsx::package(rawxlsx::worksheet(c.sheetData), shared));
        const std::string message = openError(path_);
        EXPECT_EQ(message.rfind(fileLabel() + ": arquivo corrompido ou incompleto (" + c.detail, 0), 0u)
            << message;
    }
}

TEST_F(XlsxReader, RefusesPackagesThatAreNotWorkbooks) {
    rawxlsx::Parts document;
    document["_rels/.rels"] =
        rawxlsx::relationships(rawxlsx::relationship("rId1", "officeDocument", "word/document.xml"));
    document["word/document.xml"] = "<?xml version=\"1.0\"?><document><body/></document>";

    rawxlsx::Parts binary = rawxlsx::package(rawxlsx::worksheet(""));
    binary["_rels/.rels"] =
        rawxlsx::relationships(rawxlsx::relationship("rId1", "officeDocument", "xl/workbook.bin"));
    binary["xl/workbook.bin"] = std::string("\x83\x01\x00", 3);

    rawxlsx::Parts plainZip;
    plainZip["leia-me.txt"] = "nada";

    for (const auto* parts : {&document, &binary, &plainZip}) {
        rawxlsx::write(path_, *parts);
        EXPECT_EQ(openError(path_), fileLabel() + ": o arquivo não é uma planilha .xls ou .xlsx");
    }
}

TEST_F(XlsxReader, RefusesAWorkbookWithoutWorksheets) {
    rawxlsx::Parts parts = rawxlsx::package(rawxlsx::worksheet(""));
    parts["xl/workbook.xml"] = rawxlsx::workbook("");
    rawxlsx::write(path_, parts);
    EXPECT_EQ(openError(path_), fileLabel() + ": a pasta de trabalho não tem nenhuma planilha de dados");
}

TEST_F(XlsxReader, RefusesASheetPartThatIsMissing) {
    rawxlsx::Parts parts = rawxlsx::package(rawxlsx::worksheet(""));
    parts.erase("xl/worksheets/sheet1.xml");
    rawxlsx::write(path_, parts);
    EXPECT_EQ(openError(path_),
              fileLabel() + ": arquivo corrompido ou incompleto (parte xl/worksheets/sheet1.xml ausente)");
}

}  // namespace
