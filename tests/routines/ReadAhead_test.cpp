// Reading ahead changes nothing but the number of requests: every routine that reads ahead, run on
// the same workbook and database with its lookups read ahead and row by row, leaves the same
// database, the same report and the same messages. The cases: a key repeated in the window (the
// second row sees what the first wrote), a key written by an earlier row, a statement the database
// refuses in the middle of a window, and a stop in the middle of a window followed by its resume.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "banco/ReadAhead.h"
#include "banco/SqlText.h"
#include "platform/Interrupt.h"
#include "principal/TFPrincipal.h"
#include "routines/ChaveDoImovel.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

using Celulas = std::vector<std::pair<std::string, std::string>>;

// One run of a routine on a database of its own, reading ahead or not.
struct Lado {
    explicit Lado(bool readAhead) {
        auto configuracao = db.settings();
        configuracao.readAhead =
            readAhead ? banco::ConnectionSettings::ReadAhead::On : banco::ConnectionSettings::ReadAhead::Off;
        form = std::make_unique<principal::TFPrincipal>(display, principal::ConfiguracaoForm{configuracao});
        form->FormCreate();
        // The lookups the walk declared, seen while it runs.
        display.aoRepintar = [this](const principal::Label&) {
            if (lookups.empty()) lookups = form->Conexao.readAhead().lookups();
        };
    }
    principal::ResumoExecucao executa(const std::string& rotina, const std::string& planilha,
                                      principal::OpcoesExecucao opcoes = {}) {
        return form->Executa(*principal::encontraRotina(rotina), planilha, opcoes);
    }
    std::vector<std::string> linhas(const std::string& select) { return helper.column(select); }

    testsupport::TestDatabase db;
    testsupport::TestConnection helper{db.path()};
    testsupport::RecordingDisplay display;
    std::unique_ptr<principal::TFPrincipal> form;
    std::vector<std::string> lookups;
};

// Every lookup the run read ahead compares each of its markers with a column ("COLUMN = ?"), so
// that a write drops only the answers of the keys it writes; what each of the routine's writes
// changes of it is read from the two texts.
void lookupsCompareColumns(Lado& lado) {
    EXPECT_FALSE(lado.lookups.empty());
    for (const auto& lookup : lado.lookups)
        for (const auto& column : banco::keyColumns(lookup)) EXPECT_FALSE(column.empty()) << lookup;
}

// What a report says of each row, field by field.
std::vector<std::string> relatorio(const principal::RelatorioExecucao& relatorio) {
    std::vector<std::string> linhas;
    for (const auto& r : relatorio.registros)
        linhas.push_back(fmt::format("{}-{} {} [{}] {} \"{}\" {}/{}", r.numero, r.ate, r.chave,
                                     principal::textoDasCelulas(r), principal::nomeSituacao(r.situacao),
                                     r.mensagem, r.instrucoes, r.linhasAlteradas));
    return linhas;
}

void semeia(Lado& lado, const std::vector<std::pair<std::string, std::vector<banco::Param>>>& instrucoes) {
    for (const auto& [sql, valores] : instrucoes) lado.helper.execute(sql, valores);
}

// ---------------------------------------------------------------------------------------------
// The re-registration members

using testsupport::Chave;

struct Membro {
    const char* rotina;
    Chave chave;
    int largura;
    const char* medida;
    Celulas fixas;  // cells every data row also needs
};

std::ostream& operator<<(std::ostream& os, const Membro& m) { return os << m.rotina; }

const std::vector<Membro> kMembros = {
    {"RecadastramentoTresmarco", Chave::Largura, 9, "B", {}},
    {"RecadastramentoCaldoria", Chave::Largura, 13, "B", {}},
    {"RecadastramentoMirantel", Chave::Largura, 9, "D", {{"B", "300"}}},
    {"RecadastramentoSolvenda", Chave::Largura, 6, "D", {}},
    {"RecadastramentoRavinela", Chave::Largura, 9, "H", {}},
    {"RecadastramentoNortelha", Chave::Largura, 9, "B", {}},
    {"RecadastramentoVarjolim", Chave::Largura, 9, "B", {}},
    {"RecadastramentoTavoreli", Chave::Matricula, 0, "E", {}},
    {"RecadastramentoLindoval", Chave::Largura, 8, "I", {}},
    {"RecadastramentoPradelo", Chave::Pontuada, 11, "K", {{"J", "0"}}},
    {"RecadastramentoEsmeralim", Chave::Largura, 9, "B", {}},
    {"RecadastramentoCorvanha", Chave::Largura, 11, "C", {}},
    {"RecadastramentoMarolanda", Chave::Largura, 9, "J", {}},
};

