// Debt and judicial-process maintenance: judicial process updates with the reversal of executed
// installments, debt cancellation marking and the debt difference check.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "funcoes/Amount.h"
#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "principal/TFPrincipal.h"

namespace principal {

namespace {

// ---------------------------------------------------------------------------------------------
// Judicial process update (Bravela)

constexpr std::string_view kDescricaoSituacao =
    "select DESCR_FDS from FI_DVAT_SITUACAO where COD_EMP_FDS = 1 and COD_FDS = ?";
constexpr std::string_view kAcaoSituacao =
    "select ACAO_FDS from FI_DVAT_SITUACAO where COD_EMP_FDS = 1 and COD_FDS = ?";
// By CNJ number the company is compared as an expression ("+ 0"), so that no index that starts with
// it competes with the CNJ number's: without index statistics (a database never analysed, or stale
// ones) the engine would also walk such an index, every process of the company, at each lookup.
constexpr std::string_view kContaPorCnj =
    "select count(*) QUANTIDADE from FI_DVAT_PROCESSO where COD_EMP_FDT + 0 = 1 and NPROCESSOCNJ_FDT = ?";
// "The first process" of a CNJ number is the same one in both lookups: the one of the lowest year
// and code. The situation is joined to the left, so that a process whose situation has no row is
// still named (with an empty old description).
constexpr std::string_view kForumPorCnj =
    "select NRO_PRO_FORUM_FDT, ANO_PRO_FORUM_FDT from FI_DVAT_PROCESSO "
    "where COD_EMP_FDT + 0 = 1 and NPROCESSOCNJ_FDT = ? order by ANO_PRO_FDT, COD_PRO_FDT";
constexpr std::string_view kProcessoPorCnj =
    "select DESCR_FDS, COD_PRO_FDT, ANO_PRO_FDT from FI_DVAT_PROCESSO "
    "left join FI_DVAT_SITUACAO on COD_EMP_FDS = COD_EMP_FDT and COD_FDS = COD_SITU_FDT "
    "where COD_EMP_FDT + 0 = 1 and NPROCESSOCNJ_FDT = ? order by ANO_PRO_FDT, COD_PRO_FDT";
constexpr std::string_view kProcessoPorNomeEAno =
    "select count(*) QUANTIDADE, COD_PRO_FDT, ANO_PRO_FDT from FI_DVAT_PROCESSO "
    "join GR_CONTRIBUINTES on COD_EMP_CNT = COD_EMP_FDT and COD_CNT = COD_CNT_FDT "
    "where COD_EMP_FDT = 1 and NOME_CNT = ? and ANO_PRO_FDT = ? group by COD_PRO_FDT, ANO_PRO_FDT";
constexpr std::string_view kProcessoPorCodigo =
    "select DESCR_FDS, NRO_PRO_FORUM_FDT, ANO_PRO_FORUM_FDT, NPROCESSOCNJ_FDT from FI_DVAT_PROCESSO "
    "left join FI_DVAT_SITUACAO on COD_EMP_FDS = COD_EMP_FDT and COD_FDS = COD_SITU_FDT "
    "where COD_EMP_FDT = 1 and COD_PRO_FDT = ? and ANO_PRO_FDT = ?";

// The observation grows by a carriage return, the first text, a carriage return and the second;
// a null observation becomes the two texts alone.
constexpr std::string_view kObservacaoEstendida =
    "OBS_PROC_FDT = coalesce(OBS_PROC_FDT || ascii_char(13), '') || ? || ascii_char(13) || ?";
const std::string kAtualizaPorCnj = fmt::format(
    "update FI_DVAT_PROCESSO set {}, ANO_PRO_FORUM_FDT = ?, NRO_PRO_FORUM_FDT = ?, COD_SITU_FDT = ? "
    "where COD_EMP_FDT + 0 = 1 and NPROCESSOCNJ_FDT = ?",
    kObservacaoEstendida);
const std::string kAtualizaPorCodigo = fmt::format(
    "update FI_DVAT_PROCESSO set {}, NPROCESSOCNJ_FDT = ?, COD_SITU_FDT = ?, NRO_PRO_FORUM_FDT = ?, "
    "ANO_PRO_FORUM_FDT = ? where COD_EMP_FDT = 1 and COD_PRO_FDT = ? and ANO_PRO_FDT = ?",
    kObservacaoEstendida);

// The installments that the certificates of the processes meeting a condition cover, once each.
constexpr std::string_view kParcelasDosProcessos =
    "select distinct COD_DIV_FPC, PARCELA_FPC, TP_PAR_FPC from FI_DVAT_PARCELAS_CERT "
    "join FI_DVAT_CERTIDAO on COD_EMP_FDC = COD_EMP_FPC and COD_FDC = COD_CERT_FPC "
    "and ANO_FDC = ANO_CERT_FPC and SEQ_FDC = SEQ_CERT_FPC "
    "join FI_DVAT_REL_CERT_PROC on COD_EMP_DCP = COD_EMP_FDC and COD_CERT_DCP = COD_FDC "
    "and ANO_CERT_DCP = ANO_FDC and SEQ_CERT_DCP = SEQ_FDC "
    "join FI_DVAT_PROCESSO on COD_EMP_FDT = COD_EMP_DCP and ANO_PRO_FDT = ANO_PRO_DCP "
    "and COD_PRO_FDT = COD_PRO_DCP where COD_EMP_FPC = 1 and {} "
    "order by COD_DIV_FPC, PARCELA_FPC, TP_PAR_FPC";
const std::string kParcelasPorCnj = fmt::format(kParcelasDosProcessos, "NPROCESSOCNJ_FDT = ?");
const std::string kParcelasPorCodigo =
    fmt::format(kParcelasDosProcessos, "COD_PRO_FDT = ? and ANO_PRO_FDT = ?");

// One update of the reversal: the installment's rows of one table in one situation.
struct Estorno {
    std::string_view tabela;
    std::string_view atribuicoes;
    std::string_view empresa;
    std::array<std::string_view, 3> chave;  // debt code, installment number, installment type
    std::string_view situacao;              // the condition on the row's situation
};

// In the order they run. Installments in situation 5 only lose the executed flag; revenues,
// items and item revenues change only from situation 3.
constexpr std::array<Estorno, 5> kEstornos{{
    {"FI_PARCELA",
     "SITUACAO_PAR = 2, EXECUTADA_PAR = 'N', LOGIN_ALT_PAR = 'GVOLTAEXEC'",
     "COD_EMP_PAR",
     {"COD_DIV_PAR", "PARCELA_PAR", "TP_PAR"},
     "SITUACAO_PAR = 3"},
    {"FI_PARCELA",
     "EXECUTADA_PAR = 'N', LOGIN_ALT_PAR = 'GVOLTAEXEC'",
     "COD_EMP_PAR",
     {"COD_DIV_PAR", "PARCELA_PAR", "TP_PAR"},
     "SITUACAO_PAR = 5"},
    {"FI_RECEITAS",
     "SITUACAO_FRC = 2, LOGIN_ALT_FRC = 'GVOLTAEXEC'",
     "COD_EMP_FRC",
     {"COD_DIV_FRC", "PARCELA_PAR_FRC", "TP_PAR_FRC"},
     "SITUACAO_FRC = 3"},
    {"FI_ITENS",
     "SITUACAO_ITS = 2, LOGIN_ALT_ITS = 'GVOLTAEXEC'",
     "COD_EMP_ITS",
     {"COD_DIV_ITS", "PARCELA_ITS", "TP_ITS"},
     "SITUACAO_ITS = 3"},
    {"FI_ITENSRECEITAS",
     "SITUACAO_IRE = 2, LOGIN_ALT_IRE = 'GVOLTAEXEC'",
     "COD_EMP_IRE",
     {"COD_DIV_IRE", "PARCELA_PAR_IRE", "TP_PAR_IRE"},
     "SITUACAO_IRE = 3"},
}};

const std::array<std::string, kEstornos.size()>& estornos() {
    static const auto textos = [] {
        std::array<std::string, kEstornos.size()> result;
        for (std::size_t i = 0; i < kEstornos.size(); ++i) {
            const auto& e = kEstornos[i];
            result[i] =
                fmt::format("update {} set {} where {} = 1 and {} = ? and {} = ? and {} = ? and {}", e.tabela,
                            e.atribuicoes, e.empresa, e.chave[0], e.chave[1], e.chave[2], e.situacao);
        }
        return result;
    }();
    return textos;
}

// One row of a process's alteration history: process code, year, field, old value, new value.
constexpr std::string_view kHistorico =
    "insert into FI_DVAT_PROCESSO_ALTERACOES (COD_FHA, COD_EMP_FHA, COD_PRO_FHA, ANO_PRO_FHA, CAMPO_FHA, "
    "VALOR_ANT_FHA, VALOR_AUT_FHA, LOGIN_ALT_FHA, DTA_ALT_FHA, OBS_FHA) values "
    "(gen_id(GEN_FI_DVAT_PROCESSO_ALTERACOES, 1), 1, ?, ?, ?, ?, ?, 'CONVERSOR', "
    "timestamp '2019-05-30 19:02:28', "
    "'INFORMACAO INCLUIDA DE ACORDO COM PLANILHA FORNECIDA PELA PREFEITURA')";

constexpr std::string_view kAcaoExtinto = "EXTINTO";
constexpr int kLarguraNumeroForum = 7;

std::vector<std::string> instrucoesDeBravela() {
    std::vector<std::string> textos;
    for (auto texto : {kDescricaoSituacao, kAcaoSituacao, kContaPorCnj, kForumPorCnj, kProcessoPorCnj,
                       kProcessoPorNomeEAno, kProcessoPorCodigo, kHistorico})
        textos.emplace_back(texto);
    for (const auto* texto : {&kAtualizaPorCnj, &kAtualizaPorCodigo, &kParcelasPorCnj, &kParcelasPorCodigo})
        textos.push_back(*texto);
    textos.insert(textos.end(), estornos().begin(), estornos().end());
    return textos;
}

const RegistraRotina bravela{{
    .nome = "Bravela",
    .subsistema = Subsistema::DividasEProcessos,
    .linhas = {2, 3901},
    .transacao = Transacao::PorLinha,
    .descricao = "Atualiza processos judiciais pelo número CNJ ou por contribuinte e ano",
    .comPlanilha = &TFPrincipal::Bravela,
    .instrucoes = &instrucoesDeBravela,
    .colunas = {{"A",
                 fmt::format("número CNJ do processo; seus {} primeiros caracteres são o número do fórum; "
                             "a linha com A, D e K vazias é ignorada",
                             kLarguraNumeroForum)},
                {"D",
                 "nome do contribuinte: acha o processo do ano de K quando nenhum processo tem o número "
                 "CNJ; um nome com mais de um processo no ano é listado e não executado"},
                {"G", "primeiro texto acrescentado à observação do processo"},
                {"H",
                 "código da nova situação do processo; uma situação de ação EXTINTO devolve as parcelas "
                 "executadas dos processos"},
                {"I", "segundo texto acrescentado à observação do processo"},
                {"K", "ano do processo (na busca pelo nome) e ano do fórum gravado"}},
}};

// ---------------------------------------------------------------------------------------------
// Debt cancellation marking (RecadastramentoPontalva)

constexpr std::string_view kMarcaCancelar =
    "update FI_DIVIDA set LOGIN_ALT_DIV = 'CANCELAR' "
    "where COD_EMP_DIV = 1 and COD_MOD_DIV = 1 and COD_CAD_DIV = ?";

std::vector<std::string> instrucoesDePontalva() { return {std::string(kMarcaCancelar)}; }

const RegistraRotina pontalva{{
    .nome = "RecadastramentoPontalva",
    .subsistema = Subsistema::DividasEProcessos,
    .linhas = {2, 699},
    .transacao = Transacao::PorLinha,
    .descricao = "Marca para cancelamento as dívidas dos cadastros listados",
    .comPlanilha = &TFPrincipal::RecadastramentoPontalva,
    .instrucoes = &instrucoesDePontalva,
    .colunas = {{"A",
                 "código do cadastro, comparado como escrito: suas dívidas do módulo 1 são marcadas "
                 "CANCELAR; a linha com A vazia é ignorada"}},
}};

// ---------------------------------------------------------------------------------------------
// Debt difference check (VerificaDiferenca)

// The installments of guide 99, once per pair of origin codes of their revenues.
constexpr std::string_view kParcelasDaGuia =
    "select COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR, CODORIGEM_FRC, CODULTORI_FRC "
    "from FI_PARCELA join FI_RECEITAS on COD_EMP_FRC = COD_EMP_PAR and COD_DIV_FRC = COD_DIV_PAR "
    "and TP_PAR_FRC = TP_PAR and PARCELA_PAR_FRC = PARCELA_PAR "
    "where COD_EMP_PAR = 1 and NGUIA_PAR = 99 and PARCE_PAR = 'N' and SITUACAO_FRC in (2, 3) "
    "group by COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR, CODORIGEM_FRC, CODULTORI_FRC";
// The installments of one origin that stood open on 4 January 2013. A null date meets no date
// condition; the generation date falls back to the due date DATAVENCI.
constexpr std::string_view kParcelasDaOrigem =
    "select COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR, NGUIA_PAR, "
    "sum(coalesce(LVALOR_FRC, 0) - coalesce(LISENTO_FRC, 0)) VALOR "
    "from FI_PARCELA join FI_RECEITAS on COD_EMP_FRC = COD_EMP_PAR and COD_DIV_FRC = COD_DIV_PAR "
    "and TP_PAR_FRC = TP_PAR and PARCELA_PAR_FRC = PARCELA_PAR "
    "join FI_DIVIDA on COD_EMP_DIV = COD_EMP_PAR and COD_DIV = COD_DIV_PAR "
    "join GR_RECEITA on COD_EMP_REC = COD_EMP_PAR and COD_REC = COD_REC_FRC "
    "where COD_EMP_PAR = 1 and CODORIGEM_FRC = ? "
    "and ((SITUACAO_PAR between 1 and 3) "
    "or (SITUACAO_PAR = 5 and DATAPARCE_PAR > '04.01.2013') "
    "or (SITUACAO_PAR between 6 and 8 and DATAMOVIM_PAR > '04.01.2013') "
    "or ((SITUACAO_PAR = 4 or SITUACAO_PAR >= 9) and DATACANCELA_PAR > '04.01.2013')) "
    "and coalesce(DATAGERACAO_PAR, DATAVENCI) <= '04.01.2013' "
    "and (PARCE_PAR = 'S' or (PARCE_PAR = 'N' and DATAINSCRI_PAR <= '04.01.2013')) "
    "and SITUACAO_PAR <> 26 "
    "and (SITUACAO_PAR <> 45 or (SITUACAO_PAR = 45 and DATAPARCE_PAR >= '04.01.2013')) "
    "and SITUACAO_FRC in (2, 3) "
    "group by COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR, NGUIA_PAR";

std::vector<std::string> instrucoesDaDiferenca() {
    return {std::string(kParcelasDaGuia), std::string(kParcelasDaOrigem)};
}

const RegistraRotina diferenca{{
    .nome = "VerificaDiferenca",
    .subsistema = Subsistema::DividasEProcessos,
    .transacao = Transacao::PorLinha,
    .descricao = "Confere parcelas da guia 99 com a origem das receitas",
    .semPlanilha = &TFPrincipal::VerificaDiferenca,
    .instrucoes = &instrucoesDaDiferenca,
}};

// Each row looks up its situation, its process by CNJ number (or by name and year, then by code)
// and, for an extinct process, the installments to return: read ahead, a window of rows finds them
// in a few requests.
ReadAheadDeclaration readAheadDeBravela() {
    ReadAheadDeclaration readAhead;
    readAhead.consultas = {
        {std::string(kDescricaoSituacao)},
        {std::string(kAcaoSituacao)},
        {std::string(kContaPorCnj)},
        {std::string(kForumPorCnj)},
        {std::string(kProcessoPorCnj)},
        {std::string(kProcessoPorNomeEAno)},
        {std::string(kProcessoPorCodigo)},
        {kParcelasPorCnj},
        {kParcelasPorCodigo},
    };
    readAhead.pede = [](ReadAheadWindow& janela) {
        struct Linha {
            std::string cnj, situacao, nome, ano;
        };
        std::vector<Linha> linhas;
        for (int r = janela.primeira(); r <= janela.ultima(); ++r) {
            Linha l{funcoes::Trim(janela.texto("A", r)), funcoes::Trim(janela.texto("H", r)),
                    funcoes::Trim(janela.texto("D", r)), funcoes::Trim(janela.texto("K", r))};
            if (l.cnj.empty() && l.nome.empty() && l.ano.empty()) continue;
            janela.pede(std::string(kDescricaoSituacao), {l.situacao});
            janela.pede(std::string(kAcaoSituacao), {l.situacao});
            janela.pede(std::string(kContaPorCnj), {l.cnj});
            janela.pede(std::string(kForumPorCnj), {l.cnj});
            janela.pede(std::string(kProcessoPorCnj), {l.cnj});
            if (!l.nome.empty()) janela.pede(std::string(kProcessoPorNomeEAno), {l.nome, l.ano});
            linhas.push_back(std::move(l));
        }
        // What a row does next depends on these answers: the process by code, and the installments.
        janela.busca();
        for (const Linha& l : linhas) {
            const auto acao = janela.primeiraLinha(std::string(kAcaoSituacao), {l.situacao});
            const bool extinto = !acao.empty() && acao.front() == kAcaoExtinto;
            const auto contagem = janela.primeiraLinha(std::string(kContaPorCnj), {l.cnj});
            if (!contagem.empty() && contagem.front() != "0") {
                if (extinto && !l.cnj.empty()) janela.pede(kParcelasPorCnj, {l.cnj});
                continue;
            }
            if (l.nome.empty()) continue;
            const auto processo = janela.primeiraLinha(std::string(kProcessoPorNomeEAno), {l.nome, l.ano});
            if (processo.size() < 2 || processo[1].empty()) continue;
            janela.pede(std::string(kProcessoPorCodigo), {processo[1], l.ano});
            if (extinto) janela.pede(kParcelasPorCodigo, {processo[1], l.ano});
        }
    };
    return readAhead;
}

// One field that a process update sets, as its history row records it.
struct Alteracao {
    std::string_view campo;
    std::string anterior;
    std::string novo;
};

}  // namespace

// Each row names a judicial process by its CNJ number (A), or else by the taxpayer's name (D) and
// the process year (K), and gives its new situation (H) and two observation texts (G, I). The
// process receives the CNJ and forum numbers, the forum year and the situation, its observation
// grows by G and I, and one history row is written per field set. A situation whose action is
// "EXTINTO" first returns the process's executed installments. A process found by neither key is
// listed; so is a name with more than one process in the year, which is not applied.
//
// Cell texts go to the numeric columns as read and the database converts them: a text it cannot
// convert stops the run at that row, naming the cell. An empty row (A, D and K empty) is skipped.
void TFPrincipal::Bravela(const std::string& nomearq) {
    {
        const auto planilha = AbrePlanilha(nomearq);
        const ReadAheadDeclaration readAhead = readAheadDeBravela();
        PercorrePlanilha(
            planilha,
            [&](LinhaPlanilha& linha) {
                Label4.setCaption("3900");
                Label4.Repaint();
                const Celula celulaA = linha.celula("A");
                const Celula celulaH = linha.celula("H");
                const Celula celulaD = linha.celula("D");
                const Celula celulaK = linha.celula("K");
                const std::string cnj = celulaA.aparado();
                const std::string situacao = celulaH.aparado();
                const std::string nome = celulaD.aparado();
                const std::string ano = celulaK.aparado();
                const std::string observacao1 = linha.celula("G").aparado();
                const std::string observacao2 = linha.celula("I").aparado();
                const std::string numeroForum = utf8::left(cnj, kLarguraNumeroForum);
                linha.mostra(Label5, cnj);
                linha.mostra(Label2, nome);
                if (cnj.empty() && nome.empty() && ano.empty())
                    return linha.ignora("processo (A), nome (D) e ano (K) vazios");

                std::string novaDescricao;
                celulaH.noBanco([&] {
                    QVerifica.open(std::string(kDescricaoSituacao), {situacao});
                    novaDescricao = QVerifica.asString("DESCR_FDS");
                });
                QVerifica.open(std::string(kAcaoSituacao), {situacao});
                const bool extinto = QVerifica.asString("ACAO_FDS") == kAcaoExtinto;

                QVerifica.open(std::string(kContaPorCnj), {cnj});
                const std::int64_t registrados = QVerifica.asInteger("QUANTIDADE");
                QVerifica.open(std::string(kForumPorCnj), {cnj});
                const std::string numeroForumAnterior = QVerifica.asString("NRO_PRO_FORUM_FDT");
                const std::string anoForumAnterior = QVerifica.asString("ANO_PRO_FORUM_FDT");
                QVerifica.close();

                // Returns the installments of the processes from execution, before the history.
                auto estornaParcelas = [&](const std::string& parcelas,
                                           const std::vector<banco::Param>& processo) {
                    QVerifica.open(parcelas, processo);
                    for (; !QVerifica.eof(); QVerifica.next()) {
                        const std::vector<banco::Param> parcela{QVerifica.asString("COD_DIV_FPC"),
                                                                QVerifica.asString("PARCELA_FPC"),
                                                                QVerifica.asString("TP_PAR_FPC")};
                        for (const auto& estorno : estornos()) QAuxiliar.execute(estorno, parcela);
                    }
                    QVerifica.close();
                };
                auto gravaHistorico = [&](const std::string& codigo, const std::string& anoProcesso,
                                          const std::vector<Alteracao>& alteracoes) {
                    for (const auto& alteracao : alteracoes)
                        QVerifica.execute(std::string(kHistorico),
                                          {codigo, anoProcesso, std::string(alteracao.campo),
                                           alteracao.anterior, alteracao.novo});
                };

                if (registrados >= 1) {
                    // A CNJ number that some process holds empty is no key to update by.
                    if (cnj.empty()) return linha.ignora("processo (coluna A) vazio: não serve de chave");
                    QVerifica.open(std::string(kProcessoPorCnj), {cnj});
                    const std::string descricaoAnterior = QVerifica.asString("DESCR_FDS");
                    const std::string codigo = QVerifica.asString("COD_PRO_FDT");
                    const std::string anoProcesso = QVerifica.asString("ANO_PRO_FDT");
                    QVerifica.close();
                    celulaK.noBanco([&] {
                        QVerifica.execute(kAtualizaPorCnj,
                                          {observacao1, observacao2, ano, numeroForum, situacao, cnj});
                    });
                    if (extinto) estornaParcelas(kParcelasPorCnj, {cnj});
                    gravaHistorico(codigo, anoProcesso,
                                   {{"DESCR_FDS", descricaoAnterior, novaDescricao},
                                    {"nro_pro_forum_fdt", numeroForumAnterior, numeroForum},
                                    {"ano_pro_forum_fdt", anoForumAnterior, ano}});
                    return Desfecho::Aplicada;
                }

                // Without a name there is no process to look for (an empty name would pick the
                // processes of taxpayers without one): the process is not found.
                if (nome.empty()) return linha.lista(nome + cnj + novaDescricao);
                std::string codigo;
                bool maisDeUm = false;
                celulaK.noBanco([&] {
                    QAuxiliar.open(std::string(kProcessoPorNomeEAno), {nome, ano});
                    codigo = QAuxiliar.asString("COD_PRO_FDT");
                    QAuxiliar.next();
                    maisDeUm = !QAuxiliar.eof();
                    QAuxiliar.close();
                });
                if (maisDeUm)
                    return linha.lista("existe mais de um processo para o  " + nome + " no ano consultado");
                if (codigo.empty()) return linha.lista(nome + cnj + novaDescricao);

                QVerifica.open(std::string(kProcessoPorCodigo), {codigo, ano});
                const std::string descricaoAnterior = QVerifica.asString("DESCR_FDS");
                const std::string forumAnterior = QVerifica.asString("NRO_PRO_FORUM_FDT");
                const std::string anoAnterior = QVerifica.asString("ANO_PRO_FORUM_FDT");
                const std::string cnjAnterior = QVerifica.asString("NPROCESSOCNJ_FDT");
                QVerifica.close();
                QVerifica.execute(kAtualizaPorCodigo,
                                  {observacao1, observacao2, cnj, situacao, numeroForum, ano, codigo, ano});
                if (extinto) estornaParcelas(kParcelasPorCodigo, {codigo, ano});
                gravaHistorico(codigo, ano,
                               {{"DESCR_FDS", descricaoAnterior, novaDescricao},
                                {"NPROCESSOCNJ_FDT", cnjAnterior, cnj},
                                {"NRO_PRO_FORUM_FDT", forumAnterior, numeroForum},
                                {"ANO_PRO_FORUM_FDT", anoAnterior, ano}});
                return Desfecho::Aplicada;
            },
            &readAhead);
    }  // the workbook is released before the closing message

    ShowMessage(fmt::format(" Total de processos não encontrados '{}' ", ListBox1.Items().size()));
}

// Marks "CANCELAR" every module-1 debt of each register code in column A, compared as read.
void TFPrincipal::RecadastramentoPontalva(const std::string& nomearq) {
    int quantidade = 0;  // rows applied
    {
        const auto planilha = AbrePlanilha(nomearq);
        PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
            const std::string cadastro = linha.celula("A").aparado();
            linha.mostra(Label5, cadastro);
            if (cadastro.empty()) return linha.ignora("coluna A vazia");
            QVerifica.execute(std::string(kMarcaCancelar), {cadastro});
            ++quantidade;
            return Desfecho::Aplicada;
        });
    }
    ShowMessage("Quantidade " + std::to_string(quantidade));
}

