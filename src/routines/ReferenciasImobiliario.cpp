// Register and reference-table updates: values of the urban-property register (street sections,
// land base codes, zones, land characteristics) and the link of a business to its property.

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "principal/ConfereAPlanilha.h"
#include "principal/TFPrincipal.h"
#include "routines/Referencias.h"

namespace principal {

namespace {

// Street sections: the valuation factor of buildings of both years, and the ITBI value of 2016.
constexpr std::string_view kFatorDaSecao =
    "update IP_SECAO set FATVALORIZACAOEDIF_SCO = ?, LOGIN_INC_SCO = 'MM' where COD_EMP_SCO = 1 and "
    "ANO_STR_SCO in (2015, 2016) and SETOR_SCO = ? and QUADRA_SCO = ? and COD_LOG_SCO = ? and CODD_SCO = ?";
constexpr std::string_view kValorItbiDaSecao =
    "update IP_SECAO set VALOR_SCO = ? where COD_EMP_SCO = 1 and ANO_STR_SCO = 2016 and COD_LOG_SCO = ? and "
    "SETOR_SCO = ? and QUADRA_SCO = ? and CODD_SCO = ? and TPDEFINICAO_SCO = 'ITBI'";
constexpr int kLarguraSetorEQuadra = 3;

// The base code of the land areas (a table of its own) and the property of a business.
constexpr std::string_view kBaseDoTerreno =
    "update IP_CAD_AREA set BASE = ? where COD_EMP_ARE = 1 and TP_ARE = 'T' and COD_IPT_ARE = ?";
constexpr std::string_view kImovelDaEmpresa =
    "update LI_MOBIL set COD_IPT_MBL = ? where COD_EMP_MBL = 1 and COD_MBL = ?";
constexpr int kLarguraCodigo = 9;

// The zone of the land areas of a street, limited to some neighbourhoods and to one block when
// the row gives them. The block is compared after the database pads it with zeros to 5.
constexpr std::string_view kZonaDoLogradouro =
    "update IP_CAD_AREAS set COD_ZNA_ARE = ?, LOGIN_ALT_ARE = '#RECADA#' where COD_EMP_ARE = 1 and "
    "TP_ARE = 'T' and exists (select 1 from IP_CAD_IPTU where COD_EMP_IPT = IP_CAD_AREAS.COD_EMP_ARE and "
    "COD_IPT = IP_CAD_AREAS.COD_IPT_ARE and COD_LOG_IPT = ?";
constexpr std::string_view kCondicaoDosBairros = " and COD_BAI_IPT in (";
constexpr std::string_view kCondicaoDaQuadra = " and lpad(QUADRA_IPT, 5, '0') = ?";
constexpr int kLarguraZonaEQuadra = 5;

// The land characteristic 7010 with its quantity, and the mark 0002 of the property.
constexpr std::string_view kApagaCaracteristica =
    "DELETE FROM IP_REL_AREAS WHERE COD_EMP_REL=1 AND COD_CRT_REL='7010' ";
constexpr std::string_view kAreaDeTerreno =
    "select COD_ARE from IP_CAD_AREAS where COD_EMP_ARE = 1 and TP_ARE = 'T' and COD_IPT_ARE = ?";
constexpr std::string_view kInsereCaracteristica =
    "insert into IP_REL_AREAS (COD_REL, COD_EMP_REL, COD_ARE_REL, TP_ARE_REL, COD_CRT_REL, COD_DCR_REL, "
    "QTD_REL, LOGIN_INC_REL) values (gen_id(GEN_IP_REL_AREAS, 1), 1, ?, 'T', '7010', '0001', ?, "
    "'RECADASTRA')";
constexpr std::string_view kMarcaImovel =
    "update IP_CAD_IPTU set COD_STR_IPT = '0002' where COD_EMP_IPT = 1 and COD_IPT = ?";

// The zone update with `bairros` neighbourhood codes (none: no neighbourhood condition) and, when
// asked, a block. Only markers are added: every code is a bound value.
std::string atualizacaoDaZona(std::size_t bairros, bool comQuadra) {
    std::string texto(kZonaDoLogradouro);
    if (bairros > 0) {
        texto += kCondicaoDosBairros;
        for (std::size_t i = 0; i < bairros; ++i) texto += i == 0 ? "?" : ", ?";
        texto += ")";
    }
    if (comQuadra) texto += kCondicaoDaQuadra;
    return texto + ")";
}

constexpr referencias::Importacao kSecoes{.colunaChave = "A"};
constexpr referencias::Importacao kSecaoLagomir{.colunaChave = "A"};
constexpr referencias::Importacao kBaseLagomir{.colunaChave = "A"};
constexpr referencias::Importacao kSorvel{.colunaChave = "A"};
constexpr referencias::Importacao kQuebrantil{.colunaChave = "A", .mostraChave = true};
constexpr referencias::Importacao kFontezul{.limpeza = kApagaCaracteristica,
                                            .colunaChave = "A",
                                            .mostraChave = true,
                                            .larguraDaChave = kLarguraCodigo};

std::vector<std::string> instrucoesDeSecoes() { return {std::string(kFatorDaSecao)}; }
std::vector<std::string> instrucoesDeSecaoLagomir() { return {std::string(kValorItbiDaSecao)}; }
std::vector<std::string> instrucoesDeBaseLagomir() { return {std::string(kBaseDoTerreno)}; }
std::vector<std::string> instrucoesDeSorvel() { return {std::string(kImovelDaEmpresa)}; }
std::vector<std::string> instrucoesDeQuebrantil() {
    return {atualizacaoDaZona(0, false), atualizacaoDaZona(0, true), atualizacaoDaZona(1, false),
            atualizacaoDaZona(3, true)};
}
std::string codigoDoImovel(const std::string& texto, const funcoes::RegionalSettings&) {
    return funcoes::ZerosAEsquerda(kLarguraCodigo, texto);
}

std::vector<std::string> instrucoesDeFontezul() {
    return {std::string(kTamanhoDaColuna), std::string(kApagaCaracteristica), std::string(kAreaDeTerreno),
            std::string(kInsereCaracteristica), std::string(kMarcaImovel)};
}

const RegistraRotina registroSecoes{{
    .nome = "Secoes",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 199},
    .transacao = Transacao::PorLinha,
    .descricao = "Atualiza o fator de valorização das seções de 2015 e 2016",
    .comPlanilha = &TFPrincipal::Secoes,
    .instrucoes = &instrucoesDeSecoes,
    .colunas = {{"A", "setor, comparado como escrito; a linha com A vazia é ignorada"},
                {"B", "quadra, comparada como escrita"},
                {"C", "seção (CODD_SCO)"},
                {"D", "código do logradouro, número inteiro"},
                {"F", "fator de valorização das edificações de 2015 e 2016, gravado como escrito"}},
}};

const RegistraRotina registroSecaoLagomir{{
    .nome = "SecaoLagomir",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 29999},
    .transacao = Transacao::PorLinha,
    .descricao = "Atualiza o valor de ITBI das seções de 2016",
    .comPlanilha = &TFPrincipal::SecaoLagomir,
    .instrucoes = &instrucoesDeSecaoLagomir,
    .colunas = {{"A", fmt::format("setor, completado com zeros à esquerda até {} caracteres; a linha com A "
                                  "vazia é ignorada",
                                  kLarguraSetorEQuadra)},
                {"B", fmt::format("quadra, completada até {} caracteres", kLarguraSetorEQuadra)},
                {"C", "seção (CODD_SCO)"},
                {"D",
                 "código do logradouro, número inteiro; a linha com D vazia é ignorada, e a de um "
                 "logradouro que não é número é listada"},
                {"E", "valor de ITBI de 2016 (número); um valor que não é número para a execução"}},
}};