class ReadAheadRecadastramento : public ::testing::TestWithParam<Membro> {
  protected:
    std::string chave(int n) const {
        return testsupport::chaveDoImovel(GetParam().chave, GetParam().largura, n);
    }
    std::string codigo(int n) const { return testsupport::codigoDoImovel(GetParam().chave, n); }

    // Property 1 has one built area, 2 none, 3 two, 4 one; each has a land area too.
    void semeiaImoveis(Lado& lado) {
        std::vector<std::pair<std::string, std::vector<banco::Param>>> instrucoes;
        const auto imovel = [&](int n, const char* total) {
            instrucoes.push_back(
                {"insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, MATRIC_IPT, TOTAREAS_EDIF_IPT) "
                 "values (1, ?, ?, ?)",
                 {chave(n), "M" + std::to_string(n), funcoes::Amount::parse(total)}});
        };
        const auto area = [&](std::int64_t codigo, int n, const char* tipo, const char* medida) {
            instrucoes.push_back(
                {"insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, "
                 "COD_ZNA_ARE, MEDIDA_ARE, AUTAREAE_ARE) values (?, 1, ?, ?, '00001', ?, ?)",
                 {codigo, std::string(tipo), chave(n), funcoes::Amount::parse(medida),
                  funcoes::Amount::parse(medida)}});
        };
        imovel(1, "200");
        area(1001, 1, "E", "80");
        imovel(2, "100");
        imovel(3, "300");
        area(1031, 3, "E", "50");
        area(1032, 3, "E", "120");
        imovel(4, "50");
        area(1041, 4, "E", "40");
        for (int n = 1; n <= 4; ++n) area(2000 + n, n, "T", "500");
        semeia(lado, instrucoes);
    }

    // Rows 2 to 9: property 1 twice (the second sees the first's correction), property 2 twice (the
    // second finds the area the first created), two areas, an empty row, a property that does not
    // exist, and property 4.
    std::string planilha(const testsupport::TempDir& dir) const {
        Celulas celulas;
        const auto linha = [&](int r, const std::string& a, const std::string& medida) {
            celulas.push_back({fmt::format("A{}", r), a});
            celulas.push_back({fmt::format("{}{}", GetParam().medida, r), medida});
            for (const auto& [coluna, texto] : GetParam().fixas)
                celulas.push_back({coluna + std::to_string(r), texto});
        };
        linha(2, codigo(1), "95");
        linha(3, codigo(2), "50");
        linha(4, codigo(1), "99");
        linha(5, codigo(3), "70");
        linha(6, codigo(2), "60");
        linha(8, codigo(9), "10");
        linha(9, codigo(4), "45");
        const auto caminho = dir / "recadastramento.xlsx";
        testsupport::writeWorkbook(caminho, celulas);
        return caminho.string();
    }

