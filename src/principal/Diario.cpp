/*
 * Keeps a journal of row changes as text, one tab-separated line per change, and reads it back.
 * Diario::grupo() writes a numbered "G" line and the group's "M" lines and syncs them, and
 * confirmado() later adds the matching "C" line, so it has to follow grupo(). leDiario() rebuilds
 * the entries in file order and flags those whose group has its "C". Writing and reading are
 * mirrored pairs (escapa and campos, valorNoDiario and valorDoDiario, linhaDaMudanca and
 * mudancaDaLinha), so a change to one side needs the same change in the other.
 */
#include "principal/Diario.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Platform.h"

namespace principal {

namespace {

// After this no raw tab or line feed is left inside a field, which is what lets campos() split at
// tabs and leDiario() at line feeds. The backslash is doubled so that a literal backslash followed
// by "t" in the data does not come back as a tab.
std::string escapa(const std::string& texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
            case '\\':
                saida += "\\\\";
                break;
            case '\t':
                saida += "\\t";
                break;
            case '\n':
                saida += "\\n";
                break;
            case '\r':
                saida += "\\r";
                break;
            default:
                saida += c;
        }
    }
    return saida;
}

// Splits and unescapes in a single pass, so an escaped tab is never taken for a separator. It
// starts with one field: an empty line gives one empty field, and two tabs in a row give an empty
// field between them.
std::vector<std::string> campos(const std::string& linha) {
    std::vector<std::string> lidos(1);
    for (std::size_t i = 0; i < linha.size(); ++i) {
        const char c = linha[i];
        if (c == '\t') {
            lidos.emplace_back();
        } else if (c == '\\') {
            // Moves on to the letter after the backslash; the loop's own increment then passes it.
            if (++i == linha.size()) throw std::runtime_error("barra invertida no fim da linha");
            switch (linha[i]) {
                case '\\':
                    lidos.back() += '\\';
                    break;
                case 't':
                    lidos.back() += '\t';
                    break;
                case 'n':
                    lidos.back() += '\n';
                    break;
                case 'r':
                    lidos.back() += '\r';
                    break;
                default:
                    throw std::runtime_error("escape desconhecido");
            }
        } else {
            lidos.back() += c;
        }
    }
    return lidos;
}

// The whole text must be the number: "12x" is refused because parsing stops before the end, and so
// are an empty text, a leading space or plus sign, and a value beyond 64 bits.
std::int64_t inteiro(std::string_view texto) {
    std::int64_t valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (erro != std::errc{} || fim != texto.data() + texto.size() || texto.empty())
        throw std::runtime_error("número inválido: " + std::string(texto));
    return valor;
}

// mudancaDaLinha() compares against these same letters; '?' is reached only by a value outside the
// enumeration, and reading would refuse it.
char letraDa(banco::Operacao operacao) {
    switch (operacao) {
        case banco::Operacao::Insercao:
            return 'I';
        case banco::Operacao::Alteracao:
            return 'A';
        case banco::Operacao::Exclusao:
            return 'E';
    }
    return '?';
}

// The count goes first so that the reader knows where the image ends. A single column CODIGO with
// the integer 5 adds the fields 1, CODIGO and i5; an empty image adds just 0.
void imagemNaLinha(const banco::Imagem& imagem, std::string& linha) {
    linha += '\t' + std::to_string(imagem.size());
    for (const auto& coluna : imagem)
        linha += '\t' + escapa(coluna.coluna) + '\t' + escapa(valorNoDiario(coluna.valor));
}

}  // namespace

// Works on a copy of the path: "x/run.txt" gives "x/run.diario", in the same folder.
std::filesystem::path diarioDaExecucao(const std::filesystem::path& execucao) {
    return std::filesystem::path(execucao).replace_extension(".diario");
}

// The first letter keeps the type, so the integer 5 ("i5") differs from the text "5" ("s5"), and
// null ("N") from an empty text ("s"). Decimals are written as integers, without rounding:
// unscaled 1250 with 2 decimals is "d1250/2". A new type needs its own letter here and in
// valorDoDiario().
std::string valorNoDiario(const banco::Param& valor) {
    struct Texto {
        std::string operator()(const banco::Null&) const { return "N"; }
        std::string operator()(const std::string& s) const { return "s" + s; }
        std::string operator()(std::int64_t i) const { return "i" + std::to_string(i); }
        std::string operator()(const funcoes::Amount& a) const {
            return "a" + std::to_string(a.tenThousandths());
        }
        std::string operator()(const funcoes::ExactDecimal& d) const {
            return fmt::format("d{}/{}", d.unscaled, d.decimals);
        }
        std::string operator()(const banco::Date& d) const {
            return fmt::format("D{:04}-{:02}-{:02}", d.year, d.month, d.day);
        }
        std::string operator()(const banco::Timestamp& t) const {
            return fmt::format("T{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.date.year, t.date.month, t.date.day,
                               t.hour, t.minute, t.second);
        }
    };
    return std::visit(Texto{}, valor);
}

