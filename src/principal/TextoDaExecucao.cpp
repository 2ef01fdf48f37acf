/*
 * Puts the result of a run into Portuguese sentences. textoDoResumo tells how the run ended, with
 * its counts, time and failed rows; textoDaRetomada tells what stayed in the database and where a
 * next run starts. Both work from their arguments alone and return a new object, so they can be
 * called in either order.
 */
#include "principal/TextoDaExecucao.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>

namespace principal {

// The number is formatted with a point, the only one in the text, which is then replaced: 1234 ms
// with ',' gives "1,23 s".
std::string textoDosSegundos(std::chrono::steady_clock::duration duracao, char separadorDecimal) {
    std::string texto = fmt::format("{:.2f} s", std::chrono::duration<double>(duracao).count());
    for (char& c : texto)
        if (c == '.') c = separadorDecimal;
    return texto;
}

TextoDoResumo textoDoResumo(const ResumoExecucao& resumo, const RelatorioExecucao& relatorio,
                            char separadorDecimal) {
    TextoDoResumo texto;
    std::string resultado = resumo.concluida ? "concluída" : "interrompida por erro";
    // A stop request takes precedence over both words above. The dry run's remarks are then
    // appended: a finished dry run of cnae with two failing rows reads "cnae concluída; 2 linhas
    // falhariam (simulação: nada foi gravado)".
    if (resumo.sinal != 0) resultado = "interrompida " + textoDoPedido(resumo.sinal);
    // A dry run goes on past the rows that fail.
    if (resumo.simulacao && resumo.linhasComErro > 0)
        resultado += resumo.linhasComErro == 1 ? std::string("; 1 linha falharia")
                                               : fmt::format("; {} linhas falhariam", resumo.linhasComErro);
    if (resumo.simulacao) resultado += " (simulação: nada foi gravado)";
    texto.resultado = resumo.rotina + " " + resultado;

    // The rows whose error stopped the run (a run stops at its first; a dry run lists them all).
    std::vector<int> comErro;
    // A failure recorded without a positive number has no row to name, so it is left out of the
    // list.
    for (const auto& registro : relatorio.registros)
        if (registro.numero > 0 && registro.situacao == Situacao::Falhou) comErro.push_back(registro.numero);
    std::string contagens =
        fmt::format("linhas lidas: {}  {}: {}  ignoradas: {}  listadas: {}", resumo.linhasLidas,
                    resumo.simulacao ? "seriam aplicadas" : "aplicadas", resumo.linhasAplicadas,
                    resumo.linhasIgnoradas, resumo.linhasListadas);
    // This count and the next two appear when they are not zero; the five above are printed even
    // at zero.
    if (resumo.linhasPerdidas > 0) contagens += fmt::format("  perdidas: {}", resumo.linhasPerdidas);
    if (resumo.linhasDesfeitas > 0) contagens += fmt::format("  desfeitas: {}", resumo.linhasDesfeitas);
    if (resumo.simulacao && resumo.linhasComErro > 0)
        contagens += fmt::format("  falhariam: {}", resumo.linhasComErro);
    // The wait for messages is added from 10 ms on, the smallest step that two decimals can show.
    std::string tempo = textoDosSegundos(resumo.duracao, separadorDecimal);
    // The time the routine's messages waited for the user is not the run's own, but it is said.
    if (resumo.mensagensNaTela >= std::chrono::milliseconds(10))
        tempo += "  mensagens na tela: " + textoDosSegundos(resumo.mensagensNaTela, separadorDecimal);
    texto.detalhes.push_back(
        fmt::format("{}  instruções: {}  tempo: {}", contagens, resumo.instrucoes, tempo));
    // The last used row may lie before the slice walked. With a walk from row 1 and data up to row
    // 40, the text says nothing was found after row 40; with a walk from row 50 and the same data,
    // it says nothing from row 50 on.
    if (resumo.linhasVazias > 0)
        texto.detalhes.push_back(
            resumo.ultimaLinhaUsada >= resumo.percurso.primeira
                ? fmt::format(
                      "linhas vazias percorridas: {} (nada nas colunas que a rotina lê depois da linha {})",
                      resumo.linhasVazias, resumo.ultimaLinhaUsada)
                : fmt::format("linhas vazias percorridas: {} (nada nas colunas que a rotina lê da linha {} "
                              "em diante)",
                              resumo.linhasVazias, resumo.percurso.primeira));
    if (!comErro.empty())
        texto.detalhes.push_back(fmt::format("com erro: {} {}", comErro.size() == 1 ? "linha" : "linhas",
                                             fmt::join(comErro, ", ")));
    // A real run stops at its first error, so the first recorded failure is named: with rows 7 and
    // 12 failing, it is 7. A walk without workbook rows speaks of an item instead.
    if (resumo.simulacao && !comErro.empty())
        texto.detalhes.push_back(fmt::format("a execução real pararia {} {}{}",
                                             resumo.percurso.total() > 0 ? "na linha" : "no item",
                                             comErro.front(), resumo.tudoOuNada ? " e desfaria tudo" : ""));
    // Zero means no row is known to be committed, and a dry run commits none, so neither gets this
    // line.
    if (!resumo.simulacao && resumo.ultimaConfirmada > 0)
        texto.detalhes.push_back(fmt::format("gravadas até a linha {}", resumo.ultimaConfirmada));
    const auto& passo = resumo.antesDasLinhas;
    // Skipped when the step did not run, as in a run resumed from a later row. An outcome other
    // than committed, or undone by a dry run, is given by its own name.
    if (passo.executado)
        texto.detalhes.push_back(fmt::format("antes das linhas: {} ({} linhas alteradas, {})",
                                             passo.descricao, passo.linhasAlteradas,
                                             passo.situacao == Situacao::Aplicada ? "gravado"
                                             : resumo.simulacao && passo.situacao == Situacao::SeriaAplicada
                                                 ? "simulação: desfeito"
                                                 : std::string(nomeSituacao(passo.situacao))));
    return texto;
}

TextoDaRetomada textoDaRetomada(const Rotina& rotina, const ResumoExecucao& resumo) {
    TextoDaRetomada texto;
    texto.primeiraDaRotina = rotina.linhas.primeira;
    const auto& retomada = resumo.retomada;
    // With nothing to tell, the result has no lines and continuaDe stays 0, so desdeOInicio() is
    // false; the routine's first row is filled in even then.
    if (resumo.simulacao ||
        (retomada.ultimaGravada == 0 && retomada.continuaDe == 0 && retomada.motivo.empty()))
        return texto;
    const bool linhas = rotina.lePlanilha();
    const auto& passo = resumo.antesDasLinhas;
    const bool passoGravado = passo.executado && passo.situacao == Situacao::Aplicada;
    if (passoGravado)
        texto.linhas.push_back(fmt::format("Gravado antes das linhas: {} ({} linhas alteradas)",
                                           passo.descricao, passo.linhasAlteradas));
    // The cases go from the most to the least certain. A committed row is named; failing that, a
    // committed first step means that no worksheet row followed it; and when the outcome is
    // uncertain, nothing is claimed about the rows.
    if (retomada.ultimaGravada > 0) {
        texto.linhas.push_back(fmt::format(
            "{} {}", linhas ? "Última linha gravada:" : "Último item gravado:", retomada.ultimaGravada));
    } else if (passoGravado) {
        texto.linhas.emplace_back("Nenhuma linha da planilha foi gravada");
    } else if (!retomada.incerta) {
        texto.linhas.emplace_back(linhas ? "Nenhuma linha foi gravada" : "Nenhum item foi gravado");
    }
    if (!retomada.motivo.empty()) texto.linhas.push_back(retomada.motivo);
    // Compared with primeiraDaRotina by desdeOInicio(): for a routine that begins at row 1, a
    // value of 1 means running it again from the start, and 41 means going on from row 41.
    texto.continuaDe = retomada.continuaDe;
    return texto;
}

}  // namespace principal
