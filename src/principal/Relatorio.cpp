/*
 * Turns the record of a run into an .xlsx or .csv report and puts it in place whole.
 * gravaRelatorio and gravaRelatorioNovo share gravaNoLugar, which picks the writer by extension,
 * lets it fill a temporary file in a private folder and then moves that file to the destination.
 * The .xlsx writer copies the workbook's cells, sets the records beside their rows and adds a
 * summary sheet; the .csv writer lists the records alone. Both word rows, outcomes and database
 * changes through the same text functions. Write failures reach the caller as exceptions.
 */
#include "principal/Relatorio.h"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <variant>

#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "planilha/Sha256.h"
#include "platform/Platform.h"
#include "principal/Catalogo.h"

namespace principal {

std::string_view nomeSituacao(Situacao situacao) {
    switch (situacao) {
        case Situacao::Aplicada:
            return "aplicada";
        case Situacao::SeriaAplicada:
            return "seria aplicada";
        case Situacao::Perdida:
            return "perdida";
        case Situacao::Incerta:
            return "incerta";
        case Situacao::Ignorada:
            return "ignorada";
        case Situacao::Listada:
            return "listada";
        case Situacao::Falhou:
            return "falhou";
        case Situacao::Desfeita:
            return "desfeita";
        case Situacao::NaoAlcancada:
            return "não alcançada";
        case Situacao::Interrompida:
            return "interrompida";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new enumerator gets no name here.
    return "";
}

// Cells come in their stored order, as in A2="10"; B2="x". Quotes inside a cell's content are not
// escaped: the text is for reading, not for parsing back.
std::string textoDasCelulas(const RegistroLinha& registro) {
    std::string texto;
    for (const auto& [endereco, conteudo] : registro.celulas) {
        if (!texto.empty()) texto += "; ";
        texto += fmt::format("{}=\"{}\"", endereco, conteudo);
    }
    return texto;
}

// Number 0 stands for a record with no row and gives an empty text. Rows 10 to 14 give "10 a 14";
// when `ate` is not above `numero` the record is of a single row.
std::string textoDaLinha(const RegistroLinha& registro) {
    if (registro.numero == 0) return {};
    if (registro.ate > registro.numero) return fmt::format("{} a {}", registro.numero, registro.ate);
    return std::to_string(registro.numero);
}

// Both ends of a range count: rows 10 to 14 are 14 - 10 + 1 = 5. A record with no row adds nothing
// to the totals.
std::uint64_t linhasDoRegistro(const RegistroLinha& registro) {
    if (registro.numero == 0) return 0;
    return registro.ate > registro.numero ? static_cast<std::uint64_t>(registro.ate - registro.numero + 1)
                                          : 1;
}

// The list below fixes the order of the totals, and outcomes with no rows are left out.
// Interrompida is not in it, so a stop record gets no total; a new outcome must be added here to
// be counted.
std::vector<std::pair<Situacao, std::uint64_t>> totaisPorSituacao(const RelatorioExecucao& relatorio) {
    std::vector<std::pair<Situacao, std::uint64_t>> totais;
    for (const Situacao situacao : {Situacao::Aplicada, Situacao::SeriaAplicada, Situacao::Ignorada,
                                    Situacao::Listada, Situacao::Falhou, Situacao::Desfeita,
                                    Situacao::Perdida, Situacao::Incerta, Situacao::NaoAlcancada}) {
        std::uint64_t linhas = 0;
        for (const auto& registro : relatorio.registros)
            if (registro.situacao == situacao) linhas += linhasDoRegistro(registro);
        if (linhas > 0) totais.emplace_back(situacao, linhas);
    }
    return totais;
}

namespace {

// A heading's position is the column index that escreveRelatorio writes to and the field order of
// relatorioCsv. A column moved here has to be moved in both.
constexpr std::array<std::string_view, 8> kColunas{"Linha",    "Chave",      "Células lidas",    "Desfecho",
                                                   "Mensagem", "Instruções", "Linhas alteradas", "Mudanças"};

std::string_view primeiraColuna(const RelatorioExecucao& relatorio) {
    return relatorio.primeiraLinha > 0 ? "Linha" : "Item";
}

// A record of a row that ran has counts; one that did not run (or the stop record) has none.
bool temContagens(const RegistroLinha& registro) {
    // Work done before the rows may carry row number 0 and still have counts, hence the second
    // test.
    return (registro.numero != 0 || registro.antesDasLinhas) && registro.situacao != Situacao::NaoAlcancada;
}

// The result keeps its dot and is in upper case, so "r.csv" and "r.Csv" both give ".CSV". A name
// without an extension gives an empty text.
std::string extensao(const std::filesystem::path& destino) {
    return funcoes::UpperCaseAscii(destino.extension().string());
}

// ---- CSV ----

// A field is never read as a formula: a text from a workbook cell that starts with "=", "+", "-" or
// "@" (a listed line, an error quoting the cell) gets an apostrophe in front, as a spreadsheet
// marks a text typed by hand.
std::string campoCsv(std::string_view original) {
    std::string texto(original);
    // The first character alone decides, so "-5" becomes "'-5" just as "=A1" becomes "'=A1". This
    // runs before the quoting, which leaves the apostrophe inside the quotes.
    if (!texto.empty() && std::string_view("=+-@\t").find(texto.front()) != std::string_view::npos)
        texto.insert(0, 1, '\'');
    // A field that holds the separator, a quote or a line break is put in quotes, with its own
    // quotes doubled: a;"b" becomes "a;""b""".
    if (texto.find_first_of(";\"\r\n") == std::string::npos) return texto;
    std::string campo = "\"";
    for (char c : texto) {
        if (c == '"') campo += '"';
        campo += c;
    }
    return campo + '"';
}

// ---- .xlsx ----

// The longest text a cell holds, in bytes, cut on a character boundary.
constexpr std::size_t kTextoMaximo = 32767;

// The spreadsheet limit counts characters and this one counts bytes, so accented text may be cut a
// little early but cannot go over. A longer text would be refused by the library with an error.
std::string cabeNaCelula(std::string_view texto) {
    return std::string(utf8::prefixBytes(texto, kTextoMaximo));
}

// The spreadsheet library writes numbers (column widths, margins, cell values) with the C library's
// formatting, which follows LC_NUMERIC: under a Portuguese locale "8.7109375" became "8,7109375"
// and no reader took the file. The workbook is written with the C locale's numbers, and the
// process's own locale is given back after.
class NumerosDoLocaleC {
  public:
    // setlocale returns a pointer to storage that a later call may change, so the name is copied
    // before the locale is set. The setting belongs to the whole process: other threads see it
    // while this object lives.
    NumerosDoLocaleC() {
        if (const char* atual = std::setlocale(LC_NUMERIC, nullptr)) anterior_ = atual;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~NumerosDoLocaleC() {
        // An empty name means the query in the constructor gave nothing, and there is no locale to
        // give back.
        if (!anterior_.empty()) std::setlocale(LC_NUMERIC, anterior_.c_str());
    }
    // A copy would give the locale back a second time, at the end of its own life, perhaps while
    // numbers are still being written.
    NumerosDoLocaleC(const NumerosDoLocaleC&) = delete;
    NumerosDoLocaleC& operator=(const NumerosDoLocaleC&) = delete;

  private:
    std::string anterior_;
};

// Runs when an exception leaves before PastaDoRelatorio::fecha. Closing is how the library frees
// the workbook; its result is dropped because another error is already on its way to the caller.
struct FechaPasta {
    void operator()(lxw_workbook* pasta) const {
        if (pasta) workbook_close(pasta);
    }
};

// Owns the library's workbook and gathers its errors. Callers hand results to confere and go on
// writing; fecha closes the workbook and throws the first error kept. After fecha there is no
// workbook left, so it must be the last call and be made once.
class PastaDoRelatorio {
  public:
    PastaDoRelatorio(const std::filesystem::path& arquivo, std::string nome) : nome_(std::move(nome)) {
        // Rows go to a temporary file as they are written: a sheet of many rows does not stay in memory.
        lxw_workbook_options opcoes{};
        // The price of this mode is that a row already passed cannot be written again. That is why
        // gravaXlsx merges cells and records in ascending row order instead of writing one set
        // after the other.
        opcoes.constant_memory = LXW_TRUE;
        pasta_.reset(workbook_new_opt(arquivo.string().c_str(), &opcoes));
        if (!pasta_) throw std::runtime_error("Não foi possível criar o relatório " + nome_);
    }

    lxw_workbook* get() { return pasta_.get(); }
    void confere(lxw_error erro) {
        // The first error stays; later ones do not replace it.
        if (erro != LXW_NO_ERROR && primeiroErro_ == LXW_NO_ERROR) primeiroErro_ = erro;
    }
    void fecha() {
        // release() gives up ownership before the result is known, because workbook_close frees
        // the workbook even when it fails. Were the pointer kept, the destructor would close it a
        // second time.
        const lxw_error erro = workbook_close(pasta_.release());
        if (primeiroErro_ == LXW_NO_ERROR) primeiroErro_ = erro;
        if (primeiroErro_ != LXW_NO_ERROR)
            throw std::runtime_error(fmt::format("Não foi possível gravar o relatório {}: {}", nome_,
                                                 lxw_strerror(primeiroErro_)));
    }

  private:
    std::string nome_;
    std::unique_ptr<lxw_workbook, FechaPasta> pasta_;
    lxw_error primeiroErro_ = LXW_NO_ERROR;
};

// What goes on one row of the report's sheet, beside the copied cells: the header or a record.
struct LinhaDoRelatorio {
    lxw_row_t linha;                // 0-based row of the sheet
    const RegistroLinha* registro;  // nullptr: the header
};

// A default time point stands for a moment that was not recorded and gives an empty text. std::tm
// counts months from 0 and years from 1900, hence the two additions.
std::string momento(std::chrono::system_clock::time_point quando) {
    if (quando == std::chrono::system_clock::time_point{}) return {};
    const std::tm local = platform::localTime(quando);
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", local.tm_mday, local.tm_mon + 1,
                       local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

// The sheet "Resumo": what ran, on what, when, and what became of the rows.
void escreveResumo(PastaDoRelatorio& pasta, const RelatorioExecucao& relatorio, lxw_format* negrito,
                   bool copiaParcial) {
    // Tabs follow the order in which sheets are added. gravaXlsx calls this after filling the
    // routine's sheet, so the summary comes second.
    lxw_worksheet* folha = workbook_add_worksheet(pasta.get(), "Resumo");
    if (!folha) return;
    pasta.confere(worksheet_set_column(folha, 0, 0, 30, nullptr));
    pasta.confere(worksheet_set_column(folha, 1, 1, 90, nullptr));
    auto linhas = resumoDoRelatorio(relatorio);
    if (copiaParcial)
        linhas.emplace_back("Cópia da planilha",
                            "só as colunas que a rotina lê: a planilha inteira passa dos limites de leitura");
    // One row for each pair, the name in the first column and the value in the second. An empty
    // value leaves its cell blank but still takes a row.
    lxw_row_t linha = 0;
    for (const auto& [nome, valor] : linhas) {
        pasta.confere(worksheet_write_string(folha, linha, 0, nome.c_str(), negrito));
        if (!valor.empty())
            pasta.confere(worksheet_write_string(folha, linha, 1, cabeNaCelula(valor).c_str(), nullptr));
        ++linha;
    }
}

}  // namespace

namespace {

using banco::Operacao;

// A value as the column "Mudanças" shows it: a long text cut.
std::string textoDoValor(const banco::Param& valor) {
    // The branch is chosen at compile time for each type the variant can hold. The last one takes
    // whatever is left and expects a date with hour, minute and second, so a new type in Param may
    // need a branch of its own.
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, banco::Null>) {
                return "(nulo)";
            } else if constexpr (std::is_same_v<T, std::string>) {
                // Trailing spaces are dropped first, so a text of spaces alone shows as "(vazio)",
                // which stays distinct from the "(nulo)" of a null.
                std::string texto = v;
                while (!texto.empty() && texto.back() == ' ') texto.pop_back();
                if (texto.empty()) return "(vazio)";
                // The 60 counts bytes, not characters, so a text with accents shows fewer than 60
                // letters before the ellipsis.
                if (texto.size() > 60) texto = std::string(utf8::prefixBytes(texto, 60)) + "…";
                return texto;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, funcoes::Amount> ||
                                 std::is_same_v<T, funcoes::ExactDecimal>) {
                return v.toString(',');
            } else if constexpr (std::is_same_v<T, banco::Date>) {
                return fmt::format("{:02}/{:02}/{:04}", v.day, v.month, v.year);
            } else {
                return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", v.date.day, v.date.month,
                                   v.date.year, v.hour, v.minute, v.second);
            }
        },
        valor);
}

// The image that tells which row was touched. An inserted row is known by its new values; an
// updated or deleted one by its old values, so an update that changes the key is listed under the
// key it had before.
const banco::Imagem& imagemDaChave(const banco::Mudanca& mudanca) {
    return mudanca.operacao == Operacao::Insercao ? mudanca.depois : mudanca.antes;
}

bool daChave(const banco::Mudanca& mudanca, const std::string& coluna) {
    return std::find(mudanca.chave.begin(), mudanca.chave.end(), coluna) != mudanca.chave.end();
}

// "COD_EMP=1, COD_CNT=000000001"; without a key, every column.
std::string textoDaChave(const banco::Mudanca& mudanca) {
    // Walks the image and not the key's list, so the key columns come out in the image's order.
    std::string texto;
    for (const auto& [coluna, valor] : imagemDaChave(mudanca))
        if (mudanca.chave.empty() || daChave(mudanca, coluna))
            texto += (texto.empty() ? "" : ", ") + coluna + "=" + textoDoValor(valor);
    return texto;
}

// The columns of an update whose value changed: column, before, after.
std::vector<std::tuple<std::string, std::string, std::string>> alteradas(const banco::Mudanca& mudanca) {
    std::vector<std::tuple<std::string, std::string, std::string>> colunas;
    // The two images are paired by position, so they must list the same columns in the same order.
    // The name is taken from the earlier image, and the loop stops at the shorter one.
    for (std::size_t i = 0; i < mudanca.antes.size() && i < mudanca.depois.size(); ++i) {
        const auto antes = textoDoValor(mudanca.antes[i].valor);
        const auto depois = textoDoValor(mudanca.depois[i].valor);
        // The texts are compared as they would be shown, so values that differ in trailing spaces
        // alone do not count as a change.
        if (antes != depois) colunas.emplace_back(mudanca.antes[i].coluna, antes, depois);
    }
    return colunas;
}

// Up to this many rows of one table and operation are told one by one; more, in one entry.
constexpr std::size_t kLinhasUmaAUma = 3;

std::string textoDoGrupo(const std::vector<const banco::Mudanca*>& grupo) {
    // The group must have at least one change, and its changes must share one table and operation,
    // as textoDasMudancas builds them. The first one then speaks for the whole group on both.
    const auto& primeira = *grupo.front();
    const std::size_t linhas = grupo.size();
    // Two or three updates or deletions are told one by one, through a call with a group of one,
    // which fails this test and goes on below. Insertions skip this step: their summary already
    // shows up to three keys.
    if (linhas > 1 && linhas <= kLinhasUmaAUma && primeira.operacao != Operacao::Insercao) {
        std::string texto;
        for (const auto* mudanca : grupo) texto += (texto.empty() ? "" : " | ") + textoDoGrupo({mudanca});
        return texto;
    }
    // Names the first three rows by key and marks the rest with an ellipsis. A group of five gives
    // three keys and then "; …".
    const auto chaves = [&] {
        std::string texto;
        for (std::size_t i = 0; i < grupo.size() && i < 3; ++i)
            texto += (i == 0 ? "" : "; ") + textoDaChave(*grupo[i]);
        if (grupo.size() > 3) texto += "; …";
        return texto;
    };
    switch (primeira.operacao) {
        case Operacao::Insercao:
            if (linhas == 1) return primeira.tabela + ": inserida " + textoDaChave(primeira);
            return fmt::format("{}: {} linhas inseridas ({})", primeira.tabela, linhas, chaves());
        case Operacao::Exclusao: {
            // Groups of two or three deletions were split above, so this summary is for four or
            // more.
            if (linhas > 1)
                return fmt::format("{}: {} linhas excluídas ({})", primeira.tabela, linhas, chaves());
            // Besides its key, a deleted row shows the values it held. Key columns are skipped
            // because they stand before the parenthesis, and nulls because they would add length
            // and no information.
            std::string valores;
            for (const auto& [coluna, valor] : primeira.antes)
                if (!daChave(primeira, coluna) && !std::holds_alternative<banco::Null>(valor))
                    valores += (valores.empty() ? "" : "; ") + coluna + "=" + textoDoValor(valor);
            return primeira.tabela + ": excluída " + textoDaChave(primeira) +
                   (valores.empty() ? "" : " (" + valores + ")");
        }
        case Operacao::Alteracao:
            break;
    }
    // One updated row reads like T [COD=1]: NOME A → B. An update whose values all show the same
    // before and after says so instead of leaving the text after the colon empty.
    if (linhas == 1) {
        std::string texto;
        for (const auto& [coluna, antes, depois] : alteradas(primeira))
            texto += (texto.empty() ? "" : "; ") + coluna + " " + antes + " → " + depois;
        return primeira.tabela + " [" + textoDaChave(primeira) +
               "]: " + (texto.empty() ? "sem mudança de valor" : texto);
    }
    // Many rows: each column written, with its values when every row had the same.
    std::vector<std::string> ordem;
    // The map sorts by column name, so `ordem` keeps the order in which columns were first met.
    // The pair holds the values before and after while the rows that changed the column agree; an
    // empty optional means they differed.
    std::map<std::string, std::optional<std::pair<std::string, std::string>>> porColuna;
    for (const auto* mudanca : grupo) {
        for (const auto& [coluna, antes, depois] : alteradas(*mudanca)) {
            const auto achada = porColuna.find(coluna);
            if (achada == porColuna.end()) {
                ordem.push_back(coluna);
                porColuna.emplace(coluna, std::make_pair(antes, depois));
            } else if (achada->second && *achada->second != std::make_pair(antes, depois)) {
                // Once emptied, the entry stays empty: the column is still found in the map, and
                // the test on the optional then fails for later rows.
                achada->second.reset();
            }
        }
    }
    std::string texto;
    for (const auto& coluna : ordem) {
        const auto& valores = porColuna[coluna];
        // If four rows all changed NOME from A to B, the text is "NOME A → B". If one of them went
        // from A to C, it is "NOME alterada".
        texto += (texto.empty() ? "" : "; ") + coluna +
                 (valores ? " " + valores->first + " → " + valores->second : std::string(" alterada"));
    }
    return fmt::format("{}: {} linhas, {}", primeira.tabela, linhas,
                       texto.empty() ? "sem mudança de valor" : texto);
}

}  // namespace

