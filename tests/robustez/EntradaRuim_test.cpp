// Every routine that reads a workbook, against the files and cells a hostile but realistic user
// gives it: files that are no workbook, and a row whose cell is an error, a formula without its
// value, a number that is none, an empty value, a text too long for its column, a character
// WIN1252 lacks, or a piece of SQL. A run that stops names the file, or the row, the cell and the
// value; the database then holds every row committed before and nothing of the failing row,
// compared table by table (a routine that removes data before its rows converts every cell first:
// it then holds what it held before the run).
//
// One row of kRotinas per routine: its valid rows (and the records they need) and where it reads,
// converts, stores and compares; a new routine is one more row.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "planilha/Planilha.h"
#include "planilha/RawXlsx.h"
#include "principal/TFPrincipal.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"
#include "support/database/DatabaseContents.h"
#include "support/database/TestDatabase.h"

namespace {

using Celulas = std::map<std::string, std::string>;  // column -> text of a row

// Cell contents that are not texts.
const std::string kErro = "\x01#N/A";        // an error value
const std::string kFormula = "\x01formula";  // a formula kept without its value
const std::string kSql = "'; DELETE FROM GR_CONTRIBUINTES; --";
const std::string kForaDoWin1252 = "seta → x";
const std::string kLongo(1000, 'x');
// Lengths past what a text's length word holds (65,536 wraps to 0, 65,548 to 12), and past what a
// text travels in to a blob.
const std::string kLongo65536(65536, 'x');
const std::string kLongo65548(65548, 'x');
const std::string kNotaLonga(100000, 'x');

struct Rotina {
    const char* nome;
    std::vector<std::string> prepara;  // the records that make both rows applicable
    Celulas primeira;                  // committed before the failing row
    Celulas segunda;                   // the row that receives the defect
    const char* le = "";               // a column it reads
    const char* converte = "";         // a column it turns into a number or a date
    bool vazioPara = true;             // an empty `converte` stops the run (else it skips the row)
    const char* texto = "";            // a column stored or compared, whose column has a length
    bool longoLista = false;           // a text too long is listed and the run goes on
    const char* nota = "";             // a column whose text is appended to a blob
    bool win1252Lista = false;         // so is a character WIN1252 lacks
    const char* sql = "";              // a column stored or compared as text
    bool sqlGuardado = false;          // ... and stored, as written, when its row is applied
    bool confereAntes = false;  // converts every cell before it removes data: a bad one changes nothing
};

std::vector<std::string> imoveisComUmaArea(const std::string& chave1, const std::string& chave2,
                                           const std::string& matricula1 = "",
                                           const std::string& matricula2 = "") {
    std::vector<std::string> sql;
    int area = 1;
    for (const auto& [chave, matricula] : {std::pair{chave1, matricula1}, std::pair{chave2, matricula2}}) {
        sql.push_back(
            "insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, MATRIC_IPT, TOTAREAS_EDIF_IPT) values (1, '" +
            chave + "', " + (matricula.empty() ? "null" : "'" + matricula + "'") + ", 100)");
        sql.push_back(
            "insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, MEDIDA_ARE, "
            "AUTAREAE_ARE) values (" +
            std::to_string(area++) + ", 1, 'E', '" + chave + "', '00001', 100, 100)");
    }
    return sql;
}

// A re-registration routine: the property in A, its measure in `medida`.
Rotina recadastramento(const char* nome, int largura, const char* medida, Celulas fixas = {}) {
    const auto chave = [&](int i) {
        return std::string(static_cast<std::size_t>(largura) - 1, '0') + std::to_string(i);
    };
    Celulas primeira{{"A", "1"}, {medida, "150"}};
    Celulas segunda{{"A", "2"}, {medida, "250"}};
    for (const auto& [coluna, texto] : fixas) primeira[coluna] = segunda[coluna] = texto;
    return {.nome = nome,
            .prepara = imoveisComUmaArea(chave(1), chave(2)),
            .primeira = primeira,
            .segunda = segunda,
            .le = "A",
            .converte = medida,
            .sql = "A"};
}

const std::vector<Rotina> kRotinas = {
    {.nome = "UnificaCadastroDuplicados",
     .prepara = {"insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000011')",
                 "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000012')",
                 "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000013')",
                 "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000014')"},
     .primeira = {{"A", "11"}, {"B", "12"}},
     .segunda = {{"A", "13"}, {"B", "14"}},
     .le = "A",
     .sql = "A"},
    {.nome = "Bravela",
     .prepara =
         {"insert into FI_DVAT_SITUACAO (COD_EMP_FDS, COD_FDS, DESCR_FDS, ACAO_FDS) values (1, 1, 'ATIVO', "
          "'')",
          "insert into FI_DVAT_PROCESSO (COD_EMP_FDT, COD_PRO_FDT, ANO_PRO_FDT, NPROCESSOCNJ_FDT) values "
          "(1, 1, 2020, 'CNJ-1')",
          "insert into FI_DVAT_PROCESSO (COD_EMP_FDT, COD_PRO_FDT, ANO_PRO_FDT, NPROCESSOCNJ_FDT) values "
          "(1, 2, 2020, 'CNJ-2')"},
     .primeira = {{"A", "CNJ-1"}, {"H", "1"}, {"K", "2021"}, {"G", "obs"}},
     .segunda = {{"A", "CNJ-2"}, {"H", "1"}, {"K", "2021"}, {"G", "obs"}},
     .le = "A",
     .converte = "K",
     .texto = "A",
     .nota = "G",
     .sql = "G",
     .sqlGuardado = true},
    {.nome = "RecadastramentoPontalva",
     .prepara =
         {"insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_MOD_DIV, COD_CAD_DIV) values (1, 1, 1, '100')",
          "insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_MOD_DIV, COD_CAD_DIV) values (1, 2, 1, '200')"},
     .primeira = {{"A", "100"}},
     .segunda = {{"A", "200"}},
     .le = "A",
     .texto = "A",
     .sql = "A"},
    {.nome = "IncluiCPFCNPJBravela",
     .prepara =
         {"insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000021', 'ANA')",
          "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000022', 'BIA')"},
     .primeira = {{"A", "12345678901"}, {"B", "ANA"}},
     .segunda = {{"A", "98765432100"}, {"B", "BIA"}},
     .le = "A",
     .texto = "B",
     .sql = "B"},
    {.nome = "IncluiCPFCNPJBravela1",
     .prepara =
         {"insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000021', 'ANA')",
          "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000022', 'BIA')"},
     .primeira = {{"A", "12345678000190"}, {"C", "ANA"}},
     .segunda = {{"A", "98765432000110"}, {"C", "BIA"}},
     .le = "A",
     .texto = "C",
     .sql = "C"},
    {.nome = "cnae",
     .prepara =
         {"insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, '9900000', "
          "'Antigo', 'N')"},
     .primeira = {{"F", "0112-1/01"}, {"G", "Cultivo de algodão"}},
     .segunda = {{"F", "0113-0/00"}, {"G", "Cultivo de cana"}},
     .le = "F",
     .texto = "G",
     .sql = "G",
     .sqlGuardado = true,
     .confereAntes = true},
    {.nome = "cnaexservicos",
     .prepara =
         {"insert into LI_CNAE_ATIVDESDO (COD_EMP_CAT, COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT) values (1, "
          "'9900000', '000099', '0000099')"},
     .primeira = {{"A", "0111-3/01"}, {"B", "Soja"}, {"C", "01.05"}},
     .segunda = {{"A", "4520-0/01"}, {"B", "Manutenção"}, {"C", "02.01"}},
     .le = "A",
     .texto = "B",
     .sql = "B",
     .sqlGuardado = true,
     .confereAntes = true},
    {.nome = "Secoes",
     .prepara =
         {"insert into IP_SECAO (COD_EMP_SCO, ANO_STR_SCO, SETOR_SCO, QUADRA_SCO, COD_LOG_SCO, CODD_SCO) "
          "values (1, 2015, '001', '002', 10, 'A')",
          "insert into IP_SECAO (COD_EMP_SCO, ANO_STR_SCO, SETOR_SCO, QUADRA_SCO, COD_LOG_SCO, CODD_SCO) "
          "values (1, 2015, '003', '004', 20, 'B')"},
     .primeira = {{"A", "001"}, {"B", "002"}, {"C", "A"}, {"D", "10"}, {"F", "1,5"}},
     .segunda = {{"A", "003"}, {"B", "004"}, {"C", "B"}, {"D", "20"}, {"F", "2,5"}},
     .le = "A",
     .converte = "F",
     .texto = "C",
     .sql = "C"},
    {.nome = "SecaoLagomir",
     .prepara =
         {"insert into IP_SECAO (COD_EMP_SCO, ANO_STR_SCO, SETOR_SCO, QUADRA_SCO, COD_LOG_SCO, CODD_SCO, "
          "TPDEFINICAO_SCO) values (1, 2016, '001', '002', 10, 'A', 'ITBI')",
          "insert into IP_SECAO (COD_EMP_SCO, ANO_STR_SCO, SETOR_SCO, QUADRA_SCO, COD_LOG_SCO, CODD_SCO, "
          "TPDEFINICAO_SCO) values (1, 2016, '003', '004', 20, 'B', 'ITBI')"},
     .primeira = {{"A", "1"}, {"B", "2"}, {"C", "A"}, {"D", "10"}, {"E", "1,5"}},
     .segunda = {{"A", "3"}, {"B", "4"}, {"C", "B"}, {"D", "20"}, {"E", "2,5"}},
     .le = "A",
     .converte = "E",
     .texto = "C",
     .longoLista = true,
     .win1252Lista = true,
     .sql = "C"},
    {.nome = "baselagomir",
     .prepara =
         {"insert into IP_CAD_AREA (COD_EMP_ARE, TP_ARE, COD_IPT_ARE, BASE) values (1, 'T', '100', 'X')",
          "insert into IP_CAD_AREA (COD_EMP_ARE, TP_ARE, COD_IPT_ARE, BASE) values (1, 'T', '200', 'X')"},
     .primeira = {{"A", "100"}, {"B", "A"}},
     .segunda = {{"A", "200"}, {"B", "B"}},
     .le = "A",
     .texto = "A",
     .sql = "A"},
    {.nome = "sorvel",
     .prepara = {"insert into LI_MOBIL (COD_EMP_MBL, COD_MBL, COD_IPT_MBL) values (1, '000000045', 'antes')",
                 "insert into LI_MOBIL (COD_EMP_MBL, COD_MBL, COD_IPT_MBL) values (1, '000000046', 'antes')"},
     .primeira = {{"A", "45"}, {"E", "123"}},
     .segunda = {{"A", "46"}, {"E", "124"}},
     .le = "A",
     .sql = "E"},
    {.nome = "Quebrantil",
     .prepara =
         {"insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_LOG_IPT, COD_BAI_IPT, QUADRA_IPT) values (1, "
          "'000000001', 10, 1, '1')",
          "insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_LOG_IPT, COD_BAI_IPT, QUADRA_IPT) values (1, "
          "'000000002', 20, 1, '1')",
          "insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE) values (1, 1, "
          "'T', '000000001', '00001')",
          "insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE) values (2, 1, "
          "'T', '000000002', '00001')"},
     .primeira = {{"A", "10"}, {"D", "7"}},
     .segunda = {{"A", "20"}, {"D", "8"}},
     .le = "A",
     .converte = "A",
     .vazioPara = false,  // an empty street is no row
     .sql = "E"},
    {.nome = "RecadastramentoFontezul",
     .prepara =
         {"insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_STR_IPT) values (1, '000000123', '0001')",
          "insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_STR_IPT) values (1, '000000124', '0001')",
          "insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE) values (1, 1, 'T', "
          "'000000123')",
          "insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE) values (2, 1, 'T', "
          "'000000124')",
          "insert into IP_REL_AREAS (COD_REL, COD_EMP_REL, COD_ARE_REL, TP_ARE_REL, COD_CRT_REL) values (90, "
          "1, "
          "1, 'T', '7010')"},
     .primeira = {{"A", "123"}, {"E", "10,5"}},
     .segunda = {{"A", "124"}, {"E", "2,25"}},
     .le = "A",
     .converte = "E",
     .sql = "A",
     .confereAntes = true},
    {.nome = "IndicedeCorrecao",
     .prepara = {},
     .primeira = {{"A", "2015"}, {"B", "JAN"}, {"C", "1,5"}},
     .segunda = {{"B", "FEV"}, {"C", "2,5"}},
     .le = "B",
     .converte = "C",
     .sql = "B"},
    {.nome = "Email",
     .prepara = {"insert into CLIENTES (CODCLI, CADASTRO) values (1, '12345678901')",
                 "insert into CLIENTES (CODCLI, CADASTRO) values (2, '98765432100')"},
     .primeira = {{"B", "123.456.789-01"}, {"C", "Ana"}, {"D", "a@x.com"}},
     .segunda = {{"B", "987.654.321-00"}, {"C", "Bia"}, {"D", "b@x.com"}},
     .le = "B",
     .texto = "C",
     .longoLista = true,
     .sql = "C",
     .sqlGuardado = true},
    {.nome = "ORBEL",
     .prepara =
         {"insert into PT_CADPAT (EMPRESA_PAT, CODIGO_PAT, CHAPA_PAT, CODIGO_CPL_PAT, CODIGO_SET_PAT) values "
          "(1, 1, '000042', 'CPL', 'SET')",
          "insert into PT_CADPAT (EMPRESA_PAT, CODIGO_PAT, CHAPA_PAT, CODIGO_CPL_PAT, CODIGO_SET_PAT) values "
          "(1, 2, '000043', 'CPL', 'SET')"},
     .primeira = {{"B", "42"}, {"E", "100,5"}},
     .segunda = {{"B", "43"}, {"E", "200"}},
     .le = "B",
     .converte = "E",
     .sql = "B"},
    recadastramento("RecadastramentoTresmarco", 9, "B"),
    recadastramento("RecadastramentoCaldoria", 13, "B"),
    recadastramento("RecadastramentoMirantel", 9, "D", {{"B", "300"}}),
    recadastramento("RecadastramentoSolvenda", 6, "D"),
    recadastramento("RecadastramentoRavinela", 9, "H"),
    recadastramento("RecadastramentoNortelha", 9, "B"),
    recadastramento("RecadastramentoVarjolim", 9, "B"),
    [] {
        // The property is found by its registration (A); a registration is compared whole.
        Rotina r = recadastramento("RecadastramentoTavoreli", 9, "E");
        r.prepara = imoveisComUmaArea("000000001", "000000002", "M-1", "M-2");
        r.primeira["A"] = "M-1";
        r.segunda["A"] = "M-2";
        r.texto = "A";
        return r;
    }(),
    recadastramento("RecadastramentoLindoval", 8, "I"),
    [] {
        // The key is written 9999.9999.999; the measure (K) is applied when it is filled and J differs.
        Rotina r = recadastramento("RecadastramentoPradelo", 11, "K", {{"J", "1"}});
        r.prepara = imoveisComUmaArea("0000.0000.001", "0000.0000.002");
        r.vazioPara = false;
        return r;
    }(),
    recadastramento("RecadastramentoEsmeralim", 9, "B"),
    recadastramento("RecadastramentoCorvanha", 11, "C"),
    recadastramento("RecadastramentoMarolanda", 9, "J"),
};

std::string nomeDoCaso(const testing::TestParamInfo<Rotina>& info) { return info.param.nome; }

void PrintTo(const Rotina& rotina, std::ostream* os) { *os << rotina.nome; }

// Every row of every user table, as text, with the moments of the run masked: the database
// compared table by table.
using Retrato = std::map<std::string, std::multiset<std::string>>;

// A test database and a connection of its own to read it with: the statements that read the
// tables are prepared once for all the pictures taken of it.
class Banco {
  public:
    Banco() : leitura_(db_.settings()), consulta_(leitura_) {}
    const testsupport::TestDatabase& db() const { return db_; }
    banco::Query& consulta() { return consulta_; }

