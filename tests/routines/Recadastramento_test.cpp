// The property re-registration routines. What the thirteen routines share runs as one table-driven
// suite, one row per routine with its workbook layout and the effects it must have; the differences
// that define single routines follow as focused tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "principal/Relatorio.h"
#include "principal/TextoDaExecucao.h"
#include "routines/ChaveDoImovel.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using Celulas = std::vector<std::pair<std::string, std::string>>;

using testsupport::Chave;
enum class Casos { Completo, SoCorrige, Aditivo };

// One routine as the shared suite sees it.
struct Caso {
    const char* rotina;
    int ultimaLinha;     // the last row read
    const char* medida;  // the column the measure is written in
    Chave chave = Chave::Largura;
    int largura = 9;
    bool transacao = false;  // all or nothing
    bool verificaImovel = false;
    bool leCedo = false;     // the measure is read before the count, whatever the number of areas
    bool pontoFixo = false;  // the area receives the fixed-point value, not the number as written
    Casos casos = Casos::Completo;
    const char* zona = "";
    const char* construcao = "";  // dates as the database writes them in text: YYYY-MM-DD
    const char* inclusao = "";
    const char* caracteristicas = "";  // characteristic/descriptor/quantity, in order
    const char* marcaArea = "RECADASTRA";
    const char* marcaImovel = "RECADASTRA";
    const char* marcaInclusao = "RECADASTRA";
    const char* usuario = "RECADASTRA";
    const char* campo = "ÁREA AUTORIZADA";
    const char* descricao = "AREA MEDIDA PELO RECADASTRAMENTO";
    Celulas fixas = {};  // cells every data row also needs (Mirantel's land area)
};

std::ostream& operator<<(std::ostream& os, const Caso& caso) { return os << caso.rotina; }

const std::vector<Caso> kCasos = {
    {.rotina = "RecadastramentoTresmarco",
     .ultimaLinha = 9999,
     .medida = "B",
     .zona = "00001",
     .construcao = "2014-12-13",
     .inclusao = "2014-12-23",
     .caracteristicas = "0042/0002/0 0043/0001/0 0044/0001/0 0045/0001/0 0046/0003/0 0047/0003/0 "
                        "0048/0004/0 0049/0002/0 0050/0004/0 0051/0003/0 0052/0003/0 0053/0001/0 "
                        "0999/0001/1"},
    {.rotina = "RecadastramentoCaldoria",
     .ultimaLinha = 9999,
     .medida = "B",
     .largura = 13,
     .zona = "00003",
     .construcao = "2015-01-05",
     .inclusao = "2015-01-05",
     .caracteristicas = "0024/0001/0 0028/0001/0 0029/0001/0 0030/0004/0 0031/0001/0 0032/0002/0 "
                        "0033/0003/0 0034/0003/0 0035/0002/0 0039/0001/0"},
    {.rotina = "RecadastramentoMirantel",
     .ultimaLinha = 999,
     .medida = "D",
     .leCedo = true,
     .pontoFixo = true,
     .zona = "00002",
     .construcao = "2017-08-22",
     .inclusao = "2017-08-22",
     .caracteristicas = "0001/0001/0 0002/0002/0 0003/0002/0 0004/0003/0 0005/0004/0 0006/0006/0 "
                        "0007/0004/0 0008/0004/0 0009/0003/0 0010/0003/0 0011/0002/0 0012/0002/0 "
                        "0013/0003/0 0014/0003/0 0015/0003/0 0016/0003/0 0017/0002/0",
     .fixas = {{"B", "300"}}},
    {.rotina = "RecadastramentoSolvenda",
     .ultimaLinha = 2599,
     .medida = "D",
     .largura = 6,
     .transacao = true,
     .verificaImovel = true,
     .leCedo = true,
     .pontoFixo = true,
     .zona = "00030",
     .construcao = "2017-12-19",
     .inclusao = "2017-12-19",
     .caracteristicas = "0001/0002/0 0005/0002/0 0006/0002/0 0007/0004/0 0008/0005/0 0009/0004/0 "
                        "0010/0004/0 0011/0006/0 0012/0007/0 0013/0006/0 0014/0001/0 0015/0001/0 "
                        "0016/0001/0 0017/0003/0 0018/0007/0",
     .marcaArea = "1ECADASTRA",
     .marcaImovel = "1ECADASTRA"},
    {.rotina = "RecadastramentoRavinela",
     .ultimaLinha = 3899,
     .medida = "H",
     .transacao = true,
     .verificaImovel = true,
     .leCedo = true,
     .pontoFixo = true,
     .zona = "00001",
     .construcao = "2017-12-19",
     .inclusao = "2017-12-19",
     .caracteristicas = "0021/0002/0 0022/0010/0 0023/0017/0 0024/0021/0 0025/0001/0 0026/0002/0 "
                        "0031/0000/0",
     .marcaArea = "1ECADASTRA",
     .marcaImovel = "1ECADASTRA"},
    {.rotina = "RecadastramentoNortelha", .ultimaLinha = 9999, .medida = "B", .casos = Casos::SoCorrige},
    {.rotina = "RecadastramentoVarjolim", .ultimaLinha = 9999, .medida = "B", .casos = Casos::SoCorrige},
    {.rotina = "RecadastramentoTavoreli",
     .ultimaLinha = 3899,
     .medida = "E",
     .chave = Chave::Matricula,
     .transacao = true,
     .verificaImovel = true,
     .leCedo = true,
     .pontoFixo = true,
     .zona = "00003",
     .construcao = "2017-12-19",
     .inclusao = "2017-12-19",
     .caracteristicas = "0015/0001/0 0016/0002/0 0017/0002/0 0018/0002/0 0019/0003/0 0002/0006/0 "
                        "0020/0003/0 0021/0004/0 0022/0004/0 0023/0004/0 0024/0003/0 0025/0003/0 "
                        "0026/0002/0 0027/0003/0 0028/0001/0",
     .marcaArea = "1ECADASTRA",
     .marcaImovel = "1ECADASTRA"},
    {.rotina = "RecadastramentoLindoval",
     .ultimaLinha = 9999,
     .medida = "I",
     .largura = 8,
     .zona = "00002",
     .construcao = "2015-01-23",
     .inclusao = "2015-01-23",
     .caracteristicas = "0256/0001/0 0260/0002/0 0265/0003/0 0270/0002/0 0275/0002/0 0280/0002/0 "
                        "0285/0003/0 0290/0001/0 0305/0001/0 0311/0004/0 0315/0002/0"},
    {.rotina = "RecadastramentoPradelo",
     .ultimaLinha = 2599,
     .medida = "K",
     .chave = Chave::Pontuada,
     .largura = 11,
     .verificaImovel = true,
     .zona = "00004",
     .construcao = "2016-03-01",
     .inclusao = "2016-03-01",
     .caracteristicas = "0013/0004/0 0007/0002/0 0008/0001/0"},
    {.rotina = "RecadastramentoEsmeralim",
     .ultimaLinha = 9999,
     .medida = "B",
     .casos = Casos::Aditivo,
     .zona = "00001",
     .construcao = "2015-01-23",
     .inclusao = "2015-01-23"},
    {.rotina = "RecadastramentoCorvanha",
     .ultimaLinha = 783,
     .medida = "C",
     .largura = 11,
     .casos = Casos::Aditivo,
     .zona = "00001",
     .construcao = "2018-05-09",
     .inclusao = "2018-05-09",
     .caracteristicas = "0004/0001/0 0005/0030/0"},
    {.rotina = "RecadastramentoMarolanda",
     .ultimaLinha = 1642,
     .medida = "J",
     .casos = Casos::Aditivo,
     .zona = "00001",
     .construcao = "2018-11-06",
     .inclusao = "2018-11-06",
     .caracteristicas = "0001/0001/0",
     .marcaArea = "MURKO",
     .marcaImovel = "RECADASTRA",
     .marcaInclusao = "MURKO",
     .usuario = "MURKO",
     .campo = "ÁREA MEDIDA PELA MURKO",
     .descricao = "AREA MEDIDA PELO RECADASTRAMENTO MURKO"},
};

