// Property re-registration: the built areas that a municipality's field survey measured are brought
// into the property register, one routine per municipality. For each property of the workbook the
// single built area is corrected (and the property's total built area moved by the difference), or
// a built area is created with a fixed set of characteristics; every change is written to the
// property change history.
//
// One engine runs every routine. A routine is a row of the member table (kMembros, below) and, where
// it must, a small step of its own named in that row.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "platform/Platform.h"
#include "principal/Historico.h"
#include "principal/TFPrincipal.h"

namespace principal {

namespace {

using funcoes::Amount;

// ---------------------------------------------------------------------------------------------
// Statements

constexpr std::string_view kExisteImovel =
    "select COD_IPT from IP_CAD_IPTU where COD_EMP_IPT = 1 and COD_IPT = ?";
// A registration held by several properties names the one of smallest code.
constexpr std::string_view kImovelDaMatricula =
    "select COD_IPT from IP_CAD_IPTU where COD_EMP_IPT = 1 and MATRIC_IPT = ? order by COD_IPT";
constexpr std::string_view kContaAreas =
    "select count(*) QTD from IP_CAD_AREAS where COD_EMP_ARE = 1 and TP_ARE = 'E' and COD_IPT_ARE = ?";
constexpr std::string_view kMaiorMedida =
    "select max(MEDIDA_ARE) MEDIDA from IP_CAD_AREAS where COD_EMP_ARE = 1 and TP_ARE = 'E' and "
    "COD_IPT_ARE = ?";
constexpr std::string_view kTotalDoImovel =
    "select max(TOTAREAS_EDIF_IPT) TOTAL from IP_CAD_IPTU where COD_EMP_IPT = 1 and COD_IPT = ?";
constexpr std::string_view kAtualizaArea =
    "update IP_CAD_AREAS set MEDIDA_ARE = ?, AUTAREAE_ARE = ?, LOGIN_ALT_ARE = ? where COD_EMP_ARE = 1 "
    "and TP_ARE = 'E' and COD_IPT_ARE = ?";
// Added to the count, the greatest measure and the area update of a routine that leaves out the built
// areas marked with characteristic 1000, descriptor 0001.
constexpr std::string_view kSemAreasMarcadas =
    " and not exists (select 1 from IP_REL_AREAS R where R.COD_EMP_REL = IP_CAD_AREAS.COD_EMP_ARE and "
    "R.COD_ARE_REL = IP_CAD_AREAS.COD_ARE and R.TP_ARE_REL = IP_CAD_AREAS.TP_ARE and "
    "R.COD_CRT_REL = '1000' and R.COD_DCR_REL = '0001')";
// The additive routines add the difference to one built area: the first by zone, then by code.
constexpr std::string_view kAreaQueRecebe =
    "select COD_ARE from IP_CAD_AREAS where COD_EMP_ARE = 1 and TP_ARE = 'E' and COD_IPT_ARE = ? "
    "order by COD_ZNA_ARE, COD_ARE";
constexpr std::string_view kSomaNaArea =
    "update IP_CAD_AREAS set MEDIDA_ARE = MEDIDA_ARE + ?, AUTAREAE_ARE = AUTAREAE_ARE + ?, "
    "LOGIN_ALT_ARE = ? where COD_EMP_ARE = 1 and TP_ARE = 'E' and COD_IPT_ARE = ? and COD_ARE = ?";
constexpr std::string_view kAtualizaTotal =
    "update IP_CAD_IPTU set TOTAREAS_EDIF_IPT = ?, LOGIN_ALT_IPT = ? where COD_EMP_IPT = 1 and COD_IPT = ?";
constexpr std::string_view kIncluiArea =
    "insert into IP_CAD_AREAS (COD_EMP_ARE, COD_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, TP_ZNA_ARE, "
    "DESCRI_ARE, DTA_CONSTRU_ARE, MEDIDA_ARE, AUTAREAE_ARE, NAUTAREAE_ARE, LOGIN_INC_ARE, DTA_INC_ARE) "
    "values (1, gen_id(GEN_AREAS, 1), 'E', ?, ?, '01 - Edificado', ?, ?, ?, ?, 0, ?, ?)";
// The characteristics of the area just created: the last key drawn from GEN_AREAS.
constexpr std::string_view kIncluiCaracteristica =
    "insert into IP_REL_AREAS (COD_EMP_REL, COD_REL, COD_ARE_REL, TP_ARE_REL, COD_CRT_REL, COD_DCR_REL, "
    "QTD_REL, LOGIN_INC_REL) values (1, gen_id(GEN_IP_REL_AREAS, 1), gen_id(GEN_AREAS, 0), 'E', ?, ?, ?, ?)";

// Mirantel: the land area on every land-area row of the property.
constexpr std::string_view kGravaAreaDeTerreno =
    "update IP_CAD_AREAS set ARETER_ARE = ?, LOGIN_ALT_ARE = ? where COD_EMP_ARE = 1 and TP_ARE = 'T' and "
    "COD_IPT_ARE = ?";
// Ravinela: characteristic 0015 of the property's rows set to descriptor 0005.
constexpr std::string_view kDescritor0015 =
    "update IP_REL_AREAS set COD_DCR_REL = '0005' where COD_EMP_REL = 1 and COD_CRT_REL = '0015' and "
    "COD_IPT_REL = ?";
// Pradelo: the property's land area and the descriptors of its characteristics.
constexpr std::string_view kAreaDeTerreno =
    "select COD_ARE from IP_CAD_AREAS where COD_EMP_ARE = 1 and TP_ARE = 'T' and COD_IPT_ARE = ? "
    "order by COD_ARE";
constexpr std::string_view kDescritorDoTerreno =
    "update IP_REL_AREAS set COD_DCR_REL = ? where COD_EMP_REL = 1 and COD_ARE_REL = ? and COD_CRT_REL = ?";

// Markers and texts
constexpr std::string_view kRecadastra = "RECADASTRA";
constexpr std::string_view kMarcaDaAtualizacao1 = "1ECADASTRA";
constexpr std::string_view kMurko = "MURKO";

// ---------------------------------------------------------------------------------------------
// What a member is made of

// One characteristic row attached to every built area that a member creates.
struct Caracteristica {
    std::string_view caracteristica;  // COD_CRT_REL
    std::string_view descritor;       // COD_DCR_REL
    std::int64_t quantidade;          // QTD_REL
};

enum class Chave {
    Preenchida,     // column A, cut or filled with zeros on the left to the key width
    Pontuada,       // column A filled to 11 characters, then written 9999.9999.999
    PelaMatricula,  // column A is a registration; the key is the code of the property that holds it
};

// When the measure cells are read: right after the emptiness test (a bad cell then stops the run on
// every filled row), or only where the procedures use the measure.
enum class Leitura { AntesDaContagem, NoUso };

// What MEDIDA_ARE and AUTAREAE_ARE (and, for a created area, the property's total) receive: the
// cell's number as written, all its decimals kept, or its fixed-point value.
enum class Gravacao { ComoEscrita, PontoFixo };

// What a property's number n of built areas leads to.
enum class Casos {
    Completo,   // n >= 2: counted, nothing written; n = 1: its measure corrected; n = 0: an area created
    SoCorrige,  // as Completo, but n = 0 writes nothing
    Aditivo,    // n >= 1: the difference added to one of them; n = 0: an area created; nothing counted
};

struct Marcas {
    std::string_view alteracaoArea = kRecadastra;    // LOGIN_ALT_ARE of a corrected area
    std::string_view alteracaoImovel = kRecadastra;  // LOGIN_ALT_IPT of a corrected property
    std::string_view inclusao = kRecadastra;         // LOGIN_INC_ARE and LOGIN_INC_REL of a created area
    std::string_view usuario = kRecadastra;          // user of the history rows
    std::string_view campo = "ÁREA AUTORIZADA";      // field of the history rows
    std::string_view descricao = "AREA MEDIDA PELO RECADASTRAMENTO";  // DESCRI_ARE of a created area
};

struct Membro;

// The row being worked on, as the engine and a member's own steps see it.
struct Imovel {
    TFPrincipal& form;
    const Membro& membro;
    const LinhaPlanilha& linha;
    std::string chave;
    Amount areaDeTerreno{};  // Mirantel: read with the measures
};

// A column that a member's own step reads, and what for (see ColunaLida).
struct ColunaDoPasso {
    std::string_view coluna;
    std::string_view uso;
};

// A member's own step before the count: false ends the row there, not counted.
struct Filtro {
    bool (*executa)(Imovel&) = nullptr;
    std::span<const std::string_view> instrucoes{};
    std::span<const ColunaDoPasso> colunas{};
    std::string_view motivo{};  // why a row it ends has nothing to do
};

// A member's own step inside a procedure.
struct Passo {
    void (*executa)(Imovel&) = nullptr;
    std::span<const std::string_view> instrucoes{};
};

struct Membro {
    std::string_view nome;
    void (TFPrincipal::*operacao)(const std::string&) = nullptr;
    std::string_view descricao;
    Linhas linhas;  // the rows read: 2 to the row bound less one
    Transacao transacao = Transacao::PorLinha;
    Chave chave = Chave::Preenchida;
    int largura = 9;
    bool verificaImovel = false;  // rows whose key is no property of company 1 are skipped, not counted
    // The measure: the first column always, the others added when they are not empty.
    std::array<std::string_view, 3> medida{};
    Leitura leitura = Leitura::NoUso;
    Gravacao gravacao = Gravacao::ComoEscrita;
    Casos casos = Casos::Completo;
    bool semAreasMarcadas = false;  // built areas marked 1000/0001 are left out, as if not there
    std::string_view zona{};        // COD_ZNA_ARE of a created area
    std::string_view construcao{};  // DTA_CONSTRU_ARE of a created area, DD.MM.YYYY
    std::string_view inclusao{};    // DTA_INC_ARE of a created area
    std::span<const Caracteristica> caracteristicas{};
    Marcas marcas{};
    Filtro antesDaContagem{};       // after the emptiness test, before the measures are read early
    Passo noInicioDaAtualizacao{};  // first statement of the update procedure
    Passo noInicioDaInclusao{};     // first statement of the insert procedure
    Passo aposIncluirArea{};        // between the created area and its characteristics
};

// ---------------------------------------------------------------------------------------------
// Members' own steps

// Mirantel: column B holds the property's land area.
constexpr ColunaDoPasso kColunasDaAreaDeTerreno[] = {
    {"B",
     "área do terreno (número), gravada em todas as áreas de terreno do imóvel; lida em toda linha com "
     "código"}};
bool leAreaDeTerreno(Imovel& imovel) {
    imovel.areaDeTerreno = imovel.linha.celula("B").quantia();
    return true;
}

// Mirantel: the land area goes to every land-area row of the property before its built area changes.
void gravaAreaDeTerreno(Imovel& imovel) {
    imovel.form.QVerifica.execute(std::string(kGravaAreaDeTerreno),
                                  {imovel.areaDeTerreno, std::string(kRecadastra), imovel.chave});
}
constexpr std::string_view kInstrucoesDaAreaDeTerreno[] = {kGravaAreaDeTerreno};

// Ravinela: a property that receives a built area has characteristic 0015 of its existing rows set
// to descriptor 0005.
void redefineDescritor0015(Imovel& imovel) {
    imovel.form.QVerifica.execute(std::string(kDescritor0015), {imovel.chave});
}
constexpr std::string_view kInstrucoesDoDescritor0015[] = {kDescritor0015};

// Pradelo: a row whose measured area (K) is the very text of the area beside it (J), or that has no
// measured area, has nothing to apply.
constexpr ColunaDoPasso kColunasDaComparacao[] = {
    {"J", "área anterior, comparada como texto com a de K"},
    {"K", "a linha em que K repete o texto de J, ou está vazia, é ignorada"}};
bool comparaAreas(Imovel& imovel) {
    const std::string medida = imovel.linha.celula("K").aparado();
    const std::string comparada = imovel.linha.celula("J").aparado();
    return medida != comparada && !medida.empty();
}

// Pradelo: a property that receives a built area has two characteristics of its land area set.
struct DescritorDoTerreno {
    std::string_view caracteristica;
    std::string_view descritor;
};
constexpr DescritorDoTerreno kDescritoresDoTerrenoPradelo[] = {{"0021", "0006"}, {"0023", "0002"}};

void marcaCaracteristicasDoTerreno(Imovel& imovel) {
    auto& q = imovel.form.QVerifica;
    q.open(std::string(kAreaDeTerreno), {imovel.chave});
    if (q.isEmpty()) {
        q.close();
        return;  // no land area: the built area is still created
    }
    const std::int64_t terreno = q.asInteger("COD_ARE");
    q.close();
    for (const auto& [caracteristica, descritor] : kDescritoresDoTerrenoPradelo)
        q.execute(std::string(kDescritorDoTerreno),
                  {std::string(descritor), terreno, std::string(caracteristica)});
}
constexpr std::string_view kInstrucoesDoTerrenoPradelo[] = {kAreaDeTerreno, kDescritorDoTerreno};

// ---------------------------------------------------------------------------------------------
// Characteristic tables: the rows attached, in this order, to every built area a member creates.

constexpr Caracteristica kCaracteristicasTresmarco[] = {
    {"0042", "0002", 0}, {"0043", "0001", 0}, {"0044", "0001", 0}, {"0045", "0001", 0}, {"0046", "0003", 0},
    {"0047", "0003", 0}, {"0048", "0004", 0}, {"0049", "0002", 0}, {"0050", "0004", 0}, {"0051", "0003", 0},
    {"0052", "0003", 0}, {"0053", "0001", 0}, {"0999", "0001", 1},
};
constexpr Caracteristica kCaracteristicasCaldoria[] = {
    {"0024", "0001", 0}, {"0028", "0001", 0}, {"0029", "0001", 0}, {"0030", "0004", 0}, {"0031", "0001", 0},
    {"0032", "0002", 0}, {"0033", "0003", 0}, {"0034", "0003", 0}, {"0035", "0002", 0}, {"0039", "0001", 0},
};
constexpr Caracteristica kCaracteristicasMirantel[] = {
    {"0001", "0001", 0}, {"0002", "0002", 0}, {"0003", "0002", 0}, {"0004", "0003", 0}, {"0005", "0004", 0},
    {"0006", "0006", 0}, {"0007", "0004", 0}, {"0008", "0004", 0}, {"0009", "0003", 0}, {"0010", "0003", 0},
    {"0011", "0002", 0}, {"0012", "0002", 0}, {"0013", "0003", 0}, {"0014", "0003", 0}, {"0015", "0003", 0},
    {"0016", "0003", 0}, {"0017", "0002", 0},
};
constexpr Caracteristica kCaracteristicasSolvenda[] = {
    {"0001", "0002", 0}, {"0005", "0002", 0}, {"0006", "0002", 0}, {"0007", "0004", 0}, {"0008", "0005", 0},
    {"0009", "0004", 0}, {"0010", "0004", 0}, {"0011", "0006", 0}, {"0012", "0007", 0}, {"0013", "0006", 0},
    {"0014", "0001", 0}, {"0015", "0001", 0}, {"0016", "0001", 0}, {"0017", "0003", 0}, {"0018", "0007", 0},
};
constexpr Caracteristica kCaracteristicasRavinela[] = {
    {"0021", "0002", 0}, {"0022", "0010", 0}, {"0023", "0017", 0}, {"0024", "0021", 0},
    {"0025", "0001", 0}, {"0026", "0002", 0}, {"0031", "0000", 0},
};
constexpr Caracteristica kCaracteristicasTavoreli[] = {
    {"0015", "0001", 0}, {"0016", "0002", 0}, {"0017", "0002", 0}, {"0018", "0002", 0}, {"0019", "0003", 0},
    {"0002", "0006", 0}, {"0020", "0003", 0}, {"0021", "0004", 0}, {"0022", "0004", 0}, {"0023", "0004", 0},
    {"0024", "0003", 0}, {"0025", "0003", 0}, {"0026", "0002", 0}, {"0027", "0003", 0}, {"0028", "0001", 0},
};
constexpr Caracteristica kCaracteristicasLindoval[] = {
    {"0256", "0001", 0}, {"0260", "0002", 0}, {"0265", "0003", 0}, {"0270", "0002", 0},
    {"0275", "0002", 0}, {"0280", "0002", 0}, {"0285", "0003", 0}, {"0290", "0001", 0},
    {"0305", "0001", 0}, {"0311", "0004", 0}, {"0315", "0002", 0},
};
constexpr Caracteristica kCaracteristicasPradelo[] = {
    {"0013", "0004", 0}, {"0007", "0002", 0}, {"0008", "0001", 0}};
constexpr Caracteristica kCaracteristicasCorvanha[] = {{"0004", "0001", 0}, {"0005", "0030", 0}};
constexpr Caracteristica kCaracteristicasMarolanda[] = {{"0001", "0001", 0}};

// ---------------------------------------------------------------------------------------------
// The member table: every routine of the family and all of its parameters.

constexpr Membro kMembros[] = {
    {
        .nome = "RecadastramentoTresmarco",
        .operacao = &TFPrincipal::RecadastramentoTresmarco,
        .descricao = "Recadastramento de áreas construídas de Tresmarco",
        .linhas = {2, 9999},
        .largura = 9,
        .medida = {"B"},
        .zona = "00001",
        .construcao = "13.12.2014",
        .inclusao = "23.12.2014",
        .caracteristicas = kCaracteristicasTresmarco,
    },
    {
        .nome = "RecadastramentoCaldoria",
        .operacao = &TFPrincipal::RecadastramentoCaldoria,
        .descricao = "Recadastramento de áreas construídas de Caldoria",
        .linhas = {2, 9999},
        .largura = 13,
        .medida = {"B"},
        .zona = "00003",
        .construcao = "05.01.2015",
        .inclusao = "05.01.2015",
        .caracteristicas = kCaracteristicasCaldoria,
    },
    {
        .nome = "RecadastramentoMirantel",
        .operacao = &TFPrincipal::RecadastramentoMirantel,
        .descricao = "Recadastramento de Mirantel com área de terreno",
        .linhas = {2, 999},
        .largura = 9,
        .medida = {"D", "E", "F"},
        .leitura = Leitura::AntesDaContagem,
        .gravacao = Gravacao::PontoFixo,
        .zona = "00002",
        .construcao = "22.08.2017",
        .inclusao = "22.08.2017",
        .caracteristicas = kCaracteristicasMirantel,
        .antesDaContagem = {&leAreaDeTerreno, {}, kColunasDaAreaDeTerreno},
        .noInicioDaAtualizacao = {&gravaAreaDeTerreno, kInstrucoesDaAreaDeTerreno},
        .noInicioDaInclusao = {&gravaAreaDeTerreno, kInstrucoesDaAreaDeTerreno},
    },
    {
        .nome = "RecadastramentoSolvenda",
        .operacao = &TFPrincipal::RecadastramentoSolvenda,
        .descricao = "Recadastramento de Solvenda em uma transação",
        .linhas = {2, 2599},
        .transacao = Transacao::Propria,
        .largura = 6,
        .verificaImovel = true,
        .medida = {"D"},
        .leitura = Leitura::AntesDaContagem,
        .gravacao = Gravacao::PontoFixo,
        .zona = "00030",
        .construcao = "19.12.2017",
        .inclusao = "19.12.2017",
        .caracteristicas = kCaracteristicasSolvenda,
        .marcas = {.alteracaoArea = kMarcaDaAtualizacao1, .alteracaoImovel = kMarcaDaAtualizacao1},
    },
    {
        .nome = "RecadastramentoRavinela",
        .operacao = &TFPrincipal::RecadastramentoRavinela,
        .descricao = "Recadastramento de Ravinela em uma transação",
        .linhas = {2, 3899},
        .transacao = Transacao::Propria,
        .largura = 9,
        .verificaImovel = true,
        .medida = {"H"},
        .leitura = Leitura::AntesDaContagem,
        .gravacao = Gravacao::PontoFixo,
        .zona = "00001",
        .construcao = "19.12.2017",
        .inclusao = "19.12.2017",
        .caracteristicas = kCaracteristicasRavinela,
        .marcas = {.alteracaoArea = kMarcaDaAtualizacao1, .alteracaoImovel = kMarcaDaAtualizacao1},
        .aposIncluirArea = {&redefineDescritor0015, kInstrucoesDoDescritor0015},
    },
    {
        .nome = "RecadastramentoNortelha",
        .operacao = &TFPrincipal::RecadastramentoNortelha,
        .descricao = "Corrige áreas construídas existentes de Nortelha",
        .linhas = {2, 9999},
        .largura = 9,
        .medida = {"B"},
        .casos = Casos::SoCorrige,
    },
    {
        .nome = "RecadastramentoVarjolim",
        .operacao = &TFPrincipal::RecadastramentoVarjolim,
        .descricao = "Corrige áreas construídas de Varjolim (sem as marcadas 1000)",
        .linhas = {2, 9999},
        .largura = 9,
        .medida = {"B"},
        .casos = Casos::SoCorrige,
        .semAreasMarcadas = true,
    },
    {
        .nome = "RecadastramentoTavoreli",
        .operacao = &TFPrincipal::RecadastramentoTavoreli,
        .descricao = "Recadastramento de Tavoreli pela matrícula",
        .linhas = {2, 3899},
        .transacao = Transacao::Propria,
        .chave = Chave::PelaMatricula,
        .medida = {"E"},
        .leitura = Leitura::AntesDaContagem,
        .gravacao = Gravacao::PontoFixo,
        .zona = "00003",
        .construcao = "19.12.2017",
        .inclusao = "19.12.2017",
        .caracteristicas = kCaracteristicasTavoreli,
        .marcas = {.alteracaoArea = kMarcaDaAtualizacao1, .alteracaoImovel = kMarcaDaAtualizacao1},
    },
    {
        .nome = "RecadastramentoLindoval",
        .operacao = &TFPrincipal::RecadastramentoLindoval,
        .descricao = "Recadastramento de áreas construídas de Lindoval",
        .linhas = {2, 9999},
        .largura = 8,
        .medida = {"I"},
        .zona = "00002",
        .construcao = "23.01.2015",
        .inclusao = "23.01.2015",
        .caracteristicas = kCaracteristicasLindoval,
    },
    {
        .nome = "RecadastramentoPradelo",
        .operacao = &TFPrincipal::RecadastramentoPradelo,
        .descricao = "Recadastramento de áreas construídas de Pradelo",
        .linhas = {2, 2599},
        .chave = Chave::Pontuada,
        .largura = 11,
        .verificaImovel = true,
        .medida = {"K"},
        .zona = "00004",
        .construcao = "01.03.2016",
        .inclusao = "01.03.2016",
        .caracteristicas = kCaracteristicasPradelo,
        .antesDaContagem = {&comparaAreas,
                            {},
                            kColunasDaComparacao,
                            "a área medida (K) está vazia ou é igual à área ao lado (J)"},
        .noInicioDaInclusao = {&marcaCaracteristicasDoTerreno, kInstrucoesDoTerrenoPradelo},
    },
    {
        .nome = "RecadastramentoEsmeralim",
        .operacao = &TFPrincipal::RecadastramentoEsmeralim,
        .descricao = "Recadastramento aditivo de áreas construídas de Esmeralim",
        .linhas = {2, 9999},
        .largura = 9,
        .medida = {"B"},
        .casos = Casos::Aditivo,
        .zona = "00001",
        .construcao = "23.01.2015",
        .inclusao = "23.01.2015",
    },
    {
        .nome = "RecadastramentoCorvanha",
        .operacao = &TFPrincipal::RecadastramentoCorvanha,
        .descricao = "Recadastramento aditivo de áreas construídas de Corvanha",
        .linhas = {2, 783},
        .largura = 11,
        .medida = {"C"},
        .casos = Casos::Aditivo,
        .zona = "00001",
        .construcao = "09.05.2018",
        .inclusao = "09.05.2018",
        .caracteristicas = kCaracteristicasCorvanha,
    },
    {
        .nome = "RecadastramentoMarolanda",
        .operacao = &TFPrincipal::RecadastramentoMarolanda,
        .descricao = "Recadastramento de Marolanda medido pela MURKO",
        .linhas = {2, 1642},
        .largura = 9,
        .medida = {"J"},
        .casos = Casos::Aditivo,
        .zona = "00001",
        .construcao = "06.11.2018",
        .inclusao = "06.11.2018",
        .caracteristicas = kCaracteristicasMarolanda,
        .marcas = {.alteracaoArea = kMurko,
                   .alteracaoImovel = kRecadastra,
                   .inclusao = kMurko,
                   .usuario = kMurko,
                   .campo = "ÁREA MEDIDA PELA MURKO",
                   .descricao = "AREA MEDIDA PELO RECADASTRAMENTO MURKO"},
    },
};

consteval bool membrosCoerentes() {
    for (const Membro& m : kMembros) {
        if (m.linhas.primeira != 2 || m.medida[0].empty()) return false;
        // A sum of cells has no written form of its own: it is stored as its fixed-point value.
        if (m.gravacao == Gravacao::ComoEscrita && !m.medida[1].empty()) return false;
        if (m.casos != Casos::SoCorrige && (m.zona.empty() || m.construcao.empty() || m.inclusao.empty()))
            return false;
    }
    return true;
}
static_assert(membrosCoerentes());

consteval const Membro& membro(std::string_view nome) {
    for (const Membro& m : kMembros)
        if (m.nome == nome) return m;
    throw "not a member of the re-registration table";
}

// ---------------------------------------------------------------------------------------------
// The engine

// A statement over the built areas of a property; for a member that leaves out the marked areas,
// over the others only.
std::string sobreAsAreas(std::string_view instrucao, const Membro& m) {
    std::string texto(instrucao);
    if (m.semAreasMarcadas) texto += kSemAreasMarcadas;
    return texto;
}

// The measure of a row: its fixed-point value, which the history rows and every computed total use,
// and the value stored as the area's measure.
struct Medida {
    Amount valor;
    std::optional<Celula> comoEscrita;  // the cell, for a member that stores the number as written