    // The tables the members write, row by row; the keys drawn from generators only when asked
    // (the keys a stopped all-or-nothing run drew are not given back).
    static std::vector<std::string> banco(Lado& lado, bool comChavesGeradas) {
        std::vector<std::string> linhas;
        const auto junta = [&](const char* tabela, std::vector<std::string> rows) {
            std::sort(rows.begin(), rows.end());
            for (auto& row : rows) linhas.push_back(std::string(tabela) + ": " + row);
        };
        junta("IPTU", lado.linhas("select COD_IPT || '|' || coalesce(TOTAREAS_EDIF_IPT, 'null') || '|' || "
                                  "coalesce(LOGIN_ALT_IPT, '') V from IP_CAD_IPTU"));
        junta("AREAS",
              lado.linhas(std::string("select ") + (comChavesGeradas ? "COD_ARE || '|' || " : "") +
                          "TP_ARE || '|' || COD_IPT_ARE || '|' || coalesce(COD_ZNA_ARE, '') || '|' || "
                          "coalesce(DESCRI_ARE, '') || '|' || coalesce(MEDIDA_ARE, 'null') || '|' || "
                          "coalesce(AUTAREAE_ARE, 'null') || '|' || coalesce(ARETER_ARE, 'null') || '|' || "
                          "coalesce(LOGIN_INC_ARE, '') || '|' || coalesce(LOGIN_ALT_ARE, '') || '|' || "
                          "coalesce(DTA_CONSTRU_ARE, '') V from IP_CAD_AREAS"));
        junta("REL",
              lado.linhas(std::string("select ") +
                          (comChavesGeradas ? "COD_REL || '|' || COD_ARE_REL || '|' || " : "") +
                          "coalesce(COD_IPT_REL, '') || '|' || COD_CRT_REL || '|' || COD_DCR_REL || '|' || "
                          "QTD_REL || '|' || coalesce(LOGIN_INC_REL, '') V from IP_REL_AREAS"));
        junta("HIST",
              lado.linhas(std::string("select ") + (comChavesGeradas ? "COD_IHA || '|' || " : "") +
                          "COD_IPT_IHA || '|' || CAMPO_IHA || '|' || VALOR_ANT_IHA || '|' || VALOR_AUT_IHA "
                          "|| '|' || LOGIN_ALT_IHA V from IP_HIS_ALTERACOES"));
        return linhas;
    }

    void comparaLados(Lado& porLinha, Lado& readingAhead, const principal::ResumoExecucao& a,
                      const principal::ResumoExecucao& b, bool comChavesGeradas) {
        EXPECT_EQ(banco(porLinha, comChavesGeradas), banco(readingAhead, comChavesGeradas));
        EXPECT_EQ(relatorio(porLinha.form->UltimoRelatorio()),
                  relatorio(readingAhead.form->UltimoRelatorio()));
        EXPECT_EQ(porLinha.display.messages(), readingAhead.display.messages());
        EXPECT_EQ(porLinha.display.errors(), readingAhead.display.errors());
        EXPECT_EQ(a.concluida, b.concluida);
        EXPECT_EQ(a.ultimaConfirmada, b.ultimaConfirmada);
        EXPECT_EQ(a.retomada.continuaDe, b.retomada.continuaDe);
        EXPECT_EQ(a.instrucoes, b.instrucoes);
        // The run that read ahead did read ahead.
        EXPECT_GT(readingAhead.form->Conexao.readAhead().served(), 0u);
        EXPECT_EQ(porLinha.form->Conexao.readAhead().served(), 0u);
        lookupsCompareColumns(readingAhead);
    }

    testsupport::TempDir dir;
};

TEST_P(ReadAheadRecadastramento, RepeatedKeysAndKeysWrittenByEarlierRowsLeaveTheSameDatabaseAndReport) {
    Lado porLinha(false), readingAhead(true);
    semeiaImoveis(porLinha);
    semeiaImoveis(readingAhead);
    const std::string caminho = planilha(dir);
    const auto a = porLinha.executa(GetParam().rotina, caminho);
    const auto b = readingAhead.executa(GetParam().rotina, caminho);
    ASSERT_TRUE(a.concluida) << a.erro;
    comparaLados(porLinha, readingAhead, a, b, /*comChavesGeradas=*/true);
}

TEST_P(ReadAheadRecadastramento, AStatementRefusedInTheMiddleOfAWindowStopsTheRunAtTheSameRow) {
    Lado porLinha(false), readingAhead(true);
    for (Lado* lado : {&porLinha, &readingAhead}) {
        semeiaImoveis(*lado);
        // The second correction of property 1 gives it a total the database refuses.
        lado->helper.execute(
            "alter table IP_CAD_IPTU add constraint CK_TOTAL check (TOTAREAS_EDIF_IPT <> 219)");
    }
    const std::string caminho = planilha(dir);
    const auto a = porLinha.executa(GetParam().rotina, caminho);
    const auto b = readingAhead.executa(GetParam().rotina, caminho);
    ASSERT_FALSE(a.concluida);
    ASSERT_EQ(porLinha.display.errors().size(), 1u);
    EXPECT_NE(porLinha.display.errors()[0].find(": Linha 4: "), std::string::npos)
        << porLinha.display.errors()[0];
    comparaLados(porLinha, readingAhead, a, b, /*comChavesGeradas=*/true);
}