    Retrato retrato() {
        static const auto colunas = testsupport::databaseColumns(testsupport::templateDatabase());
        static const std::regex momento(
            R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d+)?)");
        static const auto nomes = [] {
            std::vector<std::string> nomes;
            for (const auto& entrada : colunas) nomes.push_back(entrada.first);
            return nomes;
        }();
        const auto comLinhas = testsupport::tablesWithRows(leitura_, nomes);
        Retrato tabelas;
        for (const auto& [tabela, colunasDaTabela] : colunas) {
            auto& linhas = tabelas[tabela];
            if (!comLinhas.count(tabela)) continue;
            for (consulta_.open("select * from " + tabela, {}); !consulta_.eof(); consulta_.next()) {
                std::string linha;
                for (const auto& [coluna, tipo] : colunasDaTabela) {
                    if (tipo.find("TIMESTAMP") != std::string::npos) continue;
                    linha += coluna + "=" +
                             (consulta_.isNull(coluna) ? "<null>" : consulta_.asString(coluna)) + "|";
                }
                linhas.insert(std::regex_replace(linha, momento, "<momento>"));
            }
            consulta_.close();
        }
        return tabelas;
    }

  private:
    testsupport::TestDatabase db_;
    banco::Conexao leitura_;
    banco::Query consulta_;
};