const RegistraRotina registroBaseLagomir{{
    .nome = "baselagomir",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 1499},
    .transacao = Transacao::PorLinha,
    .descricao = "Grava o código de base nas áreas de terreno",
    .comPlanilha = &TFPrincipal::baselagomir,
    .instrucoes = &instrucoesDeBaseLagomir,
    .colunas = {{"A", "código do imóvel, como escrito; a linha com A vazia é ignorada"},
                {"B", "código de base: só o primeiro caractere é gravado"}},
}};

const RegistraRotina registroSorvel{{
    .nome = "sorvel",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 1499},
    .transacao = Transacao::PorLinha,
    .descricao = "Vincula empresas do cadastro mobiliário aos imóveis",
    .comPlanilha = &TFPrincipal::sorvel,
    .instrucoes = &instrucoesDeSorvel,
    .colunas = {{"A", fmt::format("código da empresa do cadastro mobiliário, completado com zeros à esquerda "
                                  "até {} caracteres; a linha com A vazia é ignorada",
                                  kLarguraCodigo)},
                {"E", fmt::format("código do imóvel, completado até {} caracteres", kLarguraCodigo)}},
}};

const RegistraRotina registroQuebrantil{{
    .nome = "Quebrantil",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 2899},
    .transacao = Transacao::Propria,
    .descricao = "Reatribui a zona das áreas de terreno por logradouro",
    .comPlanilha = &TFPrincipal::Quebrantil,
    .instrucoes = &instrucoesDeQuebrantil,
    .colunas = {{"A", "código do logradouro, número inteiro; a linha com A vazia é ignorada"},
                {"D", fmt::format("zona nova, completada com zeros à esquerda até {} caracteres",
                                  kLarguraZonaEQuadra)},
                {"E", fmt::format("quadras separadas por vírgula, cada uma completada até {} caracteres; "
                                  "vazia: todas as quadras",
                                  kLarguraZonaEQuadra)},
                {"F", "bairros separados por vírgula, números inteiros; vazia: todos os bairros"}},
}};