// The groups hold pointers into `mudancas`, which are used within this call and not kept. An empty
// vector gives an empty text.
std::string textoDasMudancas(const std::vector<banco::Mudanca>& mudancas) {
    // One entry per table and operation, in the order they came first.
    std::vector<std::vector<const banco::Mudanca*>> grupos;
    for (const auto& mudanca : mudancas) {
        // Changes of one kind are joined even when others stand between them: an insertion in A,
        // an update of B and another insertion in A make two entries, with A first.
        auto grupo = std::find_if(grupos.begin(), grupos.end(), [&](const auto& g) {
            return g.front()->tabela == mudanca.tabela && g.front()->operacao == mudanca.operacao;
        });
        if (grupo == grupos.end()) {
            grupos.push_back({&mudanca});
        } else {
            grupo->push_back(&mudanca);
        }
    }
    std::string texto;
    for (const auto& grupo : grupos) texto += (texto.empty() ? "" : " | ") + textoDoGrupo(grupo);
    return texto;
}

std::string chaveDasMudancas(const std::vector<banco::Mudanca>& mudancas) {
    if (mudancas.empty()) return {};
    // The first deletion gives the key even when other changes come before it in the list; without
    // a deletion, the first change does.
    const auto excluida = std::find_if(mudancas.begin(), mudancas.end(), [](const auto& mudanca) {
        return mudanca.operacao == Operacao::Exclusao;
    });
    const auto& mudanca = excluida != mudancas.end() ? *excluida : mudancas.front();
    std::string texto;
    // Only the values are written, without column names: COD_EMP=1 and COD_CNT=000000001 give "1 /
    // 000000001". A table without a key contributes all its columns.
    for (const auto& [coluna, valor] : imagemDaChave(mudanca))
        if (mudanca.chave.empty() || daChave(mudanca, coluna))
            texto += (texto.empty() ? "" : " / ") + textoDoValor(valor);
    return texto;
}