// For each installment of guide 99 and origin of its revenues, looks for installments of that
// origin that stood open on 4 January 2013; where there is none, shows the installment's debt
// code and waits for the operator. A null origin matches nothing, so its debt code is shown.
// Reads only: each outer row is one item, and the outer walk reads in a transaction of its own.
void TFPrincipal::VerificaDiferenca() {
    const funcoes::Amount total{};  // nothing of the check is a currency amount
    QVerifica.open(std::string(kParcelasDaGuia), {});
    for (int item = 1; !QVerifica.eof(); ++item) {
        const std::string divida = QVerifica.asString("COD_DIV_PAR");
        const banco::Param origem = QVerifica.isNull("CODORIGEM_FRC")
                                        ? banco::Param(banco::Null{})
                                        : banco::Param(QVerifica.asInteger("CODORIGEM_FRC"));
        bool encontrada = false;
        ExecutaItem(item, [&] {
            QAuxiliar.open(std::string(kParcelasDaOrigem), {origem});
            encontrada = !QAuxiliar.isEmpty();
            QAuxiliar.close();
            // A miss is reported.
            return encontrada ? Ignora("a origem tem parcela aberta em 04/01/2013") : Desfecho::Aplicada;
        });
        if (!encontrada) ShowMessage(divida);
        QVerifica.next();
    }
    QVerifica.close();
    ShowMessage(total.toString(Conexao.regional.decimalSeparator));
}

}  // namespace principal