// A measure too large for its column: the write that waited in the batch is refused after the row
// converted the cell's text, and the error names the cell, read ahead or not.
TEST_P(ReadAheadRecadastramento, AMeasureTooLargeIsToldWithItsCell) {
    Lado porLinha(false), readingAhead(true);
    for (Lado* lado : {&porLinha, &readingAhead}) semeiaImoveis(*lado);
    Celulas celulas{{"A2", codigo(1)},
                    {std::string(GetParam().medida) + "2", "95"},
                    {"A3", codigo(4)},
                    {std::string(GetParam().medida) + "3", "9999999999999"}};
    for (const auto& [coluna, texto] : GetParam().fixas)
        for (const int r : {2, 3}) celulas.push_back({coluna + std::to_string(r), texto});
    const auto caminho = dir / "grande.xlsx";
    testsupport::writeWorkbook(caminho, celulas);
    const auto a = porLinha.executa(GetParam().rotina, caminho.string());
    const auto b = readingAhead.executa(GetParam().rotina, caminho.string());
    ASSERT_FALSE(a.concluida);
    ASSERT_EQ(porLinha.display.errors().size(), 1u);
    const std::string celula = fmt::format(": Linha 3, célula {}3 (\"9999999999999\")", GetParam().medida);
    // The additive members write the difference to the area's measure, a value no cell holds: the
    // row is told without a cell rather than with another one.
    const std::string_view rotina = GetParam().rotina;
    const bool aditivo = rotina == "RecadastramentoEsmeralim" || rotina == "RecadastramentoCorvanha" ||
                         rotina == "RecadastramentoMarolanda";
    const std::string erro = porLinha.display.errors()[0];
    if (aditivo) {
        EXPECT_NE(erro.find(": Linha 3: "), std::string::npos) << erro;
    } else {
        EXPECT_NE(erro.find(celula), std::string::npos) << erro;
    }
    EXPECT_EQ(porLinha.display.errors(), readingAhead.display.errors());
    EXPECT_EQ(banco(porLinha, true), banco(readingAhead, true));
    EXPECT_EQ(a.concluida, b.concluida);
}

TEST_P(ReadAheadRecadastramento, AStopInTheMiddleOfAWindowResumesToTheSameDatabase) {
    Lado inteira(false), parada(true);
    semeiaImoveis(inteira);
    semeiaImoveis(parada);
    const std::string caminho = planilha(dir);
    ASSERT_TRUE(inteira.executa(GetParam().rotina, caminho).concluida);

    struct Limpa {
        ~Limpa() { platform::clearInterrupt(); }
    } limpa;
    parada.display.aoRepintar = [](const principal::Label& label) {
        if (label.name() == "Label1" && label.Caption() == "5") platform::requestInterrupt(SIGTERM);
    };
    const auto resumo = parada.executa(GetParam().rotina, caminho);
    platform::clearInterrupt();
    parada.display.aoRepintar = nullptr;
    ASSERT_FALSE(resumo.concluida);
    ASSERT_EQ(resumo.sinal, SIGTERM);
    const bool tudoOuNada = !resumo.retomada.motivo.empty();
    if (tudoOuNada) {
        // An all-or-nothing member wrote nothing and is run again from its start (the keys its
        // generators gave the stopped run are not given back).
        EXPECT_EQ(resumo.retomada.continuaDe, 2);
        ASSERT_TRUE(parada.executa(GetParam().rotina, caminho).concluida);
    } else {
        EXPECT_EQ(resumo.retomada.ultimaGravada, 5);
        principal::OpcoesExecucao resto;
        resto.deLinha = resumo.retomada.continuaDe;
        ASSERT_TRUE(parada.executa(GetParam().rotina, caminho, resto).concluida);
    }
    EXPECT_EQ(banco(inteira, !tudoOuNada), banco(parada, !tudoOuNada));
}