std::vector<TotaisDaTabela> totaisPorTabela(const RelatorioExecucao& relatorio) {
    std::vector<TotaisDaTabela> totais;
    for (const auto& registro : relatorio.registros) {
        // Changes recorded under other outcomes are left out, so the totals cover what was applied
        // or, in a simulation, what would have been.
        if (registro.situacao != Situacao::Aplicada && registro.situacao != Situacao::SeriaAplicada) continue;
        for (const auto& mudanca : registro.mudancas) {
            auto tabela = std::find_if(totais.begin(), totais.end(),
                                       [&](const auto& t) { return t.tabela == mudanca.tabela; });
            // The iterator is taken again from insert, since adding an element may move the
            // vector's storage and make the one from find_if invalid. Tables keep the order in
            // which they were first met.
            if (tabela == totais.end()) tabela = totais.insert(totais.end(), {mudanca.tabela});
            switch (mudanca.operacao) {
                case Operacao::Insercao:
                    ++tabela->inseridas;
                    break;
                case Operacao::Alteracao:
                    ++tabela->alteradas;
                    break;
                case Operacao::Exclusao:
                    ++tabela->excluidas;
                    break;
            }
        }
    }
    return totais;
}

// Gives labels and values in the order they are shown. It is a list and not a map because a label
// may repeat, as "Antes das linhas" does when several steps ran before the rows.
std::vector<std::pair<std::string, std::string>> resumoDoRelatorio(const RelatorioExecucao& relatorio) {
    std::vector<std::pair<std::string, std::string>> linhas;
    const auto escreve = [&](std::string nome, std::string valor) {
        linhas.emplace_back(std::move(nome), std::move(valor));
    };
    escreve("Rotina", relatorio.rotina);
    escreve("Descrição", relatorio.descricao);
    escreve("Banco de dados", relatorio.banco);
    escreve("Origem do banco", relatorio.origemDoBanco);
    if (!relatorio.planilha.empty()) {
        escreve("Planilha", relatorio.planilha.string());
        std::string resumo;
        // The hash is computed now, while the summary is built. If the file cannot be read, the
        // error's text takes the place of the hash and the summary is still produced.
        try {
            resumo = planilha::sha256OfFile(relatorio.planilha);
        } catch (const std::exception& erro) {
            resumo = erro.what();
        }
        escreve("SHA-256 da planilha", resumo);
    }
    escreve("Início", momento(relatorio.inicio));
    escreve("Fim", momento(relatorio.fim));
    escreve("Simulação", relatorio.simulacao ? "sim: nada foi gravado" : "não");
    if (relatorio.deLinha > 0) {
        escreve("Linhas percorridas", fmt::format("{} a {}", relatorio.deLinha, relatorio.ateLinha));
        // A last used row before the first row walked means the walk met no content: rows 2 to 500
        // with the last used row at 1 give the message instead of a number.
        escreve("Última linha usada da planilha", relatorio.ultimaLinhaUsada >= relatorio.deLinha
                                                      ? std::to_string(relatorio.ultimaLinhaUsada)
                                                      : "nenhuma linha dessas tem conteúdo");
    }
    // These steps are listed one by one, each with its own outcome and count, apart from the
    // totals by outcome further down.
    for (const auto& registro : relatorio.registros)
        if (registro.antesDasLinhas)
            escreve("Antes das linhas",
                    fmt::format("{}: {}, {} linhas alteradas", registro.mensagem,
                                nomeSituacao(registro.situacao), registro.linhasAlteradas));
    escreve("Resultado", relatorio.concluida ? std::string("concluída") : "parou: " + relatorio.erro);
    for (const auto& [situacao, linhas] : totaisPorSituacao(relatorio))
        escreve(fmt::format("Linhas: {}", nomeSituacao(situacao)), std::to_string(linhas));
    for (const auto& totais : totaisPorTabela(relatorio))
        escreve(fmt::format("Mudanças em {}", totais.tabela),
                fmt::format("inseridas: {}; alteradas: {}; excluídas: {}", totais.inseridas, totais.alteradas,
                            totais.excluidas));
    escreve("Versão do programa", relatorio.versao);
    return linhas;
}

