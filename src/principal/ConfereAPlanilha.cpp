/*
 * Runs a workbook through a routine's declared conversions and refuses it when a cell fails.
 * conferePlanilha takes the column lengths from the database's catalogue, then the rows in the
 * run's range are read and converted cell by cell, and the failures end up together in one
 * PlanilhaRecusada. A failed conversion travels as text in `motivo` and not as an exception, so
 * that a single pass can report all the bad cells. An empty `motivo` is what marks a cell as good.
 */
#include "principal/ConfereAPlanilha.h"

#include <fmt/format.h>

#include <algorithm>

#include "banco/Query.h"
#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "principal/Celula.h"
#include "principal/TFPrincipal.h"

namespace principal {

namespace {

constexpr std::size_t kTextoMostrado = 40;  // characters of a cell's text a message shows

// Day first and zero-padded, a form leMomento can read back: 1/2/2024 gives "01/02/2024".
std::string textoDaData(const banco::Date& data) {
    return fmt::format("{:02}/{:02}/{:04}", data.day, data.month, data.year);
}

// The value of a Texto column, checked against the database's character set and its column.
void confereTexto(const ColunaLida& coluna, CelulaConvertida& celula, const TamanhosDasColunas& tamanhos) {
    // The converted text is thrown away; the call is made for the exception it raises on a
    // character outside the code page.
    try {
        (void)funcoes::ToWin1252(celula.valor);
    } catch (const funcoes::CharacterOutsideCodePage& erro) {
        celula.motivo = fmt::format(
            "o caractere \"{}\" (U+{:04X}) não existe no conjunto de caracteres do banco (WIN1252)",
            erro.character(), static_cast<std::uint32_t>(erro.codePoint()));
        // One reason per cell: a value refused for a character is not measured as well.
        return;
    }
    if (coluna.gravadaEm.empty()) return;
    const auto tamanho = tamanhos.find(coluna.gravadaEm);
    if (tamanho == tamanhos.end()) return;
    // The catalogue gives the length in characters, so the value is measured the same way: "ação"
    // counts as 4, though it takes 6 bytes in UTF-8. A value exactly as long as its column passes.
    const std::size_t caracteres = utf8::length(celula.valor);
    if (caracteres > static_cast<std::size_t>(tamanho->second))
        celula.motivo = fmt::format("o valor tem {} caracteres e {} comporta {}", caracteres,
                                    coluna.gravadaEm, tamanho->second);
}

// The pointers lead into `rotina.colunas`, so the routine must outlive the result.
std::vector<const ColunaLida*> emOrdem(const Rotina& rotina) {
    std::vector<const ColunaLida*> colunas;
    for (const auto& coluna : rotina.colunas) colunas.push_back(&coluna);
    // Compared through parseColumn because as plain text "AA" would come before "B".
    std::sort(colunas.begin(), colunas.end(), [](const ColunaLida* a, const ColunaLida* b) {
        return planilha::parseColumn(a->coluna) < planilha::parseColumn(b->coluna);
    });
    return colunas;
}

}  // namespace

TamanhosDasColunas leTamanhos(banco::Query& consulta, const Rotina& rotina) {
    TamanhosDasColunas tamanhos;
    for (const ColunaLida& coluna : rotina.colunas) {
        // Two declared columns may be written to the same database column; the second one finds
        // the length already there.
        if (coluna.gravadaEm.empty() || tamanhos.count(coluna.gravadaEm)) continue;
        const std::size_t ponto = coluna.gravadaEm.find('.');
        // Without a point, `ponto + 1` would wrap round to 0 and the whole text would be looked up
        // as a column name.
        if (ponto == std::string_view::npos)
            throw std::logic_error(fmt::format("{}: column {} is written to \"{}\", not TABLE.COLUMN",
                                               rotina.nome, coluna.coluna, coluna.gravadaEm));
        consulta.open(std::string(kTamanhoDaColuna), {std::string(coluna.gravadaEm.substr(0, ponto)),
                                                      std::string(coluna.gravadaEm.substr(ponto + 1))});
        if (consulta.isEmpty()) {
            consulta.close();
            throw std::runtime_error(fmt::format("a coluna {} não existe no banco", coluna.gravadaEm));
        }
        // The catalogue has no character length for a column that is not text. Leaving it out of
        // the map is what exempts it from the length check in confereTexto.
        if (!consulta.isNull("TAMANHO"))
            tamanhos.emplace(std::string(coluna.gravadaEm), static_cast<int>(consulta.asInteger("TAMANHO")));
        consulta.close();
    }
    return tamanhos;
}

// A ConversionError ends up in `motivo` with `valor` empty; an exception of another kind passes to
// the caller.
CelulaConvertida converte(const ColunaLida& coluna, int linha, const std::string& texto,
                          const funcoes::RegionalSettings& regional, const TamanhosDasColunas& tamanhos) {
    CelulaConvertida celula;
    celula.linha = linha;
    celula.endereco = fmt::format("{}{}", coluna.coluna, linha);
    celula.texto = texto;
    const Celula lida(celula.endereco, texto);
    try {
        switch (coluna.conversao) {
            case Conversao::Texto:
                // A `valor` function declared for the column gets the text untrimmed; without one
                // the trimmed text is the value.
                celula.valor = coluna.valor ? coluna.valor(texto, regional) : lida.aparado();
                confereTexto(coluna, celula, tamanhos);
                break;
            case Conversao::Inteiro:
                celula.valor = std::to_string(lida.inteiro());
                break;
            case Conversao::Quantia:
                celula.valor = lida.quantia().toString(regional.decimalSeparator);
                break;
            case Conversao::Decimal:
                // Reading accepts point or comma, and the result is written with the regional
                // separator: "95.5" becomes "95,5" where that is a comma.
                celula.valor = lida.decimal().toString(regional.decimalSeparator);
                break;
            case Conversao::Data:
                celula.valor = textoDaData(lida.data());
                break;
        }
    } catch (const funcoes::ConversionError& erro) {
        celula.valor.clear();
        celula.motivo = erro.what();
    }
    return celula;
}

// Works in three passes: read the texts, decide whether the row is skipped, convert. The decision
// needs its own pass because a key column may stand to the right of columns that are skipped with
// it.
LinhaConvertida converteLinha(const Rotina& rotina, const planilha::Planilha& planilha, int linha,
                              const funcoes::RegionalSettings& regional, const TamanhosDasColunas& tamanhos) {
    LinhaConvertida convertida;
    convertida.numero = linha;
    const auto colunas = emOrdem(rotina);
    std::vector<std::string> textos;
    std::vector<std::string> falhasDeLeitura;
    for (const ColunaLida* coluna : colunas) {
        try {
            textos.push_back(planilha.text(fmt::format("{}{}", coluna->coluna, linha), regional));
            falhasDeLeitura.emplace_back();
        } catch (const std::exception& erro) {
            // A failed read still adds an entry to both lists, so that index i means the same
            // column in `colunas`, `textos` and `falhasDeLeitura`.
            textos.emplace_back();
            falhasDeLeitura.emplace_back(erro.what());
        }
    }
    // One empty key is enough to skip the row. A key that could not be read is not taken for an
    // empty one, so its failure is reported.
    for (std::size_t i = 0; i < colunas.size(); ++i)
        if (colunas[i]->chave && falhasDeLeitura[i].empty() && funcoes::Trim(textos[i]).empty())
            convertida.ignorada = true;
    for (std::size_t i = 0; i < colunas.size(); ++i) {
        if (convertida.ignorada && !colunas[i]->chave) continue;
        CelulaConvertida celula = converte(*colunas[i], linha, textos[i], regional, tamanhos);
        // The text was empty for a failed read, so what converte made of it is replaced by the
        // read error; the line and address it filled in stay.
        if (!falhasDeLeitura[i].empty()) {
            celula.valor.clear();
            celula.motivo = falhasDeLeitura[i];
        } else if (convertida.ignorada) {
            celula.motivo.clear();  // an empty key is not converted: the row is skipped
            celula.valor.clear();
        }
        convertida.celulas.push_back(std::move(celula));
    }
    return convertida;
}

std::vector<CelulaConvertida> celulasRecusadas(const Rotina& rotina, const planilha::Planilha& planilha,
                                               Linhas linhas, const funcoes::RegionalSettings& regional,
                                               const TamanhosDasColunas& tamanhos) {
    std::vector<CelulaConvertida> recusadas;
    // The run's range may reach past the sheet: rows 5 to 100 of a sheet that ends at 20 are
    // walked as 5 to 20. A first row beyond the end gives an empty result.
    const int ultima = std::min(linhas.ultima, static_cast<int>(planilha.lastRow()));
    // The inner loop keeps the whole temporary row alive while it walks `celulas`, which is why
    // its cells can be moved out.
    for (int linha = linhas.primeira; linha <= ultima; ++linha)
        for (CelulaConvertida& celula : converteLinha(rotina, planilha, linha, regional, tamanhos).celulas)
            if (!celula.motivo.empty()) recusadas.push_back(std::move(celula));
    return recusadas;
}

std::string textoDaCelulaRecusada(const CelulaConvertida& celula) {
    std::string texto = utf8::substring(celula.texto, 0, kTextoMostrado);
    // The cut is made by characters and the sizes compared are bytes, which is enough to tell
    // whether something was left out. A text of exactly 40 characters gets no ellipsis.
    if (texto.size() < celula.texto.size()) texto += "…";
    return fmt::format("Linha {}, célula {} (\"{}\"): {}", celula.linha, celula.endereco, texto,
                       celula.motivo);
}

namespace {

std::string mensagemDaRecusa(const std::vector<CelulaConvertida>& celulas) {
    std::string texto = fmt::format(
        "a planilha não foi carregada e nada foi apagado: {} {} que a rotina não pode converter ou gravar:",
        celulas.size(), celulas.size() == 1 ? "célula" : "células");
    for (const auto& celula : celulas) texto += "\n  " + textoDaCelulaRecusada(celula);
    return texto;
}

}  // namespace

// The base class is initialised before the member, so the message is built from the cells before
// they are moved away.
PlanilhaRecusada::PlanilhaRecusada(std::vector<CelulaConvertida> celulas)
    : std::runtime_error(mensagemDaRecusa(celulas)), celulas_(std::move(celulas)) {}

// Call it before the step that removes data: the message of the exception states that nothing was
// erased.
void conferePlanilha(TFPrincipal& form, const planilha::Planilha& planilha) {
    const Rotina& rotina = form.execucao().rotina();
    const TamanhosDasColunas tamanhos = leTamanhos(form.QVerifica, rotina);
    auto recusadas =
        celulasRecusadas(rotina, planilha, form.execucao().percurso(), form.Conexao.regional, tamanhos);
    if (!recusadas.empty()) throw PlanilhaRecusada(std::move(recusadas));
}

}  // namespace principal
