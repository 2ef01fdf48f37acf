// Register and reference-table updates: revaluation movements of fixed assets.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "funcoes/UnitFuncoes.h"
#include "principal/TFPrincipal.h"
#include "routines/Referencias.h"

namespace principal {

namespace {

// The asset is looked up by plate alone, whatever its company.
constexpr std::string_view kBemDaChapa =
    "select CODIGO_PAT, EMPRESA_PAT, CODIGO_CPL_PAT, CODIGO_SET_PAT from PT_CADPAT where CHAPA_PAT = ?";
// A revaluation ("R") dated 6 November 2018, in the asset's own company.
constexpr std::string_view kReavaliacao =
    "insert into PT_MOVBEM (CODIGO_MOV, EMPRESA_MOV, CODIGO_PAT_MOV, DATA_MOV, TIPO_MOV, CODIGO_CPL_MOV, "
    "CODIGO_SET_MOV, VALOR_MOV) values (gen_id(gen_pt_movbem_id, 1), ?, ?, '06.11.2018', 'R', ?, ?, ?)";
constexpr int kLarguraChapa = 6;

// The plate is shown and looked up before the row's own test of an empty B.
constexpr referencias::Importacao kOrbel{};

std::vector<std::string> instrucoesDoOrbel() { return {std::string(kBemDaChapa), std::string(kReavaliacao)}; }

const RegistraRotina registroOrbel{{
    .nome = "ORBEL",
    .subsistema = Subsistema::Referencias,
    .linhas = {3, 186},
    .transacao = Transacao::PorLinha,
    .descricao = "Registra movimentos de reavaliação de bens patrimoniais pela plaqueta",
    .comPlanilha = &TFPrincipal::ORBEL,
    .instrucoes = &instrucoesDoOrbel,
    .colunas = {{"B",
                 fmt::format("plaqueta do bem, completada com zeros à esquerda até {} caracteres; a linha "
                             "com B vazia, ou de plaqueta sem bem, é ignorada",
                             kLarguraChapa)},
                {"E", "valor da reavaliação (número)"}},
}};

}  // namespace

// Inserts one revaluation movement with the amount of E for the asset whose plate is B (padded to
// 6 characters). A plate that matches no asset is skipped.
void TFPrincipal::ORBEL(const std::string& nomearq) {
    // Each row looks its asset up by plate; no write of the routine touches the assets.
    ReadAheadDeclaration readAhead;
    readAhead.consultas = {{std::string(kBemDaChapa)}};
    readAhead.pede = [](ReadAheadWindow& janela) {
        for (int r = janela.primeira(); r <= janela.ultima(); ++r)
            janela.pede(std::string(kBemDaChapa),
                        {funcoes::ZerosAEsquerda(kLarguraChapa, janela.texto("B", r))});
    };
    referencias::importa(*this, nomearq, kOrbel,
                         {.linha =
                              [&](LinhaPlanilha& linha, const Celula&) {
                                  const Celula b = linha.celula("B");
                                  const std::string chapa = funcoes::ZerosAEsquerda(kLarguraChapa, b.texto());
                                  linha.mostra(Label5, chapa);

                                  QVerifica.open(std::string(kBemDaChapa), {chapa});
                                  if (QVerifica.isEmpty()) {
                                      QVerifica.close();
                                      return linha.ignora("nenhum bem com a chapa " + chapa);
                                  }
                                  // The first asset the select returns; its values are passed on as read.
                                  const std::vector<banco::Param> bem{QVerifica.asString("EMPRESA_PAT"),
                                                                      QVerifica.asString("CODIGO_PAT"),
                                                                      QVerifica.asString("CODIGO_CPL_PAT"),
                                                                      QVerifica.asString("CODIGO_SET_PAT")};
                                  QVerifica.close();
                                  if (b.vazia()) return linha.ignora("coluna B vazia");

                                  std::vector<banco::Param> valores = bem;
                                  valores.emplace_back(linha.celula("E").quantia());
                                  QVerifica.execute(std::string(kReavaliacao), valores);
                                  return Desfecho::Aplicada;
                              },
                          .readAhead = &readAhead});
}

}  // namespace principal