namespace {

// Writes the .xlsx into `arquivo`; messages name `destino`, where it goes.
void gravaXlsx(const RelatorioExecucao& relatorio, const std::filesystem::path& arquivo,
               const std::filesystem::path& destino) {
    // Declared first so that it is destroyed last: the C locale is still in force when the
    // workbook is closed, also when an exception unwinds this function.
    const NumerosDoLocaleC numeros;
    // The workbook the run read, as it read it.
    std::optional<planilha::Planilha> entrada;
    bool copiaParcial = false;
    if (!relatorio.planilha.empty()) {
        std::error_code erro;
        // The time of the last write is compared with the one kept by the run, so cells are not
        // copied from a file that was saved since. The error code covers a file that is gone,
        // which ends in the same message.
        const auto gravadaEm = std::filesystem::last_write_time(relatorio.planilha, erro);
        if (erro || gravadaEm != relatorio.planilhaGravadaEm)
            throw std::runtime_error(fmt::format(
                "A planilha {} mudou ou sumiu depois da execução: o relatório .xlsx copiaria outras células; "
                "grave-o em .csv",
                relatorio.planilha.string()));
        try {
            entrada = planilha::Planilha::open(relatorio.planilha);
        } catch (const planilha::WorkbookError&) {
            // A sheet too big to copy whole (a wide export) is copied as the routine read it.
            const Rotina* rotina = encontraRotina(relatorio.rotina);
            // Without a known routine there is no set of columns to fall back on, so the error of
            // the first attempt goes to the caller.
            if (!rotina) throw;
            entrada = planilha::Planilha::open(relatorio.planilha, recorteDaPlanilha(*rotina));
            copiaParcial = true;
        }
    }
    // Copies: a cell the sheet hands out lives for the call that gets it.
    std::vector<std::pair<planilha::CellRef, planilha::Cell>> celulas;
    std::uint32_t ultimaColuna = 0;
    std::uint32_t ultimaLinhaDaEntrada = 0;
    if (entrada) {
        // The merge further down takes these cells in the order they are handed out, so it relies
        // on ascending rows. Rows and columns are counted from 1 here and from 0 in the output
        // sheet.
        entrada->forEachCell([&](planilha::CellRef ref, const planilha::Cell& celula) {
            celulas.emplace_back(ref, celula);
            ultimaColuna = std::max(ultimaColuna, ref.col);
            ultimaLinhaDaEntrada = std::max(ultimaLinhaDaEntrada, ref.row);
        });
    }

    // The header goes on the row above the routine's first row, beside the workbook's own header;
    // a routine that starts at row 1 (or reads no workbook) gets a header row of its own above
    // everything, and every row moves one down.
    const bool cabecalhoProprio = relatorio.primeiraLinha <= 1;
    const std::uint32_t deslocamento = cabecalhoProprio ? 1 : 0;
    // The result counts from 0. A routine that starts at row 5 gets its header at index 5 - 2 = 3,
    // which is row 4 of the sheet; one that starts at row 1 gets index 0 and a shift of 1.
    const lxw_row_t linhaDoCabecalho =
        cabecalhoProprio ? 0 : static_cast<lxw_row_t>(relatorio.primeiraLinha - 2);
    // The last column counted from 1 equals the next free one counted from 0: with F (6) as the
    // last, index 6 is G. Without a workbook the report starts at index 0, column A.
    const auto colunaInicial = static_cast<lxw_col_t>(ultimaColuna);  // the first column after the sheet's

    // Records of workbook rows stand beside their rows; the others (items, the stop, a row walked
    // twice) follow after the last row.
    std::vector<LinhaDoRelatorio> linhas{{linhaDoCabecalho, nullptr}};
    std::vector<const RegistroLinha*> depois;
    std::map<lxw_row_t, bool> ocupadas;
    lxw_row_t ultimaOcupada = linhaDoCabecalho;
    // The start is the later of the header and the last row copied, so records added at the end
    // cannot land on the workbook's own rows.
    if (ultimaLinhaDaEntrada > 0)
        ultimaOcupada = std::max(ultimaOcupada, ultimaLinhaDaEntrada - 1 + deslocamento);
    for (const auto& registro : relatorio.registros) {
        // Workbook row 7 becomes index 6, or 7 when the header has a row of its own. For number 0
        // the result has no meaning, and the test below on `numero` keeps it from being used.
        const auto linha = static_cast<lxw_row_t>(registro.numero - 1 + static_cast<int>(deslocamento));
        // A record must fall below the header to stand beside its row, and the first record of a
        // row takes the place. The lookup in `ocupadas` comes last because operator[] adds an
        // entry for the row it is asked about.
        if (registro.daPlanilha && registro.numero > 0 && linha > linhaDoCabecalho && !ocupadas[linha]) {
            ocupadas[linha] = true;
            linhas.push_back({linha, &registro});
            ultimaOcupada = std::max(ultimaOcupada, linha);
        } else {
            depois.push_back(&registro);
        }
    }
    // Runs after the loop above, when the last occupied row is final. Each record takes the next
    // free row, in the order of the run.
    for (const RegistroLinha* registro : depois) linhas.push_back({++ultimaOcupada, registro});
    // Records come in the order of the run, which need not be the order of the rows. The merge
    // below needs them ascending, with the header first.
    std::stable_sort(linhas.begin(), linhas.end(),
                     [](const LinhaDoRelatorio& a, const LinhaDoRelatorio& b) { return a.linha < b.linha; });

    // The workbook is written to `arquivo`, a temporary path, while error messages name the
    // destination the user asked for.
    PastaDoRelatorio pasta(arquivo, destino.string());
    const std::string titulo = fmt::format("Relatório da rotina {}{}", relatorio.rotina,
                                           relatorio.simulacao ? " (simulação: nada foi gravado)" : "");
    const std::string assunto = relatorio.planilha.string();
    lxw_doc_properties propriedades{};
    // The library's structure takes char*, though it copies the texts and does not change them.
    // Both are named variables so that the pointers are still valid when workbook_set_properties
    // runs.
    propriedades.title = const_cast<char*>(titulo.c_str());
    propriedades.subject = const_cast<char*>(assunto.c_str());
    pasta.confere(workbook_set_properties(pasta.get(), &propriedades));

    // Spreadsheet programs allow at most 31 characters in a sheet name. If the library refuses the
    // name, for a character it does not accept, the call with a null name below lets it choose a
    // default one.
    const std::string nomeDaFolha = relatorio.rotina.empty() ? "Relatorio" : relatorio.rotina.substr(0, 31);
    lxw_worksheet* folha = workbook_add_worksheet(pasta.get(), nomeDaFolha.c_str());
    if (!folha) folha = workbook_add_worksheet(pasta.get(), nullptr);

    lxw_format* negrito = workbook_add_format(pasta.get());
    format_set_bold(negrito);
    lxw_format* data = workbook_add_format(pasta.get());
    format_set_num_format(data, "dd/mm/yyyy");
    lxw_format* dataEHora = workbook_add_format(pasta.get());
    format_set_num_format(dataEHora, "dd/mm/yyyy hh:mm:ss");
    lxw_format* moeda = workbook_add_format(pasta.get());
    format_set_num_format(moeda, "[$R$-416] #,##0.00");

    constexpr std::array<double, 7> kLarguras{8, 12, 30, 14, 60, 11, 15};
    for (std::size_t i = 0; i < kLarguras.size(); ++i) {
        const auto coluna = static_cast<lxw_col_t>(colunaInicial + i);
        pasta.confere(worksheet_set_column(folha, coluna, coluna, kLarguras[i], nullptr));
    }

    // Copies values, not formulas or the workbook's other formatting; currency and dates get one
    // of the formats made above. A text that starts with "=" stays a text, since
    // worksheet_write_string stores it as it is.
    const auto escreveCelula = [&](lxw_row_t linha, lxw_col_t coluna, const planilha::Cell& celula) {
        switch (celula.kind) {
            case planilha::CellKind::Empty:
                break;
            case planilha::CellKind::Text:
            case planilha::CellKind::Error:    // the error's text ("#DIV/0!")
            case planilha::CellKind::NoValue:  // a formula kept without its result: the text that says so
                pasta.confere(
                    worksheet_write_string(folha, linha, coluna, cabeNaCelula(celula.text).c_str(), nullptr));
                break;
            case planilha::CellKind::Number:
                pasta.confere(worksheet_write_number(folha, linha, coluna, celula.number, nullptr));
                break;
            case planilha::CellKind::Currency:
                pasta.confere(worksheet_write_number(folha, linha, coluna, celula.number, moeda));
                break;
            case planilha::CellKind::Date: {
                // A date is a count of days whose fraction is the time of day: a value ending in
                // .5 is noon and gets the format with hours, while a whole number shows the date
                // alone.
                const bool temHora = celula.number != std::floor(celula.number);
                pasta.confere(
                    worksheet_write_number(folha, linha, coluna, celula.number, temHora ? dataEHora : data));
                break;
            }
            case planilha::CellKind::Boolean:
                pasta.confere(worksheet_write_boolean(folha, linha, coluna, celula.number != 0, nullptr));
                break;
        }
    };
    // `i` is a position in kColunas and not a sheet column; colunaInicial is added here. An empty
    // text writes no cell, so the cell stays truly blank.
    const auto escreveTexto = [&](lxw_row_t linha, std::size_t i, std::string_view texto,
                                  lxw_format* formato) {
        if (texto.empty()) return;
        pasta.confere(worksheet_write_string(folha, linha, static_cast<lxw_col_t>(colunaInicial + i),
                                             cabeNaCelula(texto).c_str(), formato));
    };
    const auto escreveNumero = [&](lxw_row_t linha, std::size_t i, double numero) {
        pasta.confere(
            worksheet_write_number(folha, linha, static_cast<lxw_col_t>(colunaInicial + i), numero, nullptr));
    };
    const auto escreveRelatorio = [&](const LinhaDoRelatorio& l) {
        if (!l.registro) {
            for (std::size_t i = 0; i < kColunas.size(); ++i)
                escreveTexto(l.linha, i, i == 0 ? primeiraColuna(relatorio) : kColunas[i], negrito);
            // A header row of the report's own names the workbook's columns the routine reads.
            if (cabecalhoProprio) {
                // The column letter is turned into an index counted from 0. Names at or beyond
                // colunaInicial are skipped because they would fall on the report's own headings;
                // without a workbook that leaves out all of them.
                for (const auto& [letra, nome] : relatorio.nomesDasColunas) {
                    const auto coluna = planilha::parseColumn(letra);
                    if (coluna - 1 < colunaInicial)
                        pasta.confere(worksheet_write_string(folha, l.linha,
                                                             static_cast<lxw_col_t>(coluna - 1),
                                                             cabeNaCelula(nome).c_str(), negrito));
                }
            }
            return;
        }
        const RegistroLinha& r = *l.registro;
        // A range is written as text, such as "10 a 14", and a single row as a number, so that a
        // spreadsheet sorts and filters it by value. A record with number 0 leaves the cell blank.
        if (r.ate > r.numero) {
            escreveTexto(l.linha, 0, textoDaLinha(r), nullptr);
        } else if (r.numero != 0) {
            escreveNumero(l.linha, 0, r.numero);
        }
        escreveTexto(l.linha, 1, r.chave, nullptr);
        escreveTexto(l.linha, 2, textoDasCelulas(r), nullptr);
        escreveTexto(l.linha, 3, nomeSituacao(r.situacao), nullptr);
        escreveTexto(l.linha, 4, r.mensagem, nullptr);
        // Records without counts leave both cells blank, which keeps "did not run" apart from a
        // row that ran and changed 0 rows.
        if (temContagens(r)) {
            escreveNumero(l.linha, 5, static_cast<double>(r.instrucoes));
            escreveNumero(l.linha, 6, static_cast<double>(r.linhasAlteradas));
        }
        escreveTexto(l.linha, 7, textoDasMudancas(r.mudancas), nullptr);
    };

    // Row by row, in order, as the constant-memory mode requires.
    std::size_t c = 0;
    std::size_t l = 0;
    // Merges two lists sorted by row: the copied cells, walked by `c`, and the report's lines,
    // walked by `l`. Each turn writes one sheet row and moves past what belongs to it.
    while (c < celulas.size() || l < linhas.size()) {
        // A list that has run out answers with the largest row number, so the minimum below
        // follows the other one until it ends too.
        const lxw_row_t daCelula = c < celulas.size() ? celulas[c].first.row - 1 + deslocamento
                                                      : std::numeric_limits<lxw_row_t>::max();
        const lxw_row_t doRelatorio =
            l < linhas.size() ? linhas[l].linha : std::numeric_limits<lxw_row_t>::max();
        // The row chosen is that of the next item in at least one list, so at least one index
        // advances and the loop ends.
        const lxw_row_t linha = std::min(daCelula, doRelatorio);
        // The cells go first and the report's line after them. Both belong to the same sheet row,
        // which can take cells until a later row is started.
        for (; c < celulas.size() && celulas[c].first.row - 1 + deslocamento == linha; ++c)
            escreveCelula(linha, static_cast<lxw_col_t>(celulas[c].first.col - 1), celulas[c].second);
        for (; l < linhas.size() && linhas[l].linha == linha; ++l) escreveRelatorio(linhas[l]);
    }

    // The report's columns are the last of the sheet: with colunaInicial at 6 and eight headings,
    // the final index is 6 + 8 - 1 = 13.
    const auto colunaFinal = static_cast<lxw_col_t>(colunaInicial + kColunas.size() - 1);
    // The filter covers the copied columns and the report's together, from the header down to the
    // last occupied row. Rows above the header stay outside it.
    pasta.confere(worksheet_autofilter(folha, linhaDoCabecalho, 0, std::max(ultimaOcupada, linhaDoCabecalho),
                                       colunaFinal));
    // The row given is the first one that scrolls, so the header and whatever stands above it
    // remain in view.
    worksheet_freeze_panes(folha, linhaDoCabecalho + 1, 0);
    escreveResumo(pasta, relatorio, negrito, copiaParcial);
    // Errors gathered by confere while the sheets were written come out here as one exception. A
    // return without an exception means the library reported none of those and closed the file.
    pasta.fecha();
}

void gravaCsv(const RelatorioExecucao& relatorio, const std::filesystem::path& arquivo,
              const std::filesystem::path& destino) {
    const std::string texto = relatorioCsv(relatorio);
    // Binary mode keeps the "\r\n" of relatorioCsv as it is; in text mode Windows would add
    // another carriage return to each line end.
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    saida.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    // Closing flushes what is still buffered, so the test comes after it: a disk that fills up may
    // show its error only at this point.
    saida.close();
    if (!saida) throw std::runtime_error("Não foi possível gravar o relatório " + destino.string());
}

}  // namespace