std::string juntos(const std::vector<std::string>& partes, const char* separador = " ") {
    std::string texto;
    for (const auto& parte : partes) texto += (texto.empty() ? "" : separador) + parte;
    return texto;
}

banco::Timestamp agora() {
    const std::time_t t = std::time(nullptr);
    const std::tm local = *std::localtime(&t);
    return {
        {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour, local.tm_min, local.tm_sec};
}

class Recadastramento : public testsupport::FormFixture {
  protected:
    // A property of company 1 with its registration; total "null" stores a null total.
    void imovel(const std::string& codigo, const std::string& total, const std::string& matricula = {}) {
        sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, MATRIC_IPT, TOTAREAS_EDIF_IPT) values (1, ?, ?, "
            "?)",
            {codigo, matricula.empty() ? banco::Param(banco::Null{}) : banco::Param(matricula),
             total == "null" ? banco::Param(banco::Null{}) : banco::Param(funcoes::Amount::parse(total))});
    }
    // An area of company 1; a measure "null" stores nulls.
    void area(std::int64_t codigo, const std::string& imovel, const std::string& medida,
              const std::string& autorizada, const std::string& zona = "00001",
              const std::string& tipo = "E") {
        auto numero = [](const std::string& v) {
            return v == "null" ? banco::Param(banco::Null{}) : banco::Param(funcoes::Amount::parse(v));
        };
        sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, MEDIDA_ARE, "
            "AUTAREAE_ARE) values (?, 1, ?, ?, ?, ?, ?)",
            {codigo, tipo, imovel, zona, numero(medida), numero(autorizada)});
    }
    void caracteristica(std::int64_t codigo, std::int64_t area, const std::string& tipo,
                        const std::string& imovel, const std::string& crt, const std::string& dcr) {
        sql("insert into IP_REL_AREAS (COD_REL, COD_EMP_REL, COD_ARE_REL, TP_ARE_REL, COD_IPT_REL, "
            "COD_CRT_REL, "
            "COD_DCR_REL, QTD_REL) values (?, 1, ?, ?, ?, ?, ?, 0)",
            {codigo, area, tipo, imovel, crt, dcr});
    }
    // MEDIDA_ARE/AUTAREAE_ARE/LOGIN_ALT_ARE of an area.
    std::string medidas(std::int64_t area) {
        return valor("select MEDIDA_ARE V from IP_CAD_AREAS where COD_ARE = ?", {area}) + "/" +
               valor("select AUTAREAE_ARE V from IP_CAD_AREAS where COD_ARE = ?", {area}) + "/" +
               valor("select LOGIN_ALT_ARE V from IP_CAD_AREAS where COD_ARE = ?", {area});
    }
    // TOTAREAS_EDIF_IPT/LOGIN_ALT_IPT of a property.
    std::string total(const std::string& imovel) {
        return valor("select TOTAREAS_EDIF_IPT V from IP_CAD_IPTU where COD_IPT = ?", {imovel}) + "/" +
               valor("select LOGIN_ALT_IPT V from IP_CAD_IPTU where COD_IPT = ?", {imovel});
    }
    // key|old|new of every history row, in order.
    std::vector<std::string> historico() {
        return coluna(
            "select COD_IPT_IHA || '|' || VALOR_ANT_IHA || '|' || VALOR_AUT_IHA V from IP_HIS_ALTERACOES "
            "order by COD_IHA");
    }
    std::vector<std::string> caracteristicasDa(std::int64_t area) {
        return coluna(
            "select COD_CRT_REL || '/' || COD_DCR_REL || '/' || cast(QTD_REL as integer) V from IP_REL_AREAS "
            "where COD_ARE_REL = ? order by COD_REL",
            {area});
    }
    std::string planilha(const Celulas& celulas) {
        const auto path = dir / "recadastramento.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
    std::string erro() { return display.errors().empty() ? "<nenhum erro>" : display.errors().front(); }
};

// ---------------------------------------------------------------------------------------------
// What every routine shares

