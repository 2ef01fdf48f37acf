/*
 * Describes a routine before it is run, and shows what it would read from a given workbook. One
 * path turns the routine's own declarations into wrapped text and opens neither workbook nor
 * database. The other works in two steps: a gathering step opens the workbook and the database and
 * fills a plain result, and a printing step turns that result into text without opening anything
 * again. Failures to open or count travel inside the result as messages, so one source can fail
 * and the other still be shown. Every line of both texts goes through the same word-wrapping
 * helper.
 */
#include "principal/SobreARotina.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include <chrono>
#include <optional>
#include <set>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "principal/Execucao.h"

namespace principal {

namespace {

constexpr std::size_t kLargura = 100;

// Appends `texto` as one line, broken at blanks so that no line passes kLargura characters (a
// word longer than that stays whole); the lines after the first start with `recuo` blanks.
void acrescentaLinha(std::string& saida, std::string_view texto, std::size_t recuo) {
    // Counted in characters, not bytes, so accented letters do not shorten the line. With 95 used,
    // a word of 4 still fits (95 + 1 + 4 = 100) and one of 5 goes to the next line.
    std::size_t usados = 0;  // characters on the current line
    bool inicioDaLinha = true;
    // Each turn takes one word. Two blanks in a row give an empty word, which still gets its
    // separator, so the leading blanks callers put in `texto` as indentation survive; a single
    // blank at the very end is dropped.
    while (!texto.empty()) {
        const std::size_t espaco = texto.find(' ');
        const std::string_view palavra = texto.substr(0, espaco);
        texto = espaco == std::string_view::npos ? std::string_view() : texto.substr(espaco + 1);
        const std::size_t tamanho = utf8::length(palavra);
        if (!inicioDaLinha && usados + 1 + tamanho > kLargura) {
            saida += '\n';
            saida.append(recuo, ' ');
            usados = recuo;
            // The indentation already stands in for the separator, so the word that moved down
            // must not get another blank before it.
            inicioDaLinha = true;
        }
        if (!inicioDaLinha) {
            saida += ' ';
            ++usados;
        }
        saida += palavra;
        usados += tamanho;
        inicioDaLinha = false;
    }
    saida += '\n';
}

// "  altera AG_AGUA, AG_CADSS": the tables of one kind of statement, in the order they come.
void acrescentaTabelas(std::string& saida, const std::vector<TabelaGravada>& tabelas, std::string_view verbo,
                       bool TabelaGravada::*operacao) {
    // `operacao` picks which flag of the table is tested, so one function serves all three verbs.
    // A table with several flags set appears under each of them, and a verb without tables gives
    // no line.
    std::string nomes;
    for (const TabelaGravada& tabela : tabelas)
        if (tabela.*operacao) nomes += (nomes.empty() ? "" : ", ") + tabela.tabela;
    // The 9 is the two leading blanks plus the verb padded to 7, so names that wrap line up under
    // the first name. Change the two together.
    if (!nomes.empty()) acrescentaLinha(saida, fmt::format("  {:<7}{}", verbo, nomes), 9);
}

// A transaction of the routine's own is tested first, because it covers the whole run whether or
// not a workbook is read; only otherwise does the wording depend on rows or items.
std::string transacao(const Rotina& rotina) {
    if (rotina.transacao == Transacao::Propria)
        return "uma só para a execução inteira: a rotina grava tudo ou nada, e um erro desfaz o que ela "
               "já tinha feito";
    return rotina.lePlanilha()
               ? "cada linha da planilha é gravada inteira ou nada dela; um erro desfaz só a sua linha, "
                 "deixa gravadas as anteriores e para a execução"
               : "cada item percorrido é gravado inteiro ou nada dele; um erro desfaz só o seu item, deixa "
                 "gravados os anteriores e para a execução";
}

// Finds out whether a run can be resumed by trying it: it asks recusaDasLinhas about a run
// starting one row after the first (row 3 for a routine that starts at 2) and prints the refusal,
// if there is one, as the reason.
std::string retomada(const Rotina& rotina) {
    OpcoesExecucao seguinte;
    seguinte.deLinha = rotina.linhas.primeira + 1;
    // A workbook routine with a single row has no following row to try, so it gets a fixed reason
    // instead of a refusal about a row outside its range.
    const std::string recusa = rotina.linhas.total() > 1 || !rotina.lePlanilha()
                                   ? recusaDasLinhas(rotina, seguinte)
                                   : std::string("a rotina lê uma linha só");
    if (!recusa.empty()) return "não. " + recusa;
    return fmt::format(
        "sim: uma execução que parou continua da linha seguinte à última gravada (conversor "
        "run {} PLANILHA --from-row N)",
        rotina.nome);
}

}  // namespace

// The last argument of each acrescentaLinha call is the indentation of wrapped lines; it matches
// the width of the label before the text, such as 4 for "  - " and 6 for a column's letters padded
// to 4 after two blanks.
std::string sobreARotina(const Rotina& rotina) {
    std::string saida;
    acrescentaLinha(saida,
                    fmt::format("{} - {}{}", rotina.nome, rotina.descricao,
                                rotina.disponivel() ? "" : " (ainda não disponível)"),
                    2);
    acrescentaLinha(saida, fmt::format("Subsistema: {}", nomeSubsistema(rotina.subsistema)), 2);

    if (!rotina.lePlanilha()) {
        acrescentaLinha(saida, "Planilha: nenhuma; a rotina percorre registros do banco", 2);
    } else {
        acrescentaLinha(saida,
                        fmt::format("Planilha: a primeira planilha da pasta, linhas {} a {}",
                                    rotina.linhas.primeira, rotina.linhas.ultima),
                        2);
        // Pointers are sorted so that the routine's own list keeps its order. The comparison uses
        // the parsed column, since as plain text "AA" would come before "B".
        std::vector<const ColunaLida*> colunas;
        for (const auto& coluna : rotina.colunas) colunas.push_back(&coluna);
        std::sort(colunas.begin(), colunas.end(), [](const ColunaLida* a, const ColunaLida* b) {
            return planilha::parseColumn(a->coluna) < planilha::parseColumn(b->coluna);
        });
        acrescentaLinha(saida, colunas.empty() ? "Colunas lidas: nenhuma declarada" : "Colunas lidas:", 2);
        for (const ColunaLida* coluna : colunas)
            acrescentaLinha(saida, fmt::format("  {:<4}{}", coluna->coluna, coluna->uso), 6);
    }

    if (!rotina.antesDasLinhas.empty()) {
        acrescentaLinha(saida, rotina.lePlanilha() ? "Antes das linhas:" : "Antes dos itens:", 2);
        for (const auto& passo : rotina.antesDasLinhas) acrescentaLinha(saida, "  - " + passo, 4);
    }

    const std::vector<TabelaGravada> tabelas = tabelasGravadas(rotina);
    acrescentaLinha(saida, tabelas.empty() ? "Tabelas gravadas: nenhuma" : "Tabelas gravadas:", 2);
    acrescentaTabelas(saida, tabelas, "inclui", &TabelaGravada::inclui);
    acrescentaTabelas(saida, tabelas, "altera", &TabelaGravada::altera);
    acrescentaTabelas(saida, tabelas, "apaga", &TabelaGravada::apaga);
    acrescentaLinha(saida, "Transação: " + transacao(rotina), 2);
    acrescentaLinha(saida, "Retomada: " + retomada(rotina), 2);
    return saida;
}

namespace {

// The table's name as the database knows it, quoted for a statement's text (it comes from the
// routine's own statement texts, never from outside).
std::string nomeCitado(const std::string& tabela) {
    // A quote inside the name is doubled, as SQL asks of a quoted identifier: a"b becomes "a""b".
    std::string citado = "\"";
    for (const char c : tabela) {
        if (c == '"') citado += '"';
        citado += c;
    }
    return citado + "\"";
}

constexpr std::chrono::seconds kEsperaDaPrevia{5};
constexpr std::size_t kTabelasNumaLinha = 3;  // more are listed one a line, at the end

// What a column is for, in a few words: its use up to the first ',' or ';'.
std::string significado(const ColunaLida& coluna) {
    // Without a ',' or ';' the search gives npos and the whole use is kept. The 60 is in
    // characters and the ellipsis comes on top of it.
    const std::string uso = coluna.uso.substr(0, coluna.uso.find_first_of(",;"));
    constexpr std::size_t kMaximo = 60;
    if (utf8::length(uso) <= kMaximo) return uso;
    return utf8::substring(uso, 0, kMaximo) + "…";
}

// Matches by the letters of the address: "AB12" looks for the column "AB". The result points into
// the routine's own list, so it is valid only while that list is; it is null for a column the
// routine does not declare, which callers must check.
const ColunaLida* colunaDe(const Rotina& rotina, const std::string& endereco) {
    const std::string letras = endereco.substr(0, endereco.find_first_of("0123456789"));
    for (const auto& coluna : rotina.colunas)
        if (coluna.coluna == letras) return &coluna;
    return nullptr;
}

std::string citado(const std::string& texto) {
    constexpr std::size_t kMaximo = 40;
    // The cut text is a prefix of the whole, so comparing byte sizes is enough to tell whether
    // something was left out.
    std::string curto = utf8::substring(texto, 0, kMaximo);
    if (curto.size() < texto.size()) curto += "…";
    return "\"" + curto + "\"";
}

}  // namespace

// A null `configuracao` means no database is consulted: the counts stay empty and no error is
// recorded. The table names are filled in first, so they are listed even when nothing could be
// opened.
PreviaDaPlanilha previaDaPlanilha(const Rotina& rotina, const std::filesystem::path& caminho,
                                  const banco::ConnectionSettings* configuracao, int linhasMostradas) {
    PreviaDaPlanilha previa;
    previa.planilha = caminho;
    for (const TabelaGravada& tabela : tabelasGravadas(rotina)) previa.tabelas.push_back({tabela.tabela, {}});

    // The workbook first: one that cannot be read needs no database.
    std::optional<planilha::Planilha> lida;
    if (rotina.lePlanilha()) {
        try {
            lida = planilha::Planilha::open(caminho, recorteDaPlanilha(rotina));
        } catch (const std::exception& erro) {
            previa.erroDaPlanilha = erro.what();
        }
    }

    // Declared outside the database block because the rows are converted afterwards even when the
    // connection failed; they then use these default values.
    TamanhosDasColunas tamanhos;
    funcoes::RegionalSettings regional;
    // A workbook that was needed but could not be read skips the database too, leaving its error
    // as the only one.
    if (configuracao && (lida || !rotina.lePlanilha())) {
        try {
            banco::ConnectionSettings ajustes = *configuracao;
            // A look, not a run: a server that does not answer soon is said so.
            ajustes.connectTimeout = std::min(ajustes.connectTimeout, kEsperaDaPrevia);
            banco::Conexao conexao(ajustes);
            regional = conexao.regional;
            banco::Query consulta(conexao);
            tamanhos = leTamanhos(consulta, rotina);
            // Counts are stored one by one, so if one fails the tables before it keep theirs and
            // the rest stay empty, shown as "?".
            for (auto& tabela : previa.tabelas) {
                consulta.open("select count(*) as LINHAS from " + nomeCitado(tabela.nome), {});
                tabela.linhas = static_cast<std::uint64_t>(consulta.asInteger("LINHAS"));
                consulta.close();
            }
            consulta.close();
            conexao.disconnect();
        } catch (const std::exception& erro) {
            previa.erroDoBanco = erro.what();
        }
    }

    if (!lida) return previa;
    // The set reduces the cells to distinct rows in ascending order, whatever order they are
    // visited in, so the rows shown are the first ones of the sheet.
    std::set<std::uint32_t> comDados;
    lida->forEachCell([&](planilha::CellRef ref, const planilha::Cell&) { comDados.insert(ref.row); });
    for (const std::uint32_t linha : comDados) {
        if (static_cast<int>(linha) < rotina.linhas.primeira ||
            static_cast<int>(linha) > rotina.linhas.ultima)
            continue;
        // Every row with data in the routine's range is counted, but only the first
        // `linhasMostradas` are converted. With range 2 to 10, cells in rows 1, 3, 5 and 12 and a
        // limit of 1, the count is 2 and only row 3 is shown.
        ++previa.linhasComDados;
        if (static_cast<int>(previa.linhas.size()) < linhasMostradas)
            previa.linhas.push_back(
                converteLinha(rotina, *lida, static_cast<int>(linha), regional, tamanhos));
    }
    return previa;
}

std::string textoDaPrevia(const Rotina& rotina, const PreviaDaPlanilha& previa) {
    std::string saida;
    acrescentaLinha(saida,
                    rotina.lePlanilha()
                        ? fmt::format("Prévia da planilha {} (como a rotina lerá):", previa.planilha.string())
                        : std::string("Prévia da execução (a rotina não lê planilha):"),
                    2);
    // What the tables hold now, first when they are few; a routine that writes many lists them at
    // the end, one a line, after its rows.
    const auto linhasDe = [](const PreviaDaPlanilha::Tabela& tabela) {
        // An empty count is different from zero: "?" means the table was not counted, "0 linhas"
        // that it was and is empty.
        return tabela.linhas ? fmt::format("{} linhas", *tabela.linhas) : std::string("?");
    };
    const bool poucas = previa.tabelas.size() <= kTabelasNumaLinha;
    if (previa.tabelas.empty()) {
        acrescentaLinha(saida, "  Tabelas gravadas: nenhuma", 4);
    } else if (poucas) {
        std::string tabelas;
        for (const auto& tabela : previa.tabelas)
            tabelas += fmt::format("{}{} {}", tabelas.empty() ? "" : ", ", tabela.nome, linhasDe(tabela));
        acrescentaLinha(saida, "  Tabelas gravadas, com as linhas que têm agora: " + tabelas, 4);
    } else {
        acrescentaLinha(saida,
                        fmt::format("  Tabelas gravadas: {}, com as linhas que têm agora no fim desta prévia",
                                    previa.tabelas.size()),
                        4);
    }
    if (!previa.erroDoBanco.empty())
        acrescentaLinha(saida, "  Não foi possível contar as linhas: " + previa.erroDoBanco, 4);
    // Called before both returns, so the full list also closes a preview that has no rows to show.
    // It does nothing when the tables were already given at the top.
    const auto tabelasNoFim = [&] {
        if (poucas) return;
        acrescentaLinha(saida, "  Tabelas gravadas, com as linhas que têm agora:", 4);
        for (const auto& tabela : previa.tabelas)
            acrescentaLinha(saida, fmt::format("    {:<24} {}", tabela.nome, linhasDe(tabela)), 6);
    };
    if (!rotina.lePlanilha() || !previa.erroDaPlanilha.empty()) {
        if (!previa.erroDaPlanilha.empty())
            acrescentaLinha(saida, "  A planilha não pode ser lida: " + previa.erroDaPlanilha, 4);
        tabelasNoFim();
        return saida;
    }
    acrescentaLinha(saida,
                    fmt::format("  Linhas com dados: {} (das linhas {} a {})", previa.linhasComDados,
                                rotina.linhas.primeira, rotina.linhas.ultima),
                    4);
    // Printed only when rows were left out: 12 with data and 5 converted give "As primeiras 5:".
    if (previa.linhas.size() < static_cast<std::size_t>(previa.linhasComDados))
        acrescentaLinha(saida, fmt::format("  As primeiras {}:", previa.linhas.size()), 4);
    for (const LinhaConvertida& linha : previa.linhas) {
        acrescentaLinha(saida,
                        fmt::format("  Linha {}{}", linha.numero,
                                    linha.ignorada ? ": ignorada, a sua célula-chave está vazia" : ""),
                        4);
        for (const CelulaConvertida& celula : linha.celulas) {
            const ColunaLida* coluna = colunaDe(rotina, celula.endereco);
            // The outcome after the arrow is chosen in order: an ignored row first, then a value
            // that converted, then the reason it cannot be written. An undeclared column leaves
            // the parentheses empty.
            const std::string texto =
                fmt::format("    {} ({}): {} → {}", celula.endereco, coluna ? significado(*coluna) : "",
                            citado(celula.texto),
                            linha.ignorada          ? std::string("vazia")
                            : celula.motivo.empty() ? citado(celula.valor)
                                                    : "não pode ser gravada: " + celula.motivo);
            acrescentaLinha(saida, texto, 8);
        }
    }
    tabelasNoFim();
    return saida;
}

}  // namespace principal