const RegistraRotina registroFontezul{{
    .nome = "RecadastramentoFontezul",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 9999},
    .transacao = Transacao::PorLinha,
    .descricao = "Marca a característica de terreno 7010 nos imóveis listados",
    .comPlanilha = &TFPrincipal::RecadastramentoFontezul,
    .instrucoes = &instrucoesDeFontezul,
    .colunas = {{.coluna = "A",
                 .uso = fmt::format("código do imóvel, completado com zeros à esquerda até {} caracteres; a "
                                    "linha com A vazia é ignorada, e um imóvel sem área de terreno para a "
                                    "execução",
                                    kLarguraCodigo),
                 .valor = &codigoDoImovel,
                 .chave = true},
                {.coluna = "E",
                 .uso = "quantidade da característica 7010 (número)",
                 .conversao = Conversao::Quantia}},
    .antesDasLinhas =
        {"apaga a característica 7010 de todas as áreas (IP_REL_AREAS), depois de abrir a planilha e "
         "conferir que cada célula das linhas a percorrer pode ser convertida (uma execução retomada não "
         "apaga de novo)"},
}};

}  // namespace

// Sets the valuation factor of buildings (F, as written) of the section of sector A, block B,
// street D and section C, in 2015 and 2016. Sector and block are compared as written.
void TFPrincipal::Secoes(const std::string& nomearq) {
    referencias::importa(*this, nomearq, kSecoes, {.linha = [&](LinhaPlanilha& linha, const Celula& a) {
        const auto fator = linha.celula("F").decimal();
        const std::string quadra = linha.celula("B").aparado();
        const std::int64_t logradouro = linha.celula("D").inteiro();
        const std::string secao = linha.celula("C").aparado();
        return referencias::aplicadaSe(
            referencias::altera(QVerifica, kFatorDaSecao, {fator, a.aparado(), quadra, logradouro, secao}),
            linha, "nenhuma seção de 2015 ou 2016 com esse setor, quadra, logradouro e seção");
    }});
}

// Sets the ITBI value (E) of the 2016 section of street D, sector A and block B (padded to 3) and
// section C. A value that is not a number stops the run; any later error of the row leaves the
// row unchanged and is listed, and the run goes on. The update is the row's only statement and
// its last step, and the database undoes a statement that fails: a listed row wrote nothing.
void TFPrincipal::SecaoLagomir(const std::string& nomearq) {
    referencias::importa(*this, nomearq, kSecaoLagomir, {.linha = [&](LinhaPlanilha& linha, const Celula& a) {
        const funcoes::Amount valor = linha.celula("E").quantia();
        try {
            const Celula d = linha.celula("D");
            if (d.vazia()) return linha.ignora("célula D vazia");
            const std::int64_t logradouro = d.inteiro();
            const std::string setor = funcoes::ZerosAEsquerda(kLarguraSetorEQuadra, a.texto());
            const std::string quadra =
                funcoes::ZerosAEsquerda(kLarguraSetorEQuadra, linha.celula("B").texto());
            const std::string secao = linha.celula("C").aparado();
            return referencias::aplicadaSe(
                referencias::altera(QVerifica, kValorItbiDaSecao, {valor, logradouro, setor, quadra, secao}),
                linha, "nenhuma seção de 2016 com esse logradouro, setor, quadra e seção");
        } catch (const std::exception& erro) {
            return linha.lista(fmt::format("Linha {}: seção não atualizada: {}", linha.numero(),
                                           referencias::textoDoErro(erro)));
        }
    }});
}

// Writes the first character of B as the base code of the land areas of property A (as written).
void TFPrincipal::baselagomir(const std::string& nomearq) {
    referencias::importa(*this, nomearq, kBaseLagomir, {.linha = [&](LinhaPlanilha& linha, const Celula& a) {
        const std::string base = utf8::left(linha.celula("B").aparado(), 1);
        return referencias::aplicadaSe(referencias::altera(QVerifica, kBaseDoTerreno, {base, a.aparado()}),
                                       linha, "o imóvel não tem área de terreno");
    }});
}