std::string relatorioCsv(const RelatorioExecucao& relatorio) {
    std::string texto = "\xEF\xBB\xBF";  // the byte order mark: spreadsheets then read it as UTF-8
    for (std::size_t i = 0; i < kColunas.size(); ++i) {
        texto += i == 0 ? primeiraColuna(relatorio) : kColunas[i];
        texto += i + 1 < kColunas.size() ? ";" : "\r\n";
    }
    // Records keep the order of the run here, without the move to their workbook rows that the
    // .xlsx does.
    for (const auto& registro : relatorio.registros) {
        const bool contagens = temContagens(registro);
        // This text is empty or made of digits and " a ", so it needs no quoting. The other text
        // fields go through campoCsv because they may carry whatever a cell or an error message
        // holds.
        texto += textoDaLinha(registro);
        texto += ';' + campoCsv(registro.chave);
        texto += ';' + campoCsv(textoDasCelulas(registro));
        texto += ';' + campoCsv(nomeSituacao(registro.situacao));
        texto += ';' + campoCsv(registro.mensagem);
        // An empty field, not a 0, for records without counts. The separator is still written, so
        // the fields after it keep their columns.
        texto += ';' + (contagens ? std::to_string(registro.instrucoes) : "");
        texto += ';' + (contagens ? std::to_string(registro.linhasAlteradas) : "");
        texto += ';' + campoCsv(textoDasMudancas(registro.mudancas));
        texto += "\r\n";
    }
    return texto;
}