class RecadastramentoComum : public Recadastramento, public ::testing::WithParamInterface<Caso> {
  protected:
    // The key of test property n, and what column A holds for it.
    std::string chave(int n) const {
        return testsupport::chaveDoImovel(GetParam().chave, GetParam().largura, n);
    }
    std::string codigo(int n) const { return testsupport::codigoDoImovel(GetParam().chave, n); }
    // A code one character longer than the key's width, which cuts it back to the key of n.
    std::string codigoLongo(int n) const {
        switch (GetParam().chave) {
            case Chave::Largura:
                return chave(n) + "7";
            case Chave::Pontuada:
                return std::string(11 - std::to_string(n).size(), '0') + std::to_string(n) + "7";
            case Chave::Matricula:
                return codigo(n);
        }
        return {};
    }
    void imovelDeTeste(int n, const std::string& totalGuardado) {
        imovel(chave(n), totalGuardado, "M" + std::to_string(n));
    }
    // A data row: code, measure and the cells every row needs.
    void linha(Celulas& celulas, int r, const std::string& a, const std::string& medida) const {
        const std::string numero = std::to_string(r);
        celulas.push_back({"A" + numero, a});
        if (!medida.empty()) celulas.push_back({GetParam().medida + numero, medida});
        for (const auto& [coluna, texto] : GetParam().fixas) celulas.push_back({coluna + numero, texto});
    }
    bool criaAreas() const { return GetParam().casos != Casos::SoCorrige; }
};

TEST_P(RecadastramentoComum, CorrectsCreatesAndCountsAsItsRowTells) {
    const Caso& c = GetParam();
    const int ultima = c.ultimaLinha;
    imovelDeTeste(101, "200");  // the worked example: 80 becomes 95, the total 200 becomes 215
    area(1101, chave(101), "80", "80");
    imovelDeTeste(102, "0");  // no total recorded: it becomes the measure
    area(1102, chave(102), "80", "80");
    imovelDeTeste(103, "null");
    area(1103, chave(103), "80", "80");
    area(1104, chave(104), "80", "80");  // an area without its property row
    imovelDeTeste(105, "300");           // two built areas
    area(1150, chave(105), "50", "50");
    area(1151, chave(105), "120", "120");
    imovelDeTeste(106, "500");  // no built area
    imovelDeTeste(109, "200");
    area(1109, chave(109), "80", "70");
    imovelDeTeste(110, "200");  // on the last row read
    area(1110, chave(110), "80", "80");
    imovelDeTeste(111, "200");  // on the first row past it
    area(1111, chave(111), "80", "80");

    Celulas celulas;
    linha(celulas, 2, " " + codigo(101) + " ", "95");
    // A code longer than the key is cut to the key's width (a registration is taken as it is).
    linha(celulas, 3, codigoLongo(102), "95");
    linha(celulas, 4, codigo(103), "95");
    linha(celulas, 5, codigo(104), "95");
    linha(celulas, 6, codigo(105), "130");
    linha(celulas, 7, codigo(106), "95,12345");
    celulas.push_back({"A8", "   "});
    linha(celulas, 9, codigo(109), "95.12345");
    linha(celulas, ultima, codigo(110), "95");
    linha(celulas, ultima + 1, codigo(111), "95");

    const banco::Timestamp antes = agora();
    const auto resumo = executa(c.rotina, planilha(celulas));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    const banco::Timestamp depois = agora();

    const std::string m = c.marcaArea;
    EXPECT_EQ(medidas(1101), "95/95/" + m);
    EXPECT_EQ(total(chave(101)), "215/" + std::string(c.marcaImovel));
    EXPECT_EQ(medidas(1102), "95/95/" + m);
    EXPECT_EQ(total(chave(102)), "95/" + std::string(c.marcaImovel));
    EXPECT_EQ(total(chave(103)), "95/" + std::string(c.marcaImovel));
    // Without the property row: the area is corrected where no check asks for the property.
    EXPECT_EQ(medidas(1104), c.verificaImovel ? "80/80/" : "95/95/" + m);
    if (c.casos == Casos::Aditivo) {
        // The difference (130 - 120) goes to the first area by zone and code.
        EXPECT_EQ(medidas(1150), "60/60/" + m);
        EXPECT_EQ(medidas(1151), "120/120/");
        EXPECT_EQ(total(chave(105)), "310/" + std::string(c.marcaImovel));
    } else {
        EXPECT_EQ(medidas(1150), "50/50/");
        EXPECT_EQ(medidas(1151), "120/120/");
        EXPECT_EQ(total(chave(105)), "300/");
    }
    // 95,12345 and 95.12345 are the same measure: 95.1234 in fixed point (halves to even).
    if (c.casos == Casos::Aditivo) {
        EXPECT_EQ(medidas(1109), "95,1234/85,1234/" + m);  // the stored values plus 15.1234
    } else {
        EXPECT_EQ(medidas(1109), c.pontoFixo ? "95,1234/95,1234/" + m : "95,12345/95,12345/" + m);
    }
    EXPECT_EQ(total(chave(109)), "215,1234/" + std::string(c.marcaImovel));
    EXPECT_EQ(medidas(1110), "95/95/" + m);
    EXPECT_EQ(medidas(1111), "80/80/");

    // The created area.
    const auto criadas = coluna("select COD_ARE V from IP_CAD_AREAS where COD_IPT_ARE = ?", {chave(106)});
    if (!criaAreas()) {
        EXPECT_TRUE(criadas.empty());
        EXPECT_EQ(total(chave(106)), "500/");
        EXPECT_EQ(valor("select count(*) V from IP_REL_AREAS"), "0");
    } else {
        ASSERT_EQ(criadas.size(), 1u);
        const std::int64_t criada = std::stoll(criadas[0]);
        const std::string escrita = c.pontoFixo ? "95,1234" : "95,12345";
        EXPECT_EQ(
            valor("select TP_ARE || '|' || COD_EMP_ARE || '|' || COD_ZNA_ARE || '|' || TP_ZNA_ARE || '|' || "
                  "DESCRI_ARE || '|' || DTA_CONSTRU_ARE || '|' || DTA_INC_ARE || '|' || LOGIN_INC_ARE V "
                  "from IP_CAD_AREAS where COD_ARE = ?",
                  {criada}),
            std::string("E|1|") + c.zona + "|01 - Edificado|" + c.descricao + "|" + c.construcao + "|" +
                c.inclusao + "|" + c.marcaInclusao);
        EXPECT_EQ(medidas(criada), escrita + "/" + escrita + "/");
        EXPECT_EQ(valor("select NAUTAREAE_ARE V from IP_CAD_AREAS where COD_ARE = ?", {criada}), "0");
        // The total becomes the measure, whatever it was.
        EXPECT_EQ(total(chave(106)), escrita + "/RECADASTRA");
        EXPECT_EQ(juntos(caracteristicasDa(criada)), c.caracteristicas);
        EXPECT_EQ(
            valor("select count(*) V from IP_REL_AREAS where TP_ARE_REL <> 'E' or LOGIN_INC_REL <> ? or "
                  "COD_EMP_REL <> 1 or COD_ARE_REL <> ?",
                  {std::string(c.marcaInclusao), criada}),
            "0");
    }

    // One history row per corrected or created area, with the fixed-point values.
    std::vector<std::string> esperado = {chave(101) + "|80|95", chave(102) + "|80|95", chave(103) + "|80|95"};
    if (!c.verificaImovel) esperado.push_back(chave(104) + "|80|95");
    if (c.casos == Casos::Aditivo) esperado.push_back(chave(105) + "|120|130");
    if (criaAreas()) esperado.push_back(chave(106) + "|0|95,1234");
    esperado.push_back(chave(109) + "|80|95,1234");
    esperado.push_back(chave(110) + "|80|95");
    EXPECT_EQ(historico(), esperado);
    EXPECT_EQ(valor("select count(*) V from IP_HIS_ALTERACOES where LOGIN_ALT_IHA = ? and CAMPO_IHA = ? and "
                    "DTA_ALT_IHA between ? and ?",
                    {std::string(c.usuario), std::string(c.campo), antes, depois}),
              std::to_string(esperado.size()));

    // Only rows with two or more built areas are counted, and only where they are skipped.
    EXPECT_EQ(display.messages(),
              std::vector<std::string>{c.casos == Casos::Aditivo ? "Quantidade 0" : "Quantidade 1"});
    EXPECT_EQ(form.Label1.Caption(), std::to_string(ultima));
    EXPECT_EQ(form.Label5.Caption(), c.chave == Chave::Matricula ? "M110" : chave(110));
    ASSERT_GE(display.progresso.size(), 7u);
    EXPECT_EQ(display.progresso[6].linha, 8);
    const std::string chaveVazia = c.chave == Chave::Pontuada    ? "0000.0000.000"
                                   : c.chave == Chave::Matricula ? ""
                                                                 : std::string(c.largura, '0');
    EXPECT_EQ(display.progresso[6].chave, chaveVazia);
    EXPECT_EQ(resumo.linhasLidas, static_cast<std::uint64_t>(ultima - 1));
    EXPECT_FALSE(form.Conexao.inTransaction());
}

