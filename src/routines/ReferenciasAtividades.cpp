// Register and reference-table updates: the economic-activity codes of the business register and
// their links to service activities.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "principal/ConfereAPlanilha.h"
#include "principal/TFPrincipal.h"
#include "routines/Referencias.h"

namespace principal {

namespace {

// Reloads two tables from a workbook: the CNAE codes, and the links that join each code to an
// activity and a breakdown. Two static records register the routines with their columns and SQL,
// and referencias::importa drives each run, calling back once before the rows and then for a row
// with its key cell. Both routines keep the keys already in the table in memory and insert only
// what is absent. They share LI_CNAE: cnae empties and refills it, while cnaexservicos only adds
// codes to it, so a later cnae run drops added codes that its own workbook lacks.
constexpr std::string_view kApagaCnae = "delete from LI_CNAE";
constexpr std::string_view kCodigosCnae = "select COD_CNA from LI_CNAE where COD_EMP_CNA = 1";
// TITULO_CNA "N": the row is a code, not a heading.
constexpr std::string_view kInsereCnae =
    "insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, ?, ?, 'N')";

// No condition here: links of every COD_EMP_CAT are removed, while the select and the insert below
// deal only with COD_EMP_CAT 1.
constexpr std::string_view kApagaVinculos = "delete from LI_CNAE_ATIVDESDO";
// The column order is the key order: the key names given to ChavesDaTabela and the values looked
// up for each row follow it.
constexpr std::string_view kVinculos =
    "select COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT from LI_CNAE_ATIVDESDO where COD_EMP_CAT = 1";
constexpr std::string_view kInsereVinculo =
    "insert into LI_CNAE_ATIVDESDO (COD_EMP_CAT, COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT) values (1, ?, ?, ?)";

// The heading row of the code list, compared exactly.
constexpr std::string_view kCabecalhoCnae = "Subclasse";
// Total widths after padding, not the number of zeros added: "07" is stored as "000007" and, as a
// breakdown, "02" as "0000002".
constexpr int kLarguraAtividade = 6;
constexpr int kLarguraDesdobramento = 7;

// The key column named here is the cell handed to the row step, so it must agree with the column
// marked .chave in the registration.
constexpr referencias::Importacao kCnae{.limpeza = kApagaCnae, .colunaChave = "F"};
constexpr referencias::Importacao kCnaeXServicos{.limpeza = kApagaVinculos, .colunaChave = "A"};

// Serves both as the .valor of the key columns and in the row steps, so the declared value and the
// written one are derived alike: " 0111-3/01 " gives "0111301".
std::string soDigitos(const std::string& texto, const funcoes::RegionalSettings& regional) {
    return funcoes::SoNumeros(funcoes::Trim(texto), regional);
}

// The activity and the breakdown of a service item "AA.DD", each padded as it is written.
std::string atividadeDoItem(const std::string& item) {
    // Cut by position, not at the separator: "07.02" gives "07", so the cell must carry both
    // digits of the activity.
    return funcoes::ZerosAEsquerda(kLarguraAtividade, utf8::substring(item, 0, 2));
}
std::string desdobramentoDoItem(const std::string& item) {
    // Starts at index 3 to step over the separator at index 2, whichever character that is:
    // "07.02" gives "02".
    return funcoes::ZerosAEsquerda(kLarguraDesdobramento, utf8::substring(item, 3, 2));
}
// Shows both stored parts as one text, "07.02" becoming "000007 0000002". The row step writes them
// to separate columns, hence no .gravadaEm for column C. The unnamed parameter keeps the signature
// that .valor shares with soDigitos.
std::string itemDeServico(const std::string& texto, const funcoes::RegionalSettings&) {
    // Trimmed before the cut, as in the row step: a leading blank would shift both positions.
    const std::string item = funcoes::Trim(texto);
    return atividadeDoItem(item) + " " + desdobramentoDoItem(item);
}

std::vector<std::string> instrucoesDoCnae() {
    return {std::string(kTamanhoDaColuna), std::string(kApagaCnae), std::string(kCodigosCnae),
            std::string(kInsereCnae)};
}

// Lists the LI_CNAE insert too, because a link row can add a missing code. A statement added to
// the routine has to be added here by hand.
std::vector<std::string> instrucoesDoCnaeXServicos() {
    return {std::string(kTamanhoDaColuna), std::string(kApagaVinculos), std::string(kCodigosCnae),
            std::string(kInsereCnae),      std::string(kVinculos),      std::string(kInsereVinculo)};
}

const RegistraRotina registroCnae{{
    .nome = "cnae",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 29999},
    .transacao = Transacao::PorLinha,
    .descricao = "Recarrega a tabela de códigos CNAE",
    .comPlanilha = &TFPrincipal::cnae,
    .instrucoes = &instrucoesDoCnae,
    .colunas = {{.coluna = "F",
                 .uso = "código CNAE, gravado só com os dígitos; a linha com F vazia é ignorada, e também a "
                        "do cabeçalho \"Subclasse\"",
                 .valor = &soDigitos,
                 .gravadaEm = "LI_CNAE.COD_CNA",
                 .chave = true},
                {.coluna = "G",
                 .uso = "descrição do código, gravada da primeira linha em que o código aparece",
                 .gravadaEm = "LI_CNAE.DESCRICAO_CNA"}},
    .antesDasLinhas = {"apaga todas as linhas de LI_CNAE, depois de abrir a planilha e conferir que cada "
                       "célula das linhas a percorrer pode ser gravada (uma execução retomada não apaga de "
                       "novo)",
                       "lê os códigos que LI_CNAE tem, para incluir cada código uma vez"},
}};

const RegistraRotina registroCnaeXServicos{{
    .nome = "cnaexservicos",
    .subsistema = Subsistema::Referencias,
    .linhas = {2, 29999},
    .transacao = Transacao::PorLinha,
    .descricao = "Recarrega os vínculos entre CNAE e serviços",
    .comPlanilha = &TFPrincipal::cnaexservicos,
    .instrucoes = &instrucoesDoCnaeXServicos,
    .colunas = {{.coluna = "A",
                 .uso = "código CNAE, gravado só com os dígitos; a linha com A vazia é ignorada",
                 .valor = &soDigitos,
                 .gravadaEm = "LI_CNAE_ATIVDESDO.COD_CNA_CAT",
                 .chave = true},
                {.coluna = "B",
                 .uso = "descrição, para incluir em LI_CNAE um código que ela ainda não tem",
                 .gravadaEm = "LI_CNAE.DESCRICAO_CNA"},
                {.coluna = "C",
                 .uso = fmt::format("item de serviço \"AA.DD\": os 2 primeiros caracteres são a atividade "
                                    "(completada com zeros à esquerda até {}), o 4º e o 5º o desdobramento "
                                    "(até {})",
                                    kLarguraAtividade, kLarguraDesdobramento),
                 .valor = &itemDeServico}},
    .antesDasLinhas =
        {"apaga todas as linhas de LI_CNAE_ATIVDESDO, depois de abrir a planilha e conferir que cada "
         "célula das linhas a percorrer pode ser gravada (uma execução retomada não apaga de novo)",
         "lê os códigos de LI_CNAE e os vínculos de LI_CNAE_ATIVDESDO, para incluir cada um uma "
         "vez"},
}};

}  // namespace