// Taxpayers that no routine of the table touches: a piece of SQL in a cell must leave them.
const std::vector<std::string> kSentinelas = {"000000901", "000000902"};

class EntradaRuim : public testing::TestWithParam<Rotina> {
  protected:
    const principal::Rotina& rotina() const { return *principal::encontraRotina(GetParam().nome); }
    int primeiraLinha() const { return rotina().linhas.primeira; }

    // A fresh database with the sentinels and the routine's records.
    std::unique_ptr<Banco> banco() const {
        auto novo = std::make_unique<Banco>();
        auto& q = novo->consulta();
        for (const auto& codigo : kSentinelas)
            q.execute(
                "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, ?, 'SENTINELA')",
                {codigo});
        for (const auto& sql : GetParam().prepara) q.execute(sql, {});
        return novo;
    }

    // A workbook with `linhas` from the routine's first row on.
    std::filesystem::path planilha(const std::string& nome, const std::vector<Celulas>& linhas) const {
        std::string sheetData;
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            const std::string r = std::to_string(primeiraLinha() + static_cast<int>(i));
            sheetData += "<row r=\"" + r + "\">";
            for (const auto& [coluna, texto] : linhas[i]) {
                const std::string endereco = coluna + r;
                if (texto == kErro) {
                    sheetData += "<c r=\"" + endereco + "\" t=\"e\"><v>#N/A</v></c>";
                } else if (texto == kFormula) {
                    sheetData += "<c r=\"" + endereco + "\"><f>1+1</f><v></v></c>";
                } else if (!texto.empty()) {
                    sheetData += "<c r=\"" + endereco + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                                 escapa(texto) + "</t></is></c>";
                }
            }
            sheetData += "</row>";
        }
        const auto path = dir / nome;
        rawxlsx::write(path, rawxlsx::package(rawxlsx::worksheet(sheetData)));
        return path;
    }

    static std::string escapa(const std::string& texto) {
        std::string xml;
        for (char c : texto) {
            if (c == '&') {
                xml += "&amp;";
            } else if (c == '<') {
                xml += "&lt;";
            } else if (c == '>') {
                xml += "&gt;";
            } else {
                xml += c;
            }
        }
        return xml;
    }

    // `readAhead`: the lookups' answers read ahead of the rows, as over a network.
    principal::ResumoExecucao executa(Banco& banco, const std::filesystem::path& arquivo,
                                      bool readAhead = false) {
        display = testsupport::RecordingDisplay();
        auto ajustes = banco.db().settings();
        if (readAhead) ajustes.readAhead = banco::ConnectionSettings::ReadAhead::On;
        principal::TFPrincipal form(display, {ajustes});
        form.FormCreate();
        return form.Executa(rotina(), arquivo.string());
    }

    std::string erro() const {
        const auto erros = display.errors();
        return erros.empty() ? "" : erros.back();
    }

    // The database after a run of the valid first row alone (and whatever the routine does once
    // before its rows).
    Retrato referencia(const std::vector<Celulas>& linhas) {
        const auto db = banco();
        const auto resumo = executa(*db, planilha("referencia.xlsx", linhas));
        EXPECT_TRUE(resumo.concluida) << resumo.erro;
        return db->retrato();
    }

    testsupport::TempDir dir;
    testsupport::RecordingDisplay display;
};