INSTANTIATE_TEST_SUITE_P(Membros, ReadAheadRecadastramento, ::testing::ValuesIn(kMembros),
                         [](const auto& info) { return std::string(info.param.rotina); });

// ---------------------------------------------------------------------------------------------
// The merge

TEST(ReadAheadUnificacao, ATaxpayerKeptByOneRowAndRemovedByALaterOneIsSeenSo) {
    Lado porLinha(false), readingAhead(true);
    for (Lado* lado : {&porLinha, &readingAhead}) {
        for (const char* codigo : {"000000001", "000000002", "000000003", "000000004", "000000005"})
            lado->helper.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                                 {std::string(codigo)});
        lado->helper.execute(
            "insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, 'I2', '000000002')");
    }
    // 2 into 1; then 1 into 3 (1 is removed); then 4 into 1, which no longer exists: listed; then
    // 5 into 3, and 2 into 3 again (nothing left of 2).
    testsupport::TempDir dir;
    const auto caminho = dir / "pares.xlsx";
    testsupport::writeWorkbook(caminho, {{"A1", "2"},
                                         {"B1", "1"},
                                         {"A2", "1"},
                                         {"B2", "3"},
                                         {"A3", "4"},
                                         {"B3", "1"},
                                         {"A4", "5"},
                                         {"B4", "3"},
                                         {"A5", "2"},
                                         {"B5", "3"}});
    const auto a = porLinha.executa("UnificaCadastroDuplicados", caminho.string());
    const auto b = readingAhead.executa("UnificaCadastroDuplicados", caminho.string());
    ASSERT_TRUE(a.concluida) << a.erro;
    const auto banco = [](Lado& lado) {
        auto linhas = lado.linhas("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT");
        for (const auto& linha : lado.linhas("select COD_IPT || '=' || COD_CNT_IPT V from IP_CAD_IPTU"))
            linhas.push_back(linha);
        return linhas;
    };
    EXPECT_EQ(banco(porLinha), (std::vector<std::string>{"000000003", "000000004", "I2=000000003"}));
    EXPECT_EQ(banco(porLinha), banco(readingAhead));
    EXPECT_EQ(relatorio(porLinha.form->UltimoRelatorio()), relatorio(readingAhead.form->UltimoRelatorio()));
    EXPECT_EQ(porLinha.display.items(), readingAhead.display.items());
    EXPECT_EQ(porLinha.display.messages(), readingAhead.display.messages());
    EXPECT_EQ(a.instrucoes, b.instrucoes);
    EXPECT_GT(readingAhead.form->Conexao.readAhead().served(), 0u);
}

// ---------------------------------------------------------------------------------------------
// The reference-table routines that look something up in each row, and the judicial processes

struct Rotina {
    const char* nome;
    std::vector<std::pair<std::string, std::vector<banco::Param>>> semente;
    Celulas celulas;
    std::vector<std::string> tabelas;  // selects of one column V: what the routine writes
};

std::ostream& operator<<(std::ostream& os, const Rotina& r) { return os << r.nome; }

using P = std::vector<banco::Param>;