// A measure that cannot be converted stops the run with the message naming the row and the cell.
// A routine with a transaction keeps nothing of the run; the others keep the rows before.
TEST_P(RecadastramentoComum, AMeasureThatIsNoNumberStopsTheRun) {
    const Caso& c = GetParam();
    imovelDeTeste(101, "200");
    area(1101, chave(101), "80", "80");
    imovelDeTeste(102, "200");
    area(1102, chave(102), "80", "80");
    Celulas celulas;
    linha(celulas, 2, codigo(101), "95");
    linha(celulas, 3, codigo(102), " 1.234,5 ");

    const auto resumo = executa(c.rotina, planilha(celulas));
    EXPECT_FALSE(resumo.concluida);
    const std::string esperado = std::string(c.rotina) + ": Linha 3, célula " + c.medida +
                                 "3 (\" 1.234,5 \"): '1,234,5' is not a valid floating point value: o valor "
                                 "deve ser um número, como 95,5, sem ponto de milhar";
    EXPECT_EQ(erro(), esperado);
    EXPECT_EQ(medidas(1101), c.transacao ? "80/80/" : "95/95/" + std::string(c.marcaArea));
    EXPECT_EQ(historico().size(), c.transacao ? 0u : 1u);
    EXPECT_EQ(medidas(1102), "80/80/");
    EXPECT_TRUE(display.messages().empty());
    EXPECT_EQ(form.Label1.Caption(), "3");
    EXPECT_FALSE(form.Conexao.inTransaction());
}

// A routine that reads the measure early stops on it on every row with a property code; the others
// only where a procedure uses it.
TEST_P(RecadastramentoComum, TheMeasureIsReadOnlyWhereTheRoutineReadsIt) {
    const Caso& c = GetParam();
    imovelDeTeste(105, "300");  // two built areas
    area(1150, chave(105), "50", "50");
    area(1151, chave(105), "120", "120");
    imovelDeTeste(106, "500");  // none
    Celulas celulas;
    linha(celulas, 2, codigo(105), "");
    linha(celulas, 3, codigo(106), "abc");

    const auto resumo = executa(c.rotina, planilha(celulas));
    const int linhaDoErro = c.leCedo || c.casos == Casos::Aditivo ? 2 : c.casos == Casos::Completo ? 3 : 0;
    if (linhaDoErro == 0) {
        EXPECT_TRUE(resumo.concluida) << resumo.erro;
        EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
    } else {
        EXPECT_FALSE(resumo.concluida);
        const std::string celula = c.medida + std::to_string(linhaDoErro);
        const std::string esperado = linhaDoErro == 2
                                         ? "célula " + celula +
                                               " (\"\"): '' is not a valid floating point value: o valor "
                                               "deve ser um número, como 95,5, sem ponto de milhar"
                                         : "célula " + celula +
                                               " (\"abc\"): 'abc' is not a valid floating point value: o "
                                               "valor deve ser um número, como 95,5, sem ponto de milhar";
        EXPECT_EQ(erro(), std::string(c.rotina) + ": Linha " + std::to_string(linhaDoErro) + ", " + esperado);
    }
    EXPECT_EQ(valor("select count(*) V from IP_CAD_AREAS where COD_IPT_ARE = ?", {chave(106)}), "0");
}

