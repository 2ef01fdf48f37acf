#include "principal/Relatorio.h"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "funcoes/UnitFuncoes.h"
#include "planilha/Planilha.h"

namespace principal {

std::string_view nomeSituacao(Situacao situacao) {
    switch (situacao) {
        case Situacao::Aplicada:
            return "aplicada";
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
    return "";
}

std::string textoDasCelulas(const RegistroLinha& registro) {
    std::string texto;
    for (const auto& [endereco, conteudo] : registro.celulas) {
        if (!texto.empty()) texto += "; ";
        texto += fmt::format("{}=\"{}\"", endereco, conteudo);
    }
    return texto;
}

namespace {

constexpr std::array<std::string_view, 6> kColunas{"Linha",    "Células lidas", "Desfecho",
                                                   "Mensagem", "Instruções",    "Linhas alteradas"};

std::string_view primeiraColuna(const RelatorioExecucao& relatorio) {
    return relatorio.primeiraLinha > 0 ? "Linha" : "Item";
}

// A record of a row that ran has counts; one that did not run (or the stop record) has none.
bool temContagens(const RegistroLinha& registro) {
    return registro.numero != 0 && registro.situacao != Situacao::NaoAlcancada;
}

std::string extensao(const std::filesystem::path& destino) {
    return funcoes::UpperCaseAscii(destino.extension().string());
}

// ---- CSV ----

// A field is never read as a formula: a text from a workbook cell that starts with "=", "+", "-" or
// "@" (a listed line, an error quoting the cell) gets an apostrophe in front, as a spreadsheet
// marks a text typed by hand.
std::string campoCsv(std::string_view original) {
    std::string texto(original);
    if (!texto.empty() && std::string_view("=+-@\t").find(texto.front()) != std::string_view::npos)
        texto.insert(0, 1, '\'');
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

std::string cabeNaCelula(std::string_view texto) {
    if (texto.size() <= kTextoMaximo) return std::string(texto);
    std::size_t corte = kTextoMaximo;
    while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
    return std::string(texto.substr(0, corte));
}

struct FechaPasta {
    void operator()(lxw_workbook* pasta) const {
        if (pasta) workbook_close(pasta);
    }
};

class PastaDoRelatorio {
  public:
    explicit PastaDoRelatorio(const std::filesystem::path& destino) : nome_(destino.string()) {
        // Rows go to a temporary file as they are written: a sheet of many rows does not stay in memory.
        lxw_workbook_options opcoes{};
        opcoes.constant_memory = LXW_TRUE;
        pasta_.reset(workbook_new_opt(nome_.c_str(), &opcoes));
        if (!pasta_) throw std::runtime_error("Não foi possível criar o relatório " + nome_);
    }

    lxw_workbook* get() { return pasta_.get(); }
    void confere(lxw_error erro) {
        if (erro != LXW_NO_ERROR && primeiroErro_ == LXW_NO_ERROR) primeiroErro_ = erro;
    }
    void fecha() {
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

void gravaXlsx(const RelatorioExecucao& relatorio, const std::filesystem::path& destino) {
    // The workbook the run read, as it read it.
    std::optional<planilha::Planilha> entrada;
    if (!relatorio.planilha.empty()) {
        std::error_code erro;
        const auto gravadaEm = std::filesystem::last_write_time(relatorio.planilha, erro);
        if (erro || gravadaEm != relatorio.planilhaGravadaEm)
            throw std::runtime_error(fmt::format(
                "A planilha {} mudou ou sumiu depois da execução: o relatório .xlsx copiaria outras células; "
                "grave-o em .csv",
                relatorio.planilha.string()));
        entrada = planilha::Planilha::open(relatorio.planilha);
    }
    std::vector<std::pair<planilha::CellRef, const planilha::Cell*>> celulas;
    std::uint32_t ultimaColuna = 0;
    std::uint32_t ultimaLinhaDaEntrada = 0;
    if (entrada) {
        entrada->forEachCell([&](planilha::CellRef ref, const planilha::Cell& celula) {
            celulas.emplace_back(ref, &celula);
            ultimaColuna = std::max(ultimaColuna, ref.col);
            ultimaLinhaDaEntrada = std::max(ultimaLinhaDaEntrada, ref.row);
        });
    }

    // The header goes on the row above the routine's first row, beside the workbook's own header;
    // a routine that starts at row 1 (or reads no workbook) gets a header row of its own above
    // everything, and every row moves one down.
    const bool cabecalhoProprio = relatorio.primeiraLinha <= 1;
    const std::uint32_t deslocamento = cabecalhoProprio ? 1 : 0;
    const lxw_row_t linhaDoCabecalho =
        cabecalhoProprio ? 0 : static_cast<lxw_row_t>(relatorio.primeiraLinha - 2);
    const auto colunaInicial = static_cast<lxw_col_t>(ultimaColuna);  // the first column after the sheet's

    // Records of workbook rows stand beside their rows; the others (items, the stop, a row walked
    // twice) follow after the last row.
    std::vector<LinhaDoRelatorio> linhas{{linhaDoCabecalho, nullptr}};
    std::vector<const RegistroLinha*> depois;
    std::map<lxw_row_t, bool> ocupadas;
    lxw_row_t ultimaOcupada = linhaDoCabecalho;
    if (ultimaLinhaDaEntrada > 0)
        ultimaOcupada = std::max(ultimaOcupada, ultimaLinhaDaEntrada - 1 + deslocamento);
    for (const auto& registro : relatorio.registros) {
        const auto linha = static_cast<lxw_row_t>(registro.numero - 1 + static_cast<int>(deslocamento));
        if (registro.daPlanilha && registro.numero > 0 && linha > linhaDoCabecalho && !ocupadas[linha]) {
            ocupadas[linha] = true;
            linhas.push_back({linha, &registro});
            ultimaOcupada = std::max(ultimaOcupada, linha);
        } else {
            depois.push_back(&registro);
        }
    }
    for (const RegistroLinha* registro : depois) linhas.push_back({++ultimaOcupada, registro});
    std::stable_sort(linhas.begin(), linhas.end(),
                     [](const LinhaDoRelatorio& a, const LinhaDoRelatorio& b) { return a.linha < b.linha; });

    PastaDoRelatorio pasta(destino);
    const std::string titulo = fmt::format("Relatório da rotina {}{}", relatorio.rotina,
                                           relatorio.simulacao ? " (simulação: nada foi gravado)" : "");
    const std::string assunto = relatorio.planilha.string();
    lxw_doc_properties propriedades{};
    propriedades.title = const_cast<char*>(titulo.c_str());
    propriedades.subject = const_cast<char*>(assunto.c_str());
    pasta.confere(workbook_set_properties(pasta.get(), &propriedades));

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

    constexpr std::array<double, 6> kLarguras{8, 30, 14, 60, 11, 15};
    for (std::size_t i = 0; i < kLarguras.size(); ++i) {
        const auto coluna = static_cast<lxw_col_t>(colunaInicial + i);
        pasta.confere(worksheet_set_column(folha, coluna, coluna, kLarguras[i], nullptr));
    }

    const auto escreveCelula = [&](lxw_row_t linha, lxw_col_t coluna, const planilha::Cell& celula) {
        switch (celula.kind) {
            case planilha::CellKind::Empty:
                break;
            case planilha::CellKind::Text:
            case planilha::CellKind::Error:  // the error's text ("#DIV/0!")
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
            return;
        }
        const RegistroLinha& r = *l.registro;
        if (r.numero != 0) escreveNumero(l.linha, 0, r.numero);
        escreveTexto(l.linha, 1, textoDasCelulas(r), nullptr);
        escreveTexto(l.linha, 2, nomeSituacao(r.situacao), nullptr);
        escreveTexto(l.linha, 3, r.mensagem, nullptr);
        if (temContagens(r)) {
            escreveNumero(l.linha, 4, static_cast<double>(r.instrucoes));
            escreveNumero(l.linha, 5, static_cast<double>(r.linhasAlteradas));
        }
    };

    // Row by row, in order, as the constant-memory mode requires.
    std::size_t c = 0;
    std::size_t l = 0;
    while (c < celulas.size() || l < linhas.size()) {
        const lxw_row_t daCelula = c < celulas.size() ? celulas[c].first.row - 1 + deslocamento
                                                      : std::numeric_limits<lxw_row_t>::max();
        const lxw_row_t doRelatorio =
            l < linhas.size() ? linhas[l].linha : std::numeric_limits<lxw_row_t>::max();
        const lxw_row_t linha = std::min(daCelula, doRelatorio);
        for (; c < celulas.size() && celulas[c].first.row - 1 + deslocamento == linha; ++c)
            escreveCelula(linha, static_cast<lxw_col_t>(celulas[c].first.col - 1), *celulas[c].second);
        for (; l < linhas.size() && linhas[l].linha == linha; ++l) escreveRelatorio(linhas[l]);
    }

    const auto colunaFinal = static_cast<lxw_col_t>(colunaInicial + kColunas.size() - 1);
    pasta.confere(worksheet_autofilter(folha, linhaDoCabecalho, 0, std::max(ultimaOcupada, linhaDoCabecalho),
                                       colunaFinal));
    worksheet_freeze_panes(folha, linhaDoCabecalho + 1, 0);
    pasta.fecha();
}

void gravaCsv(const RelatorioExecucao& relatorio, const std::filesystem::path& destino) {
    const std::string texto = relatorioCsv(relatorio);
    std::ofstream arquivo(destino, std::ios::binary | std::ios::trunc);
    arquivo.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    arquivo.close();
    if (!arquivo) throw std::runtime_error("Não foi possível gravar o relatório " + destino.string());
}

}  // namespace

std::string relatorioCsv(const RelatorioExecucao& relatorio) {
    std::string texto = "\xEF\xBB\xBF";  // the byte order mark: spreadsheets then read it as UTF-8
    for (std::size_t i = 0; i < kColunas.size(); ++i) {
        texto += i == 0 ? primeiraColuna(relatorio) : kColunas[i];
        texto += i + 1 < kColunas.size() ? ";" : "\r\n";
    }
    for (const auto& registro : relatorio.registros) {
        const bool contagens = temContagens(registro);
        texto += registro.numero != 0 ? std::to_string(registro.numero) : "";
        texto += ';' + campoCsv(textoDasCelulas(registro));
        texto += ';' + campoCsv(nomeSituacao(registro.situacao));
        texto += ';' + campoCsv(registro.mensagem);
        texto += ';' + (contagens ? std::to_string(registro.instrucoes) : "");
        texto += ';' + (contagens ? std::to_string(registro.linhasAlteradas) : "");
        texto += "\r\n";
    }
    return texto;
}

bool formatoDeRelatorioConhecido(const std::filesystem::path& destino) {
    const std::string tipo = extensao(destino);
    return tipo == ".XLSX" || tipo == ".CSV";
}

void gravaRelatorio(const RelatorioExecucao& relatorio, const std::filesystem::path& destino) {
    if (!relatorio.planilha.empty()) {
        std::error_code erro;
        if (std::filesystem::equivalent(destino, relatorio.planilha, erro))
            throw std::runtime_error("O relatório não pode ser gravado sobre a planilha lida: " +
                                     destino.string());
    }
    const std::string tipo = extensao(destino);
    if (tipo == ".XLSX") return gravaXlsx(relatorio, destino);
    if (tipo == ".CSV") return gravaCsv(relatorio, destino);
    throw std::runtime_error("O relatório deve ser um arquivo .xlsx ou .csv: " + destino.string());
}

}  // namespace principal