const std::vector<Rotina> kRotinas = {
    // The same plate twice; a plate of no asset.
    {"ORBEL",
     {{"insert into PT_CADPAT (EMPRESA_PAT, CODIGO_PAT, CHAPA_PAT, CODIGO_CPL_PAT, CODIGO_SET_PAT) values "
       "(1, 1, '000010', 'c1', 's1')",
       {}},
      {"insert into PT_CADPAT (EMPRESA_PAT, CODIGO_PAT, CHAPA_PAT, CODIGO_CPL_PAT, CODIGO_SET_PAT) values "
       "(2, 7, '000020', 'c7', 's7')",
       {}}},
     {{"B2", "10"},
      {"E2", "5"},
      {"B3", "20"},
      {"E3", "7,5"},
      {"B4", "10"},
      {"E4", "9"},
      {"B5", "99"},
      {"E5", "1"}},
     {"select CODIGO_MOV || '|' || EMPRESA_MOV || '|' || CODIGO_PAT_MOV || '|' || CODIGO_CPL_MOV || '|' || "
      "VALOR_MOV V from PT_MOVBEM order by CODIGO_MOV"}},
    // The same client twice; registrations written with separators; a registration of no client.
    {"Email",
     {{"insert into CLIENTES (CODCLI, CADASTRO) values (1, '123')", {}},
      {"insert into CLIENTES (CODCLI, CADASTRO) values (2, '456')", {}}},
     {{"B2", "123"},
      {"C2", "Ana"},
      {"D2", "ana@x"},
      {"B3", "4-5-6"},
      {"C3", "Bia"},
      {"D3", "bia@x"},
      {"B4", "123"},
      {"C4", "Ana 2"},
      {"B5", "999"},
      {"C5", "Ninguém"}},
     {"select NLANCA || '|' || CODCLI || '|' || NOME || '|' || EMAIL V from CADCONTATOS order by NLANCA"}},
    // The same property twice; its land area is looked up again after the first marks it.
    {"RecadastramentoFontezul",
     {{"insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT) values (1, '000000001')", {}},
      {"insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT) values (1, '000000002')", {}},
      {"insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE) values (11, 1, 'T', "
       "'000000001')",
       {}},
      {"insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE) values (12, 1, 'T', "
       "'000000002')",
       {}}},
     {{"A2", "1"}, {"E2", "3"}, {"A3", "2"}, {"E3", "4"}, {"A4", "1"}, {"E4", "5"}},
     {"select COD_REL || '|' || COD_ARE_REL || '|' || COD_CRT_REL || '|' || QTD_REL V from IP_REL_AREAS "
      "order by "
      "COD_REL",
      "select COD_IPT || '|' || coalesce(COD_STR_IPT, '') V from IP_CAD_IPTU order by COD_IPT"}},
    // A CNJ number twice (the second sees the first's update); a process found by name and year,
    // whose update by code gives it the CNJ number a later row looks up, and that the next row finds
    // again with its year spelled otherwise; an extinct process, whose installments return from
    // execution; a name of no process.
    {"Bravela",
     {{"insert into FI_DVAT_SITUACAO (COD_EMP_FDS, COD_FDS, DESCR_FDS, ACAO_FDS) values (1, 1, 'EM "
       "ANDAMENTO', '')",
       {}},
      {"insert into FI_DVAT_SITUACAO (COD_EMP_FDS, COD_FDS, DESCR_FDS, ACAO_FDS) values (1, 3, 'EXTINTO', "
       "'EXTINTO')",
       {}},
      {"insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000001', 'ANA')", {}},
      {"insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000002', 'BIA')", {}},
      {"insert into FI_DVAT_PROCESSO (COD_EMP_FDT, COD_PRO_FDT, ANO_PRO_FDT, COD_CNT_FDT, NPROCESSOCNJ_FDT, "
       "NRO_PRO_FORUM_FDT, ANO_PRO_FORUM_FDT, COD_SITU_FDT) values (1, 10, 2020, '000000001', 'CNJ-A', 'F1', "
       "2019, 1)",
       {}},
      {"insert into FI_DVAT_PROCESSO (COD_EMP_FDT, COD_PRO_FDT, ANO_PRO_FDT, COD_CNT_FDT) values (1, 11, "
       "2020, "
       "'000000002')",
       {}},
      {"insert into FI_DVAT_CERTIDAO (COD_EMP_FDC, COD_FDC, ANO_FDC, SEQ_FDC) values (1, 5, 2017, 1)", {}},
      {"insert into FI_DVAT_REL_CERT_PROC (COD_EMP_DCP, COD_CERT_DCP, ANO_CERT_DCP, SEQ_CERT_DCP, "
       "COD_PRO_DCP, "
       "ANO_PRO_DCP) values (1, 5, 2017, 1, 10, 2020)",
       {}},
      {"insert into FI_DVAT_PARCELAS_CERT (COD_EMP_FPC, COD_CERT_FPC, ANO_CERT_FPC, SEQ_CERT_FPC, "
       "COD_DIV_FPC, "
       "PARCELA_FPC, TP_PAR_FPC) values (1, 5, 2017, 1, 100, 1, 0)",
       {}},
      {"insert into FI_PARCELA (COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR, SITUACAO_PAR, EXECUTADA_PAR) "
       "values "
       "(1, 100, 1, 0, 3, 'S')",
       {}}},
     {// The process found by name and year, its year spelled otherwise in the next row: that row
      // sees what the first wrote.
      {"A2", "CNJ-B"}, {"D2", "BIA"},  {"K2", "2020"},  {"H2", "1"},     {"D3", "BIA"},  {"K3", "02020"},
      {"H3", "3"},     {"G3", "g3"},   {"A4", "CNJ-A"}, {"H4", "3"},     {"K4", "2022"}, {"G4", "g4"},
      {"A5", "CNJ-A"}, {"H5", "1"},    {"K5", "2023"},  {"A6", "CNJ-B"}, {"H6", "3"},    {"K6", "2024"},
      {"D7", "ZED"},   {"K7", "2020"}, {"H7", "1"}},
     {"select COD_PRO_FDT || '|' || ANO_PRO_FDT || '|' || coalesce(NPROCESSOCNJ_FDT, '-') || '|' || "
      "coalesce(NRO_PRO_FORUM_FDT, '-') || '|' || coalesce(ANO_PRO_FORUM_FDT, 0) || '|' || "
      "coalesce(COD_SITU_FDT, 0) || '|' || coalesce(OBS_PROC_FDT, '-') V from FI_DVAT_PROCESSO order by 1",
      "select COD_FHA || '|' || COD_PRO_FHA || '|' || ANO_PRO_FHA || '|' || CAMPO_FHA || '|' || "
      "coalesce(VALOR_ANT_FHA, '-') || '|' || coalesce(VALOR_AUT_FHA, '-') V from "
      "FI_DVAT_PROCESSO_ALTERACOES order "
      "by COD_FHA",
      "select PARCELA_PAR || '|' || SITUACAO_PAR || '|' || EXECUTADA_PAR || '|' || coalesce(LOGIN_ALT_PAR, "
      "'') V "
      "from FI_PARCELA"}},
};