// Each case returns its value or breaks out to the common throw at the end, so a malformed value
// never turns into a default one.
banco::Param valorDoDiario(const std::string& texto) {
    if (texto.empty()) throw std::runtime_error("valor vazio");
    const std::string_view resto = std::string_view(texto).substr(1);
    switch (texto[0]) {
        case 'N':
            if (!resto.empty()) break;
            return banco::Null{};
        case 's':
            return std::string(resto);
        case 'i':
            return inteiro(resto);
        case 'a':
            return funcoes::Amount::fromTenThousandths(inteiro(resto));
        case 'd': {
            const auto barra = resto.find('/');
            if (barra == std::string_view::npos) break;
            funcoes::ExactDecimal decimal;
            decimal.unscaled = inteiro(resto.substr(0, barra));
            decimal.decimals = static_cast<int>(inteiro(resto.substr(barra + 1)));
            return decimal;
        }
        case 'D':
        case 'T': {
            // YYYY-MM-DD[ HH:MM:SS]
            const bool momento = texto[0] == 'T';
            // The length is checked first because the fixed positions read below rely on it: 10
            // characters for a date, 19 with the time.
            if (resto.size() != (momento ? 19u : 10u) || resto[4] != '-' || resto[7] != '-') break;
            banco::Date data{static_cast<int>(inteiro(resto.substr(0, 4))),
                             static_cast<int>(inteiro(resto.substr(5, 2))),
                             static_cast<int>(inteiro(resto.substr(8, 2)))};
            if (!momento) return data;
            if (resto[10] != ' ' || resto[13] != ':' || resto[16] != ':') break;
            return banco::Timestamp{data, static_cast<int>(inteiro(resto.substr(11, 2))),
                                    static_cast<int>(inteiro(resto.substr(14, 2))),
                                    static_cast<int>(inteiro(resto.substr(17, 2)))};
        }
        default:
            break;
    }
    throw std::runtime_error("valor inválido: " + texto);
}

// The order of the fields is the format: mark, operation, table, key columns, image before, image
// after. With spaces for tabs, changing ATIVO from 0 to 1 in table T with key CODIGO reads "M A T
// 1 CODIGO 1 ATIVO i0 1 ATIVO i1". The line feed is left to grupo().
std::string linhaDaMudanca(const banco::Mudanca& mudanca) {
    std::string linha = "M\t";
    linha += letraDa(mudanca.operacao);
    linha += '\t' + escapa(mudanca.tabela);
    linha += '\t' + std::to_string(mudanca.chave.size());
    for (const auto& coluna : mudanca.chave) linha += '\t' + escapa(coluna);
    imagemNaLinha(mudanca.antes, linha);
    imagemNaLinha(mudanca.depois, linha);
    return linha;
}

// Takes the fields one by one in the order linhaDaMudanca() wrote them, trusting no count further
// than the fields really present.
banco::Mudanca mudancaDaLinha(const std::string& linha) {
    const auto lidos = campos(linha);
    std::size_t i = 0;
    const auto proximo = [&]() -> const std::string& {
        if (i >= lidos.size()) throw std::runtime_error("a linha acaba antes do que anuncia");
        return lidos[i++];
    };
    const auto quantos = [&] {
        const auto n = inteiro(proximo());
        // A negative count would become a huge one in the cast, and no valid count can exceed the
        // number of fields in the line.
        if (n < 0 || static_cast<std::size_t>(n) > lidos.size())
            throw std::runtime_error("contagem inválida");
        return static_cast<std::size_t>(n);
    };
    if (proximo() != "M") throw std::runtime_error("não é uma mudança");
    banco::Mudanca mudanca;
    const std::string& operacao = proximo();
    if (operacao == "I")
        mudanca.operacao = banco::Operacao::Insercao;
    else if (operacao == "A")
        mudanca.operacao = banco::Operacao::Alteracao;
    else if (operacao == "E")
        mudanca.operacao = banco::Operacao::Exclusao;
    else
        throw std::runtime_error("operação desconhecida: " + operacao);
    mudanca.tabela = proximo();
    for (std::size_t k = quantos(); k > 0; --k) mudanca.chave.push_back(proximo());
    for (auto* imagem : {&mudanca.antes, &mudanca.depois}) {
        for (std::size_t n = quantos(); n > 0; --n) {
            banco::ValorDaColuna coluna;
            coluna.coluna = proximo();
            coluna.valor = valorDoDiario(proximo());
            imagem->push_back(std::move(coluna));
        }
    }
    // Leftover fields mean that a count and the content disagree, so the line is refused rather
    // than partly used.
    if (i != lidos.size()) throw std::runtime_error("campos a mais no fim da linha");
    return mudanca;
}