// A measure written with more digits than a database decimal holds is a measure: the area stores
// it rounded at the column's six decimals (a member of the fixed-point form, its fixed-point
// value), and the history and the total use its fixed-point value, as for any other measure.
TEST_P(RecadastramentoComum, AMeasureWithMoreDigitsThanTheDatabaseHoldsIsRoundedAtTheColumnsScale) {
    const Caso& c = GetParam();
    imovelDeTeste(101, "200");
    area(1101, chave(101), "80", "80");
    imovelDeTeste(102, "200");
    area(1102, chave(102), "80", "80");
    imovelDeTeste(106, "500");  // no built area
    Celulas celulas;
    linha(celulas, 2, codigo(101), "95,1234561234567890123");
    linha(celulas, 3, codigo(102), "95.1234565000000000001");
    linha(celulas, 4, codigo(106), "10,00000000000000000000");

    const auto resumo = executa(c.rotina, planilha(celulas));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;

    const std::string m = c.marcaArea;
    if (c.casos == Casos::Aditivo) {
        // The difference from the stored measure, in fixed point, is what the area receives.
        EXPECT_EQ(medidas(1101), "95,1235/95,1235/" + m);
        EXPECT_EQ(medidas(1102), "95,1235/95,1235/" + m);
    } else if (c.pontoFixo) {
        EXPECT_EQ(medidas(1101), "95,1235/95,1235/" + m);
        EXPECT_EQ(medidas(1102), "95,1235/95,1235/" + m);
    } else {
        EXPECT_EQ(medidas(1101), "95,123456/95,123456/" + m);
        EXPECT_EQ(medidas(1102), "95,123457/95,123457/" + m);
    }
    EXPECT_EQ(total(chave(101)), "215,1235/" + std::string(c.marcaImovel));
    EXPECT_EQ(total(chave(102)), "215,1235/" + std::string(c.marcaImovel));

    std::vector<std::string> esperado = {chave(101) + "|80|95,1235", chave(102) + "|80|95,1235"};
    const auto criadas = coluna("select COD_ARE V from IP_CAD_AREAS where COD_IPT_ARE = ?", {chave(106)});
    if (criaAreas()) {
        ASSERT_EQ(criadas.size(), 1u);
        EXPECT_EQ(medidas(std::stoll(criadas[0])), "10/10/");
        EXPECT_EQ(total(chave(106)), "10/RECADASTRA");
        esperado.push_back(chave(106) + "|0|10");
    } else {
        EXPECT_TRUE(criadas.empty());
    }
    EXPECT_EQ(historico(), esperado);
}

// A dry run goes on past every measure that is no number: each of those rows is named with its
// cell, the rows between them would be applied (those after the first say where a real run would
// stop), and nothing is written, whether the routine commits row by row or all at once.
TEST_P(RecadastramentoComum, ADryRunNamesEveryMeasureThatIsNoNumberAndWritesNothing) {
    const Caso& c = GetParam();
    for (int n = 101; n <= 105; ++n) {
        imovelDeTeste(n, "200");
        area(1000 + n, chave(n), "80", "80");
    }
    Celulas celulas;
    for (int n = 101; n <= 105; ++n) linha(celulas, n - 99, codigo(n), n % 2 == 0 ? "abc" : "95");

    const auto resumo = executa(c.rotina, planilha(celulas), /*simulacao=*/true);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(resumo.linhasComErro, 2u);
    EXPECT_EQ(resumo.linhasAplicadas, 3u);
    const auto& registros = form.UltimoRelatorio().registros;
    const auto registro = [&](int linha) -> const principal::RegistroLinha& {
        for (const auto& r : registros)
            if (r.numero == linha && r.daPlanilha) return r;
        throw std::runtime_error("sem registro da linha " + std::to_string(linha));
    };
    for (int linha : {3, 5}) {
        const std::string numero = std::to_string(linha);
        EXPECT_EQ(registro(linha).situacao, principal::Situacao::Falhou) << linha;
        EXPECT_EQ(registro(linha).mensagem, std::string(c.rotina) + ": Linha " + numero + ", célula " +
                                                c.medida + numero +
                                                " (\"abc\"): 'abc' is not a valid floating point value");
    }
    EXPECT_EQ(registro(2).situacao, principal::Situacao::SeriaAplicada);
    EXPECT_EQ(registro(2).mensagem,
              c.transacao ? "seria aplicada; a execução real a desfaria ao parar na linha 3" : "");
    for (int linha : {4, 6}) {
        EXPECT_EQ(registro(linha).situacao, principal::Situacao::SeriaAplicada) << linha;
        EXPECT_EQ(registro(linha).mensagem.substr(0, registro(linha).mensagem.find(" | ")),
                  std::string("seria aplicada; a execução real pararia na linha 3") +
                      (c.transacao ? " e desfaria tudo" : ""))
            << linha;
    }
    for (int n = 101; n <= 105; ++n) EXPECT_EQ(medidas(1000 + n), "80/80/") << n;
    EXPECT_TRUE(historico().empty());
    EXPECT_FALSE(form.Conexao.inTransaction());
}

INSTANTIATE_TEST_SUITE_P(
    Membros, RecadastramentoComum, ::testing::ValuesIn(kCasos),
    [](const ::testing::TestParamInfo<Caso>& info) {
        return std::string(info.param.rotina).substr(std::string("Recadastramento").size());
    });

// ---------------------------------------------------------------------------------------------
// The differences that define single routines