bool formatoDeRelatorioConhecido(const std::filesystem::path& destino) {
    const std::string tipo = extensao(destino);
    return tipo == ".XLSX" || tipo == ".CSV";
}

// Gives the reason to refuse a destination, or an empty text when none is found. It is a check
// ahead of time: the folder can change afterwards, so gravaNoLugar still handles its own failures.
std::string recusaDoRelatorio(const std::filesystem::path& destino) {
    if (!formatoDeRelatorioConhecido(destino))
        return "--report: o relatório deve ser um arquivo .xlsx ou .csv: " + destino.string();
    std::error_code erro;
    // The path is made absolute before its parent is taken. A bare "r.csv" has no parent of its
    // own and would otherwise be refused; this way it is judged by the current folder.
    const auto pasta = std::filesystem::absolute(destino, erro).parent_path();
    if (erro || !std::filesystem::is_directory(pasta, erro))
        return "--report: a pasta do relatório não existe: " + pasta.string();
    // A destination that does not exist yet is not a folder, so it passes. An existing file passes
    // too; whether it is replaced depends on which function writes the report.
    if (std::filesystem::is_directory(destino, erro)) return "--report: " + destino.string() + " é uma pasta";
    // A folder made in the folder (under a name nobody can foresee) says whether the report can
    // be written there.
    try {
        // The trial folder is removed as soon as it is made. It is empty, so a plain remove is
        // enough, and a failure to remove it is not taken as a refusal.
        std::filesystem::remove(platform::createPrivateFolder(pasta, ".conversor-prova-"), erro);
    } catch (const std::filesystem::filesystem_error&) {
        return "--report: não é possível gravar na pasta do relatório: " + pasta.string();
    }
    return {};
}