class ReadAheadReferencias : public ::testing::TestWithParam<Rotina> {};

TEST_P(ReadAheadReferencias, LeavesTheSameDatabaseReportAndMessagesAsRowByRow) {
    const Rotina& rotina = GetParam();
    Lado porLinha(false), readingAhead(true);
    semeia(porLinha, rotina.semente);
    semeia(readingAhead, rotina.semente);
    testsupport::TempDir dir;
    const auto caminho = dir / "planilha.xlsx";
    testsupport::writeWorkbook(caminho, rotina.celulas);
    const auto a = porLinha.executa(rotina.nome, caminho.string());
    const auto b = readingAhead.executa(rotina.nome, caminho.string());
    ASSERT_TRUE(a.concluida) << a.erro;
    for (const auto& tabela : rotina.tabelas) {
        EXPECT_FALSE(porLinha.linhas(tabela).empty()) << tabela;
        EXPECT_EQ(porLinha.linhas(tabela), readingAhead.linhas(tabela)) << tabela;
    }
    EXPECT_EQ(relatorio(porLinha.form->UltimoRelatorio()), relatorio(readingAhead.form->UltimoRelatorio()));
    EXPECT_EQ(porLinha.display.items(), readingAhead.display.items());
    EXPECT_EQ(porLinha.display.messages(), readingAhead.display.messages());
    EXPECT_EQ(a.instrucoes, b.instrucoes);
    EXPECT_GT(readingAhead.form->Conexao.readAhead().served(), 0u);
    lookupsCompareColumns(readingAhead);
}

INSTANTIATE_TEST_SUITE_P(Rotinas, ReadAheadReferencias, ::testing::ValuesIn(kRotinas),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