// Bad measures far apart, at rows 101, 601 and 1101: one dry run names all three with their cells,
// the summary counts them, and nothing changes.
TEST_F(Recadastramento, ADryRunOfTresmarcoNamesEveryBadMeasureAtOnce) {
    Celulas celulas;
    for (int linha : {100, 101, 102, 600, 601, 1100, 1101, 1200}) {
        const std::string codigo = std::to_string(linha);
        imovel(std::string(9 - codigo.size(), '0') + codigo, "200");
        area(linha, std::string(9 - codigo.size(), '0') + codigo, "80", "80");
        celulas.push_back({"A" + codigo, codigo});
        celulas.push_back({"B" + codigo, linha % 100 == 1 ? "x" + codigo : "95"});
    }
    const auto resumo = executa("RecadastramentoTresmarco", planilha(celulas), /*simulacao=*/true);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(resumo.linhasComErro, 3u);
    std::vector<std::string> falhas;
    for (const auto& registro : form.UltimoRelatorio().registros)
        if (registro.situacao == principal::Situacao::Falhou) falhas.push_back(registro.mensagem);
    EXPECT_EQ(falhas, (std::vector<std::string>{
                          "RecadastramentoTresmarco: Linha 101, célula B101 (\"x101\"): 'x101' is not a "
                          "valid floating point value",
                          "RecadastramentoTresmarco: Linha 601, célula B601 (\"x601\"): 'x601' is not a "
                          "valid floating point value",
                          "RecadastramentoTresmarco: Linha 1101, célula B1101 (\"x1101\"): 'x1101' is not a "
                          "valid floating point value",
                      }));
    const auto texto = principal::textoDoResumo(resumo, form.UltimoRelatorio());
    EXPECT_EQ(texto.resultado,
              "RecadastramentoTresmarco concluída; 3 linhas falhariam (simulação: nada foi gravado)");
    EXPECT_NE(texto.detalhes.at(0).find("seriam aplicadas: 5  "), std::string::npos) << texto.detalhes[0];
    EXPECT_NE(texto.detalhes.at(0).find("  falhariam: 3  "), std::string::npos) << texto.detalhes[0];
    const auto diz = [&](const std::string& linha) {
        return std::find(texto.detalhes.begin(), texto.detalhes.end(), linha) != texto.detalhes.end();
    };
    EXPECT_TRUE(diz("com erro: linhas 101, 601, 1101"));
    EXPECT_TRUE(diz("a execução real pararia na linha 101"));
    EXPECT_EQ(valor("select count(*) V from IP_CAD_AREAS where MEDIDA_ARE <> 80"), "0");
    EXPECT_TRUE(historico().empty());
    EXPECT_FALSE(form.Conexao.inTransaction());
}