TEST_P(EntradaRuim, AFileThatIsNoWorkbookStopsTheRunNamingItAndChangesNothing) {
    const auto valida = planilha("valida.xlsx", {GetParam().primeira, GetParam().segunda});
    const std::string bytes = testsupport::readFile(valida);
    const auto fixture = [](const char* nome) {
        return std::filesystem::path(CONVERSOR_FIXTURES_DIR) / nome;
    };
    std::vector<std::filesystem::path> arquivos{dir / "nao-existe.xlsx", dir / "uma-pasta"};
    std::filesystem::create_directory(arquivos.back());
    const auto escreve = [&](const char* nome, const std::string& conteudo) {
        arquivos.push_back(dir / nome);
        testsupport::writeFile(arquivos.back(), conteudo);
    };
    escreve("vazio.xlsx", "");
    escreve("texto.xlsx", "Código;Nome\n1;Ana\n2;Bia\n");
    escreve("cortada.xlsx", bytes.substr(0, bytes.size() * 6 / 10));
    const std::string xls = testsupport::readFile(fixture("biff8_values.xls"));
    escreve("cortada.xls", xls.substr(0, xls.size() / 2));
    escreve("senha.xls", testsupport::readFile(fixture("biff8_filepass.xls")));

    // Nothing is removed for a workbook that cannot be read.
    const auto db = banco();
    const Retrato esperado = db->retrato();
    for (const auto& arquivo : arquivos) {
        SCOPED_TRACE(arquivo.filename().string());
        const auto resumo = executa(*db, arquivo);
        EXPECT_FALSE(resumo.concluida);  // conversor exits 1
        EXPECT_EQ(resumo.sinal, 0);
        EXPECT_NE(erro().find("Planilha \"" + arquivo.string() + "\""), std::string::npos) << erro();
        EXPECT_EQ(db->retrato(), esperado);
    }
}