namespace {

// Writes the report into a private folder beside `destino` and moves it into place, replacing
// what is there or only where nothing is; false when `substitui` is false and something was.
bool gravaNoLugar(const RelatorioExecucao& relatorio, const std::filesystem::path& destino, bool substitui) {
    if (!relatorio.planilha.empty()) {
        std::error_code erro;
        // Compares the files themselves and not their names, so a link or another spelling of the
        // workbook's path is caught as well. A destination that does not exist yet sets the error
        // code and gives false.
        if (std::filesystem::equivalent(destino, relatorio.planilha, erro))
            throw std::runtime_error("O relatório não pode ser gravado sobre a planilha lida: " +
                                     destino.string());
    }
    // Checked here again, since these functions can be called without recusaDoRelatorio. Below
    // this point a type other than .XLSX can only be .CSV.
    const std::string tipo = extensao(destino);
    if (tipo != ".XLSX" && tipo != ".CSV")
        throw std::runtime_error("O relatório deve ser um arquivo .xlsx ou .csv: " + destino.string());
    // Written beside its place, in a folder of its own that only this user can enter (nothing
    // another user puts in the report's folder is opened), readable by its owner only, and moved
    // into its place whole: a report that could not be written leaves nothing behind.
    const auto pasta = destino.parent_path().empty() ? std::filesystem::path(".") : destino.parent_path();
    std::filesystem::path particular;
    try {
        // The folder is made inside the destination's own folder so that the final move is a
        // rename within one place: renaming across file systems fails, and a copy could leave a
        // partly written report in view.
        particular = platform::createPrivateFolder(pasta, ".conversor-parcial-");
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error("Não foi possível gravar o relatório " + destino.string());
    }
    const auto temporario = particular / destino.filename();
    std::error_code ignorado;
    try {
        {
            // The file is created empty and closed first, so that its access is restricted by
            // makePrivate before the writer puts any content in it.
            std::ofstream criado(temporario, std::ios::binary | std::ios::trunc);
            if (!criado) throw std::runtime_error("Não foi possível gravar o relatório " + destino.string());
        }
        platform::makePrivate(temporario);
        {
            // The spreadsheet library reports on standard error too; our message says it.
            platform::QuietStderr quieto;
            // The writers get the temporary path to fill and the destination for their messages.
            // The block ends before the move, so standard error is silenced only while they run.
            if (tipo == ".XLSX") {
                gravaXlsx(relatorio, temporario, destino);
            } else {
                gravaCsv(relatorio, temporario, destino);
            }
        }
        // The writer opened the path by itself, so the access is set once more on the finished
        // file, before it can be seen at the destination.
        platform::makePrivate(temporario);
        bool posto = true;
        if (substitui) {
            // A rename replaces a link at the destination, never what it points to.
            std::filesystem::rename(temporario, destino);
        } else {
            // When something already stands at the destination this gives false and the finished
            // report stays where it was written, to be removed with the private folder just below.
            posto = platform::moveIfAbsent(temporario, destino);
        }
        // The error code keeps a failed cleanup from throwing: once the report is in place, a
        // leftover folder does not turn success into failure.
        std::filesystem::remove_all(particular, ignorado);
        return posto;
    } catch (const std::filesystem::filesystem_error&) {
        // A file system error would name the temporary path, so it is replaced by a message with
        // the destination. The private folder goes first, along with whatever was written in it.
        std::filesystem::remove_all(particular, ignorado);
        throw std::runtime_error("Não foi possível gravar o relatório " + destino.string());
    } catch (...) {
        // Other errors, such as those of the two writers, already carry a message for the user and
        // go on unchanged after the cleanup.
        std::filesystem::remove_all(particular, ignorado);
        throw;
    }
}

}  // namespace

void gravaRelatorio(const RelatorioExecucao& relatorio, const std::filesystem::path& destino) {
    // The result is dropped because with `substitui` true the call either returns true or throws.
    gravaNoLugar(relatorio, destino, true);
}

// False means that something was already at the destination and was left as it was. Other failures
// still throw, so false is not to be read as a write error.
bool gravaRelatorioNovo(const RelatorioExecucao& relatorio, const std::filesystem::path& destino) {
    return gravaNoLugar(relatorio, destino, false);
}

}  // namespace principal