TEST_F(Recadastramento, MirantelSumsItsBuiltAreaAndWritesTheLandArea) {
    imovel("000000201", "200");  // one built area and two land-area rows
    area(2011, "000000201", "80", "80");
    area(2012, "000000201", "0", "0", "00001", "T");
    area(2013, "000000201", "0", "0", "00001", "T");
    imovel("000000202", "200");  // two built areas: neither land nor built area changes
    area(2021, "000000202", "10", "10");
    area(2022, "000000202", "20", "20");
    area(2023, "000000202", "0", "0", "00001", "T");
    sql("update IP_CAD_AREAS set ARETER_ARE = 5 where COD_ARE = 2023");
    imovel("000000203", "0");  // no built area, no land area

    const auto resumo = executa("RecadastramentoMirantel", planilha({{"A2", "201"},
                                                                     {"B2", "300,5"},
                                                                     {"D2", "50"},
                                                                     {"E2", " "},
                                                                     {"F2", "20"},
                                                                     {"A3", "202"},
                                                                     {"B3", "400"},
                                                                     {"D3", "10"},
                                                                     {"A4", "203"},
                                                                     {"B4", "10"},
                                                                     {"D4", "1.5"},
                                                                     {"F4", "2,25"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(medidas(2011), "70/70/RECADASTRA");
    EXPECT_EQ(total("000000201"), "190/RECADASTRA");
    EXPECT_EQ(coluna("select ARETER_ARE || '/' || LOGIN_ALT_ARE V from IP_CAD_AREAS where TP_ARE = 'T' and "
                     "COD_IPT_ARE = '000000201' order by COD_ARE"),
              (std::vector<std::string>{"300.500000/RECADASTRA", "300.500000/RECADASTRA"}));
    EXPECT_EQ(valor("select ARETER_ARE V from IP_CAD_AREAS where COD_ARE = 2023"), "5");
    EXPECT_EQ(medidas(2021), "10/10/");
    EXPECT_EQ(valor("select MEDIDA_ARE V from IP_CAD_AREAS where COD_IPT_ARE = '000000203'"), "3,75");
    EXPECT_EQ(total("000000203"), "3,75/RECADASTRA");
    EXPECT_EQ(historico(), (std::vector<std::string>{"000000201|80|70", "000000203|0|3,75"}));
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
    // The report tells each row's changes before and after, the history's row among them.
    const auto& registros = form.UltimoRelatorio().registros;
    ASSERT_GE(registros.size(), 3u);
    EXPECT_EQ(
        principal::textoDasMudancas(registros[0].mudancas),
        "IP_CAD_AREAS [COD_ARE=2012]: ARETER_ARE (nulo) → 300,500000; LOGIN_ALT_ARE (nulo) → RECADASTRA | "
        "IP_CAD_AREAS [COD_ARE=2013]: ARETER_ARE (nulo) → 300,500000; LOGIN_ALT_ARE (nulo) → RECADASTRA | "
        "IP_CAD_AREAS [COD_ARE=2011]: MEDIDA_ARE 80,000000 → 70,000000; AUTAREAE_ARE 80,000000 → 70,000000; "
        "LOGIN_ALT_ARE (nulo) → RECADASTRA | IP_HIS_ALTERACOES: inserida COD_IHA=1 | "
        "IP_CAD_IPTU [COD_EMP_IPT=1, COD_IPT=000000201]: TOTAREAS_EDIF_IPT 200,000000 → 190,000000; "
        "LOGIN_ALT_IPT (nulo) → RECADASTRA");
    EXPECT_EQ(principal::textoDasMudancas(registros[1].mudancas), "");  // nothing changed
    EXPECT_EQ(
        principal::textoDasMudancas(registros[2].mudancas),
        "IP_HIS_ALTERACOES: inserida COD_IHA=2 | IP_CAD_AREAS: inserida COD_ARE=1 | IP_REL_AREAS: 17 linhas "
        "inseridas (COD_REL=1; COD_REL=2; COD_REL=3; …) | IP_CAD_IPTU [COD_EMP_IPT=1, COD_IPT=000000203]: "
        "TOTAREAS_EDIF_IPT 0,000000 → 3,750000; LOGIN_ALT_IPT (nulo) → RECADASTRA");
}

TEST_F(Recadastramento, MirantelStopsOnAnEmptyFirstPartOrLandArea) {
    imovel("000000201", "200");
    area(2011, "000000201", "80", "80");
    area(2012, "000000202", "10", "10");  // two built areas: the cells are read all the same
    area(2013, "000000202", "20", "20");
    struct {
        Celulas celulas;
        std::string erro;
    } casos[] = {
        {{{"A2", "201"}, {"B2", "300"}, {"E2", "5"}, {"F2", "5"}},
         "RecadastramentoMirantel: Linha 2, célula D2 (\"\"): '' is not a valid floating point value: o "
         "valor deve ser um número, como 95,5, sem ponto de milhar"},
        {{{"A2", "202"}, {"B2", "x"}, {"D2", "5"}},
         "RecadastramentoMirantel: Linha 2, célula B2 (\"x\"): 'x' is not a valid floating point value: o "
         "valor deve ser um número, como 95,5, sem ponto de milhar"},
    };
    for (const auto& caso : casos) {
        display.events.clear();
        EXPECT_FALSE(executa("RecadastramentoMirantel", planilha(caso.celulas)).concluida);
        EXPECT_EQ(erro(), caso.erro);
    }
    EXPECT_EQ(medidas(2011), "80/80/");
}

TEST_F(Recadastramento, RavinelaResetsCharacteristic0015OnlyWhenItCreatesAnArea) {
    imovel("000000301", "0");  // no built area; its land area has characteristics 0015 and 0016
    area(3010, "000000301", "100", "100", "00001", "T");
    caracteristica(9001, 3010, "T", "000000301", "0015", "0009");
    caracteristica(9002, 3010, "T", "000000301", "0016", "0009");
    caracteristica(9003, 3010, "T", "000000999", "0015", "0009");  // another property's row
    imovel("000000302", "0");                                      // one built area: its 0015 rows stay
    area(3020, "000000302", "80", "80");
    caracteristica(9004, 3020, "E", "000000302", "0015", "0009");

    const auto resumo = executa("RecadastramentoRavinela",
                                planilha({{"A2", "301"}, {"H2", "40"}, {"A3", "302"}, {"H3", "90"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(coluna("select COD_DCR_REL V from IP_REL_AREAS where COD_REL >= 9000 order by COD_REL"),
              (std::vector<std::string>{"0005", "0009", "0009", "0009"}));
    const std::string criada =
        valor("select COD_ARE V from IP_CAD_AREAS where TP_ARE = 'E' and COD_IPT_ARE = '000000301'");
    EXPECT_EQ(caracteristicasDa(std::stoll(criada)).size(), 7u);
    EXPECT_EQ(medidas(3020), "90/90/1ECADASTRA");
}

TEST_F(Recadastramento, VarjolimLeavesOutTheAreasMarked1000With0001) {
    auto marcada = [&](std::int64_t rel, std::int64_t area, const std::string& imovelDaArea,
                       const std::string& dcr = "0001") {
        caracteristica(rel, area, "E", imovelDaArea, "1000", dcr);
    };
    imovel("000000401", "200");  // one counted area and one excluded: the counted one is corrected
    area(4011, "000000401", "80", "80");
    area(4012, "000000401", "500", "500");
    marcada(9011, 4012, "000000401");
    imovel("000000402", "200");  // only excluded areas: nothing written, not counted
    area(4021, "000000402", "80", "80");
    marcada(9021, 4021, "000000402");
    imovel("000000403", "200");  // two counted areas and an excluded one: counted
    area(4031, "000000403", "80", "80");
    area(4032, "000000403", "90", "90");
    area(4033, "000000403", "10", "10");
    marcada(9031, 4033, "000000403");
    imovel("000000404", "200");  // marked 1000 with another descriptor: counted like any other area
    area(4041, "000000404", "80", "80");
    marcada(9041, 4041, "000000404", "0002");
    imovel("000000405", "0");  // no total: the total becomes the counted area's new measure
    area(4051, "000000405", "80", "80");
    area(4052, "000000405", "500", "500");
    marcada(9051, 4052, "000000405");

    const auto resumo = executa("RecadastramentoVarjolim", planilha({{"A2", "401"},
                                                                     {"B2", "95"},
                                                                     {"A3", "402"},
                                                                     {"B3", "95"},
                                                                     {"A4", "403"},
                                                                     {"B4", "95"},
                                                                     {"A5", "404"},
                                                                     {"B5", "95"},
                                                                     {"A6", "405"},
                                                                     {"B6", "95"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(medidas(4011), "95/95/RECADASTRA");
    EXPECT_EQ(medidas(4012), "500/500/");
    EXPECT_EQ(total("000000401"), "215/RECADASTRA");
    EXPECT_EQ(medidas(4021), "80/80/");
    EXPECT_EQ(total("000000402"), "200/");
    EXPECT_EQ(medidas(4031), "80/80/");
    EXPECT_EQ(medidas(4033), "10/10/");
    EXPECT_EQ(medidas(4041), "95/95/RECADASTRA");
    EXPECT_EQ(medidas(4052), "500/500/");
    EXPECT_EQ(total("000000405"), "95/RECADASTRA");
    EXPECT_EQ(historico(),
              (std::vector<std::string>{"000000401|80|95", "000000404|80|95", "000000405|80|95"}));
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
}

TEST_F(Recadastramento, TavoreliFindsThePropertyByItsRegistrationAsWritten) {
    imovel("B-2", "200", "777");  // one registration, two properties: the smaller code is the one
    area(5021, "B-2", "80", "80");
    imovel("A-1", "200", "777");
    area(5011, "A-1", "80", "80");
    imovel("C-3", "200", "00123");  // written with fewer zeros in the workbook: no match
    area(5031, "C-3", "80", "80");

    const auto resumo = executa("RecadastramentoTavoreli",
                                planilha({{"A2", " 777 "}, {"E2", "95"}, {"A3", "123"}, {"E3", "95"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(medidas(5011), "95/95/1ECADASTRA");
    EXPECT_EQ(medidas(5021), "80/80/");
    EXPECT_EQ(medidas(5031), "80/80/");
    EXPECT_EQ(historico(), std::vector<std::string>{"A-1|80|95"});
    EXPECT_EQ(display.progresso[0].chave, "777");  // the label shows the registration as read
    // The lookup on every row read; then, for the one property found: the count, the greatest measure,
    // the total, the area update, the history row (its key and its insert) and the total update.
    EXPECT_EQ(resumo.instrucoes, 3898u + 7u);
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 0"});
}

TEST_F(Recadastramento, PradeloComparesItsAreasDotsItsKeysAndMarksTheLand) {
    imovel("0001.2345.678", "200");  // eight digits: three zeros in front, then dotted
    area(6011, "0001.2345.678", "80", "80");
    area(6012, "0001.2345.678", "0", "0", "00001", "T");
    caracteristica(9601, 6012, "T", "0001.2345.678", "0021", "0001");  // one built area: land unchanged
    imovel("0000.0000.602", "200");  // two built areas and K equal to J: skipped, not counted
    area(6021, "0000.0000.602", "10", "10");
    area(6022, "0000.0000.602", "20", "20");
    imovel("0000.0000.603", "0");  // no built area: two land characteristics set
    area(6031, "0000.0000.603", "0", "0", "00001", "T");
    caracteristica(9631, 6031, "T", "0000.0000.603", "0021", "0001");
    caracteristica(9632, 6031, "T", "0000.0000.603", "0023", "0001");
    caracteristica(9633, 6031, "T", "0000.0000.603", "0030", "0001");
    imovel("0000.0000.604", "0");    // no built area and no land area: the area is still created
    imovel("0000.0000.605", "200");  // K empty
    area(6051, "0000.0000.605", "80", "80");

    const auto resumo = executa("RecadastramentoPradelo", planilha({{"A2", "12345678"},
                                                                    {"J2", "95,0"},
                                                                    {"K2", "95"},
                                                                    {"A3", "0001.2345.678"},
                                                                    {"K3", "99"},
                                                                    {"A4", "602"},
                                                                    {"J4", "95"},
                                                                    {"K4", "95"},
                                                                    {"A5", "603"},
                                                                    {"K5", "40"},
                                                                    {"A6", "604"},
                                                                    {"K6", "41"},
                                                                    {"A7", "605"},
                                                                    {"J7", "10"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(display.progresso[0].chave, "0001.2345.678");
    EXPECT_EQ(display.progresso[1].chave, "0001..234.5.6");  // a dotted cell is cut and dotted again
    EXPECT_EQ(medidas(6011), "95/95/RECADASTRA");
    EXPECT_EQ(medidas(6021), "10/10/");
    EXPECT_EQ(medidas(6051), "80/80/");
    EXPECT_EQ(coluna("select COD_DCR_REL V from IP_REL_AREAS where COD_REL >= 9600 order by COD_REL"),
              (std::vector<std::string>{"0001", "0006", "0002", "0001"}));
    EXPECT_EQ(
        valor("select count(*) V from IP_CAD_AREAS where TP_ARE = 'E' and COD_IPT_ARE = '0000.0000.604'"),
        "1");
    EXPECT_EQ(historico(),
              (std::vector<std::string>{"0001.2345.678|80|95", "0000.0000.603|0|40", "0000.0000.604|0|41"}));
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 0"});
}

// The additive routines: the difference between the measure and the largest area goes to the first
// area by zone, then by code, added by the database to what it holds.
TEST_F(Recadastramento, TheAdditiveRoutinesAddTheDifferenceToTheFirstAreaByZoneThenCode) {
    struct Aditiva {
        const char* rotina;
        const char* coluna;
        int largura;
        const char* marca;
    };
    for (const Aditiva& a : {Aditiva{"RecadastramentoEsmeralim", "B", 9, "RECADASTRA"},
                             Aditiva{"RecadastramentoCorvanha", "C", 11, "RECADASTRA"},
                             Aditiva{"RecadastramentoMarolanda", "J", 9, "MURKO"}}) {
        SCOPED_TRACE(a.rotina);
        sql("delete from IP_CAD_AREAS");
        sql("delete from IP_CAD_IPTU");
        sql("delete from IP_HIS_ALTERACOES");
        const std::string p1 = std::string(static_cast<std::size_t>(a.largura) - 3, '0') + "701";
        const std::string p2 = std::string(static_cast<std::size_t>(a.largura) - 3, '0') + "702";
        imovel(p1, "200");
        area(12, p1, "10", "10", "00002");  // smaller code, later zone
        area(30, p1, "50", "50", "00001");  // the one that receives
        area(40, p1, "120", "120", "00001");
        imovel(p2, "200");  // a null measure stays null; the total still moves
        area(50, p2, "null", "null");

        const auto resumo = executa(a.rotina, planilha({{"A2", "701"},
                                                        {std::string(a.coluna) + "2", "130"},
                                                        {"A3", "702"},
                                                        {std::string(a.coluna) + "3", "95"}}));
        ASSERT_TRUE(resumo.concluida) << resumo.erro;
        EXPECT_EQ(medidas(12), "10/10/");
        EXPECT_EQ(medidas(30), "60/60/" + std::string(a.marca));
        EXPECT_EQ(medidas(40), "120/120/");
        EXPECT_EQ(total(p1), "210/RECADASTRA");
        EXPECT_EQ(valor("select count(*) V from IP_CAD_AREAS where COD_ARE = 50 and MEDIDA_ARE is null and "
                        "AUTAREAE_ARE is null and LOGIN_ALT_ARE = ?",
                        {std::string(a.marca)}),
                  "1");
        EXPECT_EQ(total(p2), "295/RECADASTRA");
        EXPECT_EQ(historico(), (std::vector<std::string>{p1 + "|120|130", p2 + "|0|95"}));
    }
}

}  // namespace