struct Defeito {
    const char* nome;
    const char* Rotina::*coluna;
    std::string conteudo;
    std::string noErro;  // a piece of the message besides the row and the cell
};

TEST_P(EntradaRuim, ABadCellStopsTheRunNamingRowCellAndValueKeepingTheRowsBefore) {
    const Rotina& r = GetParam();
    const bool propria = rotina().transacao == principal::Transacao::Propria;
    const Retrato antes = banco()->retrato();
    const Retrato depoisDaPrimeira = referencia({r.primeira});
    const std::vector<Defeito> defeitos = {
        {"erro", &Rotina::le, kErro, "valor de erro #N/A"},
        {"formula", &Rotina::le, kFormula, "fórmula sem valor calculado"},
        {"nao-numero", &Rotina::converte, "abc", "abc"},
        {"vazio", r.vazioPara ? &Rotina::converte : nullptr, "", ""},
        {"longo", r.longoLista ? nullptr : &Rotina::texto, kLongo, ""},
        {"longo-65536", r.longoLista ? nullptr : &Rotina::texto, kLongo65536, "65536 caracteres"},
        {"longo-65548", r.longoLista ? nullptr : &Rotina::texto, kLongo65548, "65548 caracteres"},
        {"nota-longa", &Rotina::nota, kNotaLonga, "100000 caracteres"},
        {"win1252", r.win1252Lista ? nullptr : &Rotina::texto, kForaDoWin1252, "→"},
    };
    const std::string linha = std::to_string(primeiraLinha() + 1);
    for (const auto& defeito : defeitos) {
        // A text that cannot be sent is also a key read ahead of its row: the row still meets it.
        for (const bool readAhead : {false, true}) {
            if (!defeito.coluna || !*(r.*defeito.coluna)) continue;
            if (readAhead && defeito.conteudo.size() < kLongo65536.size()) continue;
            SCOPED_TRACE(std::string(defeito.nome) + (readAhead ? ", lendo antes" : ""));
            const std::string coluna = r.*defeito.coluna;
            Celulas segunda = r.segunda;
            segunda[coluna] = defeito.conteudo;
            const auto db = banco();
            const auto resumo =
                executa(*db, planilha(std::string(defeito.nome) + ".xlsx", {r.primeira, segunda}), readAhead);
            EXPECT_FALSE(resumo.concluida);  // conversor exits 1
            EXPECT_EQ(resumo.sinal, 0);
            const std::string mensagem = erro();
            EXPECT_NE(mensagem.find("Linha " + linha), std::string::npos) << mensagem;
            EXPECT_NE(mensagem.find(coluna + linha), std::string::npos) << mensagem;
            EXPECT_NE(mensagem.find(defeito.noErro), std::string::npos) << mensagem;
            EXPECT_LT(mensagem.size(), 1000u) << "a long cell is shown cut short";
            // A routine of one transaction leaves nothing, nor does one that checks every cell
            // before it removes data; the others keep the row before.
            EXPECT_EQ(db->retrato(), propria || r.confereAntes ? antes : depoisDaPrimeira);
        }
    }
}