    // Converted where it is stored, so that an error stops the row at that statement.
    banco::Param gravada() const {
        return comoEscrita ? banco::Param(comoEscrita->decimal()) : banco::Param(valor);
    }
};

Medida leMedida(const Membro& m, const LinhaPlanilha& linha) {
    const Celula primeira = linha.celula(m.medida[0]);
    Medida medida{primeira.quantia(), std::nullopt};
    for (const std::string_view coluna : std::span(m.medida).subspan(1)) {
        if (coluna.empty()) continue;
        const Celula parte = linha.celula(coluna);
        if (!parte.vazia()) medida.valor += parte.quantia();
    }
    if (m.gravacao == Gravacao::ComoEscrita) medida.comoEscrita = primeira;
    return medida;
}

std::string chaveDaLinha(const Membro& m, const Celula& codigo) {
    switch (m.chave) {
        case Chave::Preenchida:
            return funcoes::ZerosAEsquerda(m.largura, codigo.texto());
        case Chave::Pontuada: {
            const std::string digitos = funcoes::ZerosAEsquerda(m.largura, codigo.texto());
            return utf8::substring(digitos, 0, 4) + "." + utf8::substring(digitos, 4, 4) + "." +
                   utf8::substring(digitos, 8, 3);
        }
        case Chave::PelaMatricula:
            return codigo.aparado();
    }
    return {};
}

// The local date and time as the history rows record it: DD.MM.YYYY HH:MM:SS.
std::string momentoAtual() {
    // The second as std::time counts it (a coarser clock than system_clock::now on some systems);
    // the run goes on a thread of the form, where std::localtime's shared result is not safe.
    const std::tm agora = platform::localTime(std::chrono::system_clock::from_time_t(std::time(nullptr)));
    char texto[32] = {};
    std::strftime(texto, sizeof texto, "%d.%m.%Y %H:%M:%S", &agora);
    return texto;
}

void registraHistorico(Imovel& imovel, Amount novo, Amount velho) {
    const Marcas& marcas = imovel.membro.marcas;
    imovel.form.Grava_IPHisAlteracao("1", std::string(marcas.usuario), imovel.chave, momentoAtual(),
                                     std::string(marcas.campo), novo, velho);
}

Amount quantiaDe(banco::Query& q, const std::string& instrucao, const std::string& chave,
                 std::string_view coluna) {
    q.open(instrucao, {chave});
    const Amount valor = q.asAmount(coluna);  // null, or no row, reads as 0
    q.close();
    return valor;
}

// The property has one built area (for an additive member, one or more): its measure is corrected
// and the property's total moved by the difference.
void atualiza(Imovel& imovel, std::optional<Medida>& medida) {
    const Membro& m = imovel.membro;
    auto& q = imovel.form.QVerifica;
    const std::string& chave = imovel.chave;
    if (m.noInicioDaAtualizacao.executa) m.noInicioDaAtualizacao.executa(imovel);

    const Amount anterior = quantiaDe(q, sobreAsAreas(kMaiorMedida, m), chave, "MEDIDA");
    Amount total = quantiaDe(q, std::string(kTotalDoImovel), chave, "TOTAL");
    if (total == Amount{}) total = anterior;  // no total recorded: the area was the whole of it
    if (!medida) medida = leMedida(m, imovel.linha);
    const Amount diferenca = medida->valor - anterior;
    total += diferenca;  // no bound: the total may fall below zero

    if (m.casos == Casos::Aditivo) {
        q.open(std::string(kAreaQueRecebe), {chave});
        const std::int64_t area = q.asInteger("COD_ARE");
        q.close();
        // The database adds to the stored values: a null measure stays null.
        q.execute(std::string(kSomaNaArea),
                  {diferenca, diferenca, std::string(m.marcas.alteracaoArea), chave, area});
    } else {
        q.execute(sobreAsAreas(kAtualizaArea, m),
                  {medida->gravada(), medida->gravada(), std::string(m.marcas.alteracaoArea), chave});
    }
    registraHistorico(imovel, medida->valor, anterior);
    q.execute(std::string(kAtualizaTotal), {total, std::string(m.marcas.alteracaoImovel), chave});
}

// The property has no built area: one is created with the member's constants and characteristics,
// and the property's total becomes the measure.
void inclui(Imovel& imovel, std::optional<Medida>& medida) {
    const Membro& m = imovel.membro;
    auto& q = imovel.form.QVerifica;
    const std::string& chave = imovel.chave;
    if (m.noInicioDaInclusao.executa) m.noInicioDaInclusao.executa(imovel);

    if (!medida) medida = leMedida(m, imovel.linha);
    registraHistorico(imovel, medida->valor, Amount{});
    q.execute(std::string(kIncluiArea),
              {chave, std::string(m.zona), std::string(m.marcas.descricao),
               banco::parseDate(std::string(m.construcao)), medida->gravada(), medida->gravada(),
               std::string(m.marcas.inclusao), banco::parseDate(std::string(m.inclusao))});
    if (m.aposIncluirArea.executa) m.aposIncluirArea.executa(imovel);
    for (const Caracteristica& c : m.caracteristicas)
        q.execute(std::string(kIncluiCaracteristica),
                  {std::string(c.caracteristica), std::string(c.descritor), c.quantidade,
                   std::string(m.marcas.inclusao)});
    // The created area is the property's whole built area, whatever total it had.
    q.execute(std::string(kAtualizaTotal), {medida->gravada(), std::string(kRecadastra), chave});
}

Desfecho recadastraLinha(TFPrincipal& form, const Membro& m, LinhaPlanilha& linha, int& quantidade) {
    auto& q = form.QVerifica;
    const Celula codigo = linha.celula("A");
    Imovel imovel{form, m, linha, chaveDaLinha(m, codigo)};
    linha.mostra(form.Label5, imovel.chave);  // an empty row shows its key of zeros

    if (m.verificaImovel) {
        q.open(std::string(kExisteImovel), {imovel.chave});
        const bool existe = !q.isEmpty();
        q.close();
        if (!existe) return linha.ignora("o imóvel " + imovel.chave + " não existe");
    }
    if (m.chave == Chave::PelaMatricula) {
        q.open(std::string(kImovelDaMatricula), {codigo.aparado()});
        const bool achado = !q.isEmpty();
        if (achado) imovel.chave = q.asString("COD_IPT");
        q.close();
        if (!achado) return linha.ignora("nenhum imóvel tem a matrícula \"" + codigo.aparado() + "\"");
    }
    if (codigo.vazia()) return linha.ignora("coluna A vazia");

    if (m.antesDaContagem.executa && !m.antesDaContagem.executa(imovel))
        return linha.ignora(std::string(m.antesDaContagem.motivo));
    std::optional<Medida> medida;
    if (m.leitura == Leitura::AntesDaContagem) medida = leMedida(m, linha);

    q.open(sobreAsAreas(kContaAreas, m), {imovel.chave});
    const std::int64_t areas = q.asInteger("QTD");
    q.close();

    if (m.casos == Casos::Aditivo ? areas >= 1 : areas == 1) {
        atualiza(imovel, medida);
        return Desfecho::Aplicada;
    }
    if (areas >= 2) {
        ++quantidade;  // more than one built area: which one was measured is not known
        return linha.ignora(
            fmt::format("o imóvel tem {} áreas edificadas: não se sabe qual foi medida", areas));
    }
    if (m.casos == Casos::SoCorrige) return linha.ignora("o imóvel não tem área edificada a corrigir");
    inclui(imovel, medida);
    return Desfecho::Aplicada;
}

// A member reads the property's areas and totals in each row before it writes: read ahead, the
// answers for a window of rows come in a few requests.
ReadAheadDeclaration readAheadDoMembro(const Membro& m) {
    const bool leTerreno =
        std::find(m.noInicioDaInclusao.instrucoes.begin(), m.noInicioDaInclusao.instrucoes.end(),
                  kAreaDeTerreno) != m.noInicioDaInclusao.instrucoes.end();
    ReadAheadDeclaration readAhead;
    if (m.verificaImovel) readAhead.consultas.push_back({std::string(kExisteImovel)});
    if (m.chave == Chave::PelaMatricula) readAhead.consultas.push_back({std::string(kImovelDaMatricula)});
    readAhead.consultas.push_back({sobreAsAreas(kContaAreas, m)});
    readAhead.consultas.push_back({sobreAsAreas(kMaiorMedida, m)});
    readAhead.consultas.push_back({std::string(kTotalDoImovel)});
    if (m.casos == Casos::Aditivo) readAhead.consultas.push_back({std::string(kAreaQueRecebe)});
    if (leTerreno) readAhead.consultas.push_back({std::string(kAreaDeTerreno)});

    readAhead.pede = [&m, leTerreno](ReadAheadWindow& janela) {
        const auto pedeDoImovel = [&](const std::string& chave) {
            janela.pede(sobreAsAreas(kContaAreas, m), {chave});
            janela.pede(sobreAsAreas(kMaiorMedida, m), {chave});
            janela.pede(std::string(kTotalDoImovel), {chave});
            if (m.casos == Casos::Aditivo) janela.pede(std::string(kAreaQueRecebe), {chave});
            if (leTerreno) janela.pede(std::string(kAreaDeTerreno), {chave});
        };
        std::vector<std::string> matriculas;
        for (int r = janela.primeira(); r <= janela.ultima(); ++r) {
            const Celula codigo(fmt::format("A{}", r), janela.texto("A", r));
            const std::string chave = chaveDaLinha(m, codigo);
            if (m.verificaImovel) janela.pede(std::string(kExisteImovel), {chave});
            if (m.chave == Chave::PelaMatricula) {
                janela.pede(std::string(kImovelDaMatricula), {codigo.aparado()});
                if (!codigo.vazia()) matriculas.push_back(codigo.aparado());
            } else if (!codigo.vazia()) {
                pedeDoImovel(chave);
            }
        }
        // The property of a registration is an answer itself: its lookups follow it.
        if (!matriculas.empty()) {
            janela.busca();
            for (const std::string& matricula : matriculas) {
                const auto imovel = janela.primeiraLinha(std::string(kImovelDaMatricula), {matricula});
                if (!imovel.empty()) pedeDoImovel(imovel.front());
            }
        }
    };
    return readAhead;
}

void recadastra(TFPrincipal& form, const Membro& m, const std::string& nomearq) {
    int quantidade = 0;  // properties left alone for having two or more built areas
    {
        const auto planilha = form.AbrePlanilha(nomearq);
        const bool propria = m.transacao == Transacao::Propria;
        if (propria) form.IniciaTransacao();
        const ReadAheadDeclaration readAhead = readAheadDoMembro(m);
        form.PercorrePlanilha(
            planilha, [&](LinhaPlanilha& linha) { return recadastraLinha(form, m, linha, quantidade); },
            &readAhead);
        if (propria) form.ConfirmaTransacao();
    }  // the workbook is released before the closing message
    form.ShowMessage("Quantidade " + std::to_string(quantidade));
}

// Every statement text the engine can run for a member.
std::vector<std::string> instrucoes(const Membro& m) {
    std::vector<std::string> textos;
    auto inclui = [&](std::string texto) {
        for (const auto& existente : textos)
            if (existente == texto) return;
        textos.push_back(std::move(texto));
    };
    auto incluiTodas = [&](std::span<const std::string_view> lista) {
        for (const auto texto : lista) inclui(std::string(texto));
    };
    const auto historico = [&] {
        inclui(std::string(kChaveDoHistorico));
        inclui(std::string(kIncluiHistorico));
    };
    if (m.verificaImovel) inclui(std::string(kExisteImovel));
    if (m.chave == Chave::PelaMatricula) inclui(std::string(kImovelDaMatricula));
    incluiTodas(m.antesDaContagem.instrucoes);
    inclui(sobreAsAreas(kContaAreas, m));
    incluiTodas(m.noInicioDaAtualizacao.instrucoes);
    inclui(sobreAsAreas(kMaiorMedida, m));
    inclui(std::string(kTotalDoImovel));
    if (m.casos == Casos::Aditivo) {
        inclui(std::string(kAreaQueRecebe));
        inclui(std::string(kSomaNaArea));
    } else {
        inclui(sobreAsAreas(kAtualizaArea, m));
    }
    historico();
    inclui(std::string(kAtualizaTotal));
    if (m.casos != Casos::SoCorrige) {
        incluiTodas(m.noInicioDaInclusao.instrucoes);
        inclui(std::string(kIncluiArea));
        incluiTodas(m.aposIncluirArea.instrucoes);
        if (!m.caracteristicas.empty()) inclui(std::string(kIncluiCaracteristica));
    }
    return textos;
}

template <std::size_t I>
std::vector<std::string> instrucoesDoMembro() {
    return instrucoes(kMembros[I]);
}

// The columns a member reads: the key in A, its measure and those of its own steps, each once (a
// column read for two things says both).
std::vector<ColunaLida> colunas(const Membro& m) {
    std::vector<ColunaLida> lidas;
    const auto le = [&](std::string_view coluna, const std::string& uso) {
        for (ColunaLida& lida : lidas) {
            if (lida.coluna == coluna) {
                lida.uso += "; " + uso;
                return;
            }
        }
        lidas.push_back({std::string(coluna), uso});
    };
    switch (m.chave) {
        case Chave::Preenchida:
            le("A",
               fmt::format("código do imóvel, completado com zeros à esquerda até {} caracteres", m.largura));
            break;
        case Chave::Pontuada:
            le("A",
               fmt::format("código do imóvel, completado com zeros à esquerda até {} caracteres e escrito "
                           "9999.9999.999",
                           m.largura));
            break;
        case Chave::PelaMatricula:
            le("A",
               "matrícula do imóvel, como escrita: o imóvel é o de menor código com essa matrícula, e a "
               "linha de uma matrícula sem imóvel é ignorada");
            break;
    }
    le("A", m.verificaImovel ? "a linha com A vazia, ou de código sem imóvel, é ignorada"
                             : "a linha com A vazia é ignorada");
    const std::string quando = m.leitura == Leitura::AntesDaContagem
                                   ? "lida em toda linha com código"
                                   : "lida só onde uma área é corrigida ou criada";
    const std::string gravada = m.gravacao == Gravacao::ComoEscrita
                                    ? "gravada como escrita, com todas as decimais que a coluna guarda"
                                    : "gravada com 4 decimais";
    le(m.medida[0],
       fmt::format("área construída medida (número, com vírgula ou ponto decimal), {}; {}", gravada, quando));
    for (const std::string_view parte : std::span(m.medida).subspan(1)) {
        if (!parte.empty())
            le(parte,
               fmt::format("parcela da área construída, somada à de {} quando preenchida", m.medida[0]));
    }
    for (const ColunaDoPasso& coluna : m.antesDaContagem.colunas) le(coluna.coluna, std::string(coluna.uso));
    return lidas;
}

template <std::size_t... I>
bool registraMembros(std::index_sequence<I...>) {
    (RegistraRotina({
         .nome = kMembros[I].nome,
         .subsistema = Subsistema::Recadastramento,
         .linhas = kMembros[I].linhas,
         .transacao = kMembros[I].transacao,
         .descricao = kMembros[I].descricao,
         .comPlanilha = kMembros[I].operacao,
         .instrucoes = &instrucoesDoMembro<I>,
         .colunas = colunas(kMembros[I]),
     }),
     ...);
    return true;
}

const bool registrados = registraMembros(std::make_index_sequence<std::size(kMembros)>());

}  // namespace

void TFPrincipal::RecadastramentoTresmarco(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoTresmarco"), nomearq);
}
void TFPrincipal::RecadastramentoCaldoria(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoCaldoria"), nomearq);
}
void TFPrincipal::RecadastramentoMirantel(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoMirantel"), nomearq);
}
void TFPrincipal::RecadastramentoSolvenda(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoSolvenda"), nomearq);
}
void TFPrincipal::RecadastramentoRavinela(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoRavinela"), nomearq);
}
void TFPrincipal::RecadastramentoNortelha(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoNortelha"), nomearq);
}
void TFPrincipal::RecadastramentoVarjolim(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoVarjolim"), nomearq);
}
void TFPrincipal::RecadastramentoTavoreli(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoTavoreli"), nomearq);
}
void TFPrincipal::RecadastramentoLindoval(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoLindoval"), nomearq);
}
void TFPrincipal::RecadastramentoPradelo(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoPradelo"), nomearq);
}
void TFPrincipal::RecadastramentoEsmeralim(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoEsmeralim"), nomearq);
}
void TFPrincipal::RecadastramentoCorvanha(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoCorvanha"), nomearq);
}
void TFPrincipal::RecadastramentoMarolanda(const std::string& nomearq) {
    recadastra(*this, membro("RecadastramentoMarolanda"), nomearq);
}

}  // namespace principal