// Only keeps the path; the file is opened by the first group that has changes, so a run without
// changes opens no journal.
Diario::Diario(std::filesystem::path arquivo) : arquivo_(std::move(arquivo)) {}

Diario::~Diario() = default;

// Returns only after the group has been synced; a failure reaches the caller as an exception
// naming the file. An empty group writes nothing and uses up no number.
void Diario::grupo(const std::vector<const banco::Mudanca*>& mudancas) {
    if (mudancas.empty()) return;
    try {
        std::string texto;
        if (!arquivoAberto_) {
            arquivoAberto_ = std::make_unique<platform::AppendOnlyFile>(arquivo_);
            texto = std::string(kVersaoDoDiario) + "\n";
        }
        texto += "G\t" + std::to_string(++grupos_) + "\n";
        for (const auto* mudanca : mudancas) texto += linhaDaMudanca(*mudanca) + "\n";
        arquivoAberto_->append(texto);
        arquivoAberto_->sync();
        pendente_ = true;
    } catch (const std::exception& erro) {
        throw std::runtime_error("Não foi possível gravar o diário da execução " + arquivo_.string() + ": " +
                                 erro.what());
    }
}

// Does nothing unless a written group is waiting, so a repeated call adds no second mark. The mark
// is not synced, and a failure to write it is not reported.
void Diario::confirmado() {
    if (!pendente_ || !arquivoAberto_) return;
    pendente_ = false;
    try {
        arquivoAberto_->append("C\t" + std::to_string(grupos_) + "\n");
    } catch (const std::exception&) {
        // Without the mark the undo tells the group's changes by the rows' values.
    }
}

// A malformed complete line throws with its number, while an unfinished last line only sets
// cortado and keeps the entries before it. For G 1, M, M, C 1, G 2, M the first two entries come
// back confirmed and the third does not.
LeituraDoDiario leDiario(const std::filesystem::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    if (!entrada) throw std::runtime_error("Não foi possível ler o diário " + arquivo.string());
    std::stringstream lido;
    lido << entrada.rdbuf();
    const std::string texto = lido.str();

    LeituraDoDiario leitura;
    std::size_t inicio = 0;
    int numero = 0;
    std::uint64_t grupo = 0;
    std::size_t primeiraDoGrupo = 0;
    while (inicio < texto.size()) {
        const auto fim = texto.find('\n', inicio);
        if (fim == std::string::npos) {
            // Cut by a crash while it was written: not an entry.
            leitura.cortado = true;
            break;
        }
        const std::string linha = texto.substr(inicio, fim - inicio);
        inicio = fim + 1;
        ++numero;
        try {
            if (numero == 1) {
                if (linha != kVersaoDoDiario)
                    throw std::runtime_error("não é um diário desta versão (esperado \"" +
                                             std::string(kVersaoDoDiario) + "\")");
                continue;
            }
            if (linha.starts_with("G\t")) {
                grupo = static_cast<std::uint64_t>(inteiro(std::string_view(linha).substr(2)));
                // Remembers where the group begins, so that its "C" line confirms the entries from
                // here to the end and leaves earlier groups as they were.
                primeiraDoGrupo = leitura.entradas.size();
            } else if (linha.starts_with("C\t")) {
                if (static_cast<std::uint64_t>(inteiro(std::string_view(linha).substr(2))) != grupo)
                    throw std::runtime_error("confirmação de outro grupo");
                for (std::size_t i = primeiraDoGrupo; i < leitura.entradas.size(); ++i)
                    leitura.entradas[i].confirmada = true;
            } else {
                EntradaDoDiario entrada{mudancaDaLinha(linha), grupo, false};
                leitura.entradas.push_back(std::move(entrada));
            }
        } catch (const std::exception& erro) {
            throw std::runtime_error(
                fmt::format("Diário {} ilegível na linha {}: {}", arquivo.string(), numero, erro.what()));
        }
    }
    // A file holding only a piece of its first line is not an error: it returns no entries, with
    // cortado set.
    if (numero == 0 && !leitura.cortado) throw std::runtime_error("Diário " + arquivo.string() + " vazio");
    return leitura;
}

}  // namespace principal