// A value that a step which lists its failures refuses (a text too long for a cached insert, a
// later error of a row that lists them) is listed with its row, and the run goes on without it.
TEST_P(EntradaRuim, ARefusedTextIsListedWithItsRow) {
    const Rotina& r = GetParam();
    std::vector<std::string> listados;
    if (r.longoLista) listados.insert(listados.end(), {kLongo, kLongo65536, kLongo65548});
    if (r.win1252Lista) listados.push_back(kForaDoWin1252);
    if (listados.empty()) GTEST_SKIP() << r.nome << " stops on a refused text";
    const Retrato depoisDaPrimeira = referencia({r.primeira});
    for (const auto& texto : listados) {
        Celulas segunda = r.segunda;
        segunda[r.texto] = texto;
        const auto db = banco();
        const auto resumo = executa(*db, planilha("recusado.xlsx", {r.primeira, segunda}));
        EXPECT_TRUE(resumo.concluida) << resumo.erro;
        const auto itens = display.items();
        ASSERT_EQ(itens.size(), 1u);
        EXPECT_NE(itens[0].find("Linha " + std::to_string(primeiraLinha() + 1)), std::string::npos)
            << itens[0];
        // A routine of one transaction commits the row before with the rest; nothing of the listed row.
        EXPECT_EQ(db->retrato(), depoisDaPrimeira);
    }
}