// Links business A to property E, both padded to 9 characters.
void TFPrincipal::sorvel(const std::string& nomearq) {
    referencias::importa(*this, nomearq, kSorvel, {.linha = [&](LinhaPlanilha& linha, const Celula& a) {
        const std::string imovel = funcoes::ZerosAEsquerda(kLarguraCodigo, linha.celula("E").texto());
        const std::string empresa = funcoes::ZerosAEsquerda(kLarguraCodigo, a.texto());
        return referencias::aplicadaSe(referencias::altera(QVerifica, kImovelDaEmpresa, {imovel, empresa}),
                                       linha, "a empresa " + empresa + " não existe");
    }});
}

// Moves the land areas of street A into zone D, limited to the neighbourhoods of F and, one update
// per block, to the blocks of E, when given. The whole run is one transaction.
void TFPrincipal::Quebrantil(const std::string& nomearq) {
    referencias::importa(*this, nomearq, kQuebrantil, {.linha = [&](LinhaPlanilha& linha, const Celula& a) {
        const std::int64_t logradouro = a.inteiro();
        const std::string zona = funcoes::ZerosAEsquerda(kLarguraZonaEQuadra, linha.celula("D").texto());
        const std::string quadras = linha.celula("E").aparado();
        const Celula f = linha.celula("F");

        std::vector<banco::Param> bairros;
        if (!f.vazia()) {
            for (const auto& bairro : referencias::separaPorVirgula(f.aparado()))
                bairros.emplace_back(
                    f.converte([&](const std::string&) { return funcoes::parseInteger(bairro); }));
        }
        const auto atualiza = [&](const std::string* quadra) {
            std::vector<banco::Param> valores{zona, logradouro};
            valores.insert(valores.end(), bairros.begin(), bairros.end());
            if (quadra) valores.emplace_back(*quadra);
            return referencias::altera(QVerifica, atualizacaoDaZona(bairros.size(), quadra != nullptr),
                                       valores);
        };

        bool alterou = false;
        if (quadras.empty()) {
            alterou = atualiza(nullptr);
        } else {
            for (const auto& pedaco : referencias::separaPorVirgula(quadras)) {
                const std::string quadra = funcoes::ZerosAEsquerda(kLarguraZonaEQuadra, pedaco);
                alterou = atualiza(&quadra) || alterou;
            }
        }
        return referencias::aplicadaSe(alterou, linha,
                                       "nenhuma área de terreno do logradouro nesses bairros e quadras");
    }});
}

// Removes characteristic 7010 from every area once the workbook is open and its cells convert, then gives it,
// with the quantity of E, to the land area of each property of A and marks the property 0002. A property
// without a land area stops the run.
void TFPrincipal::RecadastramentoFontezul(const std::string& nomeArq) {
    // Each row looks up the land area of its property; the routine writes characteristics and marks
    // properties, never the areas.
    ReadAheadDeclaration readAhead;
    readAhead.consultas = {{std::string(kAreaDeTerreno)}};
    readAhead.pede = [](ReadAheadWindow& janela) {
        for (int r = janela.primeira(); r <= janela.ultima(); ++r) {
            const std::string a = janela.texto("A", r);
            if (!funcoes::Trim(a).empty())
                janela.pede(std::string(kAreaDeTerreno), {funcoes::ZerosAEsquerda(kLarguraCodigo, a)});
        }
    };
    referencias::importa(*this, nomeArq, kFontezul,
                         {.linha =
                              [&](LinhaPlanilha& linha, const Celula& a) {
                                  const std::string imovel = codigoDoImovel(a.texto(), Conexao.regional);
                                  QVerifica.open(std::string(kAreaDeTerreno), {imovel});
                                  if (QVerifica.isEmpty())
                                      throw std::runtime_error(fmt::format(
                                          "o imóvel {} não tem área de terreno (TP_ARE 'T')", imovel));
                                  const std::int64_t area = QVerifica.asInteger("COD_ARE");
                                  QVerifica.close();
                                  const funcoes::Amount quantidade = linha.celula("E").quantia();
                                  QAuxiliar.execute(std::string(kInsereCaracteristica), {area, quantidade});
                                  QAuxiliar.execute(std::string(kMarcaImovel), {imovel});
                                  return Desfecho::Aplicada;
                              },
                          .readAhead = &readAhead});
}

}  // namespace principal