// Empties LI_CNAE and inserts each code of column F once, with the description (G) of its first
// row. The heading row "Subclasse" is skipped.
void TFPrincipal::cnae(const std::string& nomearq) {
    referencias::ChavesDaTabela codigos(kCodigosCnae, {"COD_CNA"});
    // A fresh run loads the keys after the delete, so the set starts empty. A resumed run does not
    // delete again, and loading then brings back the codes already inserted, which keeps them from
    // being inserted twice.
    referencias::importa(*this, nomearq, kCnae,
                         {.antesDoPercurso = [&] { codigos.carrega(QVerifica); },
                          .linha =
                              [&](LinhaPlanilha& linha, const Celula& f) {
                                  // Must come before the reduction to digits: the heading has none
                                  // and would become an empty code.
                                  if (f.aparado() == kCabecalhoCnae)
                                      return linha.ignora("linha de cabeçalho \"Subclasse\"");
                                  // Duplicates are judged on the digits, so "0111-3/01" and
                                  // "0111301" are one code and the second row inserts nothing.
                                  const std::string codigo = soDigitos(f.texto(), Conexao.regional);
                                  const std::string descricao = linha.celula("G").aparado();
                                  return referencias::aplicadaSe(
                                      referencias::insereSeAusente(QVerifica, codigos, {codigo}, kInsereCnae,
                                                                   {codigo, descricao}),
                                      linha, "o código " + codigo + " já está em LI_CNAE");
                              }});
}

// Removes every link and writes one per row: the code of column A to the service item of C, two
// digits, a separator and two digits (activity, breakdown). A code LI_CNAE lacks is added to it
// with the description of B.
void TFPrincipal::cnaexservicos(const std::string& nomearq) {
    referencias::ChavesDaTabela codigos(kCodigosCnae, {"COD_CNA"});
    referencias::ChavesDaTabela vinculos(kVinculos, {"COD_CNA_CAT", "COD_ATV_CAT", "COD_ATD_CAT"});
    // Only the links are cleared, so the code set starts with what LI_CNAE already holds.
    referencias::importa(*this, nomearq, kCnaeXServicos,
                         {.antesDoPercurso =
                              [&] {
                                  codigos.carrega(QVerifica);
                                  vinculos.carrega(QVerifica);
                              },
                          .linha =
                              [&](LinhaPlanilha& linha, const Celula& a) {
                                  const std::string codigo = soDigitos(a.texto(), Conexao.regional);
                                  const std::string item = linha.celula("C").aparado();
                                  const std::string atividade = atividadeDoItem(item);
                                  const std::string desdobramento = desdobramentoDoItem(item);
                                  const std::string descricao = linha.celula("B").aparado();

                                  // The code goes in before the link that refers to it. Each
                                  // result has its own variable because calling both inserts
                                  // inside the || would skip the link whenever the code was new.
                                  const bool codigoNovo = referencias::insereSeAusente(
                                      QVerifica, codigos, {codigo}, kInsereCnae, {codigo, descricao});
                                  // The whole triple is the key: one code may have many items, and
                                  // only a repeated pair of code and item is left out.
                                  const bool vinculoNovo = referencias::insereSeAusente(
                                      QVerifica, vinculos, {codigo, atividade, desdobramento}, kInsereVinculo,
                                      {codigo, atividade, desdobramento});
                                  // One insert is enough for the row to count as applied, for
                                  // instance a known code with a new item.
                                  return referencias::aplicadaSe(
                                      codigoNovo || vinculoNovo, linha,
                                      "o código e o vínculo já estão em LI_CNAE e LI_CNAE_ATIVDESDO");
                              }});
}

}  // namespace principal