// An empty value where the routine converts one, for a routine that takes an empty cell as a row
// to skip: the run goes on and the row writes nothing.
TEST_P(EntradaRuim, AnEmptyValueThatMeansNoRowIsSkipped) {
    const Rotina& r = GetParam();
    if (r.vazioPara || !*r.converte) GTEST_SKIP() << r.nome << " stops on an empty value";
    Celulas segunda = r.segunda;
    segunda[r.converte] = "";
    const auto db = banco();
    const auto resumo = executa(*db, planilha("vazio.xlsx", {r.primeira, segunda}));
    EXPECT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(db->retrato(), referencia({r.primeira}));
}

// A cell holding SQL is stored or compared as the text it is: no statement breaks, no record is
// deleted, and where the routine stores it, it is stored as written.
TEST_P(EntradaRuim, SqlInACellIsPlainText) {
    const Rotina& r = GetParam();
    Celulas segunda = r.segunda;
    segunda[r.sql] = kSql;
    const auto db = banco();
    executa(*db, planilha("sql.xlsx", {r.primeira, segunda}));
    // A text too long for the column it is compared with may stop the row; a statement that the
    // text had changed would fail to parse ("Token unknown").
    EXPECT_EQ(erro().find("Token unknown"), std::string::npos) << erro();
    auto& q = db->consulta();
    for (const auto& codigo : kSentinelas) {
        q.open("select NOME_CNT from GR_CONTRIBUINTES where COD_EMP_CNT = 1 and COD_CNT = ?", {codigo});
        EXPECT_FALSE(q.isEmpty()) << codigo << " was deleted";
    }
    q.close();
    if (r.sqlGuardado) {
        bool guardado = false;
        for (const auto& [tabela, linhas] : db->retrato())
            for (const auto& linha : linhas) guardado = guardado || linha.find(kSql) != std::string::npos;
        EXPECT_TRUE(guardado) << "the text was not stored as written";
    }
}

INSTANTIATE_TEST_SUITE_P(Rotinas, EntradaRuim, testing::ValuesIn(kRotinas), nomeDoCaso);

// Every routine that reads a workbook has its row in the table.
TEST(EntradaRuimCobertura, EveryRoutineThatReadsAWorkbookIsInTheTable) {
    std::set<std::string> naTabela;
    for (const auto& r : kRotinas) naTabela.insert(r.nome);
    for (const auto& rotina : principal::catalogo()) {
        // Routines named Teste... are declared by other tests of this program.
        if (rotina.lePlanilha() && rotina.disponivel() &&
            !std::string_view(rotina.nome).starts_with("Teste")) {
            EXPECT_TRUE(naTabela.count(std::string(rotina.nome))) << rotina.nome << " has no row in kRotinas";
        }
    }
}

}  // namespace
