#include "banco/Captura.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>

#include "banco/DatabaseError.h"
#include "banco/Prepared.h"
#include "banco/StatementCache.h"
#include "funcoes/Conversion.h"

namespace banco::detail {

using fb::Status;

namespace {

// Longest text blob whose value an image holds; a longer one is told as not read.
constexpr int kMaxBlobNaImagem = 4000;
// What an image may hold (CAPT_A and CAPT_D of the block).
constexpr std::size_t kMaxImagem = 15000;
// The bounds of what a block's text of images may hold, CM (the rest goes on in the blob CB). The
// engine's cost of adding to a text grows with the length declared for it: each image is added to
// the short CH, which goes on in CM when full (an image longer than CH, straight into CM).
constexpr std::size_t kMinTextoDasMudancas = 8000, kMaxTextoDasMudancas = 32000;
constexpr std::size_t kTextoCurto = 2000;

std::size_t textoCurto(std::size_t texto) { return std::min(texto, kTextoCurto); }

// Catalogue field types.
constexpr int kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kChar = 14, kBigint = 16,
              kBoolean = 23, kDouble = 27, kTimestamp = 35, kVarchar = 37, kBlob = 261;

std::string upper(std::string_view text) {
    std::string out;
    for (const char c : text) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

// A word or a sign of a statement's text outside quotes and comments, with its place and depth of
// parentheses.
struct Palavra {
    std::string texto;  // upper case, unless quoted
    std::size_t inicio = 0, fim = 0;
    int profundidade = 0;
};

std::vector<Palavra> palavrasDe(std::string_view sql) {
    std::vector<Palavra> palavras;
    int profundidade = 0;
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const auto fim = sql.find("*/", i + 2);
            i = fim == std::string_view::npos ? sql.size() : fim + 2;
        } else if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const std::size_t fim = std::min(j + 1, sql.size());
            palavras.push_back(
                {c == '"' ? std::string(sql.substr(i + 1, j - i - 1)) : "'", i, fim, profundidade});
            i = fim;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == ':') {
            std::size_t j = i + 1;
            while (j < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' || sql[j] == '$'))
                ++j;
            palavras.push_back({upper(sql.substr(i, j - i)), i, j, profundidade});
            i = j;
        } else {
            if (c == ')') --profundidade;
            palavras.push_back({std::string(1, c), i, i + 1, profundidade});
            if (c == '(') ++profundidade;
            ++i;
        }
    }
    return palavras;
}

// The place of the first word `palavra` at depth 0 from `de` on.
std::size_t acha(const std::vector<Palavra>& palavras, std::string_view palavra, std::size_t de = 0) {
    for (std::size_t i = de; i < palavras.size(); ++i)
        if (palavras[i].profundidade == 0 && palavras[i].texto == palavra) return i;
    return palavras.size();
}

// What a statement's text says: its operation, its table, the columns it writes (empty: all), and
// where its parts are.
struct Forma {
    bool valida = false;
    Operacao operacao = Operacao::Alteracao;
    std::string tabela;
    std::vector<std::string> colunas;
    std::size_t tabelaEm = 0;  // where the table's name begins
    std::size_t setEm = 0;     // update: where SET begins
    std::size_t whereEm = 0;   // update, delete: where WHERE begins (the text's size: none)
    // Insert: each value of VALUES, in the order of `colunas`.
    struct Item {
        enum class Tipo { Outro, Parametro, Inteiro, Texto, Nulo };
        Tipo tipo = Tipo::Outro;
        std::size_t parametro = 0;  // its place among the statement's values
        std::string texto;          // an integer's digits (with its sign), a text's characters
    };
    std::vector<Item> itens;
};

// One value of an insert's VALUES or an update's SET, its words: a value marker, a constant
// integer, text or NULL alone are told; anything else is Outro. `marcadores`: the value markers
// before it in the statement, counted on by its own.
Forma::Item itemDe(std::string_view sql, const std::vector<const Palavra*>& item, std::size_t& marcadores) {
    Forma::Item lido;
    const auto texto = [&](std::size_t k) -> const std::string& { return item[k]->texto; };
    if (item.size() == 1 && texto(0) == "?") {
        lido.tipo = Forma::Item::Tipo::Parametro;
        lido.parametro = marcadores;
    } else if (item.size() == 1 && texto(0) == "NULL") {
        lido.tipo = Forma::Item::Tipo::Nulo;
    } else if (item.size() == 1 && texto(0) == "'") {
        // The text between the quotes, its doubled quotes made single; only plain ASCII, whose
        // bytes are the same in every character set the statement's text may be read in.
        const auto& palavra = *item[0];
        std::string conteudo;
        bool ascii = palavra.fim - palavra.inicio >= 2 && sql[palavra.fim - 1] == '\'';
        for (std::size_t k = palavra.inicio + 1; ascii && k + 1 < palavra.fim; ++k) {
            const auto c = static_cast<unsigned char>(sql[k]);
            if (c >= 0x80 || c < 0x20) ascii = false;
            conteudo.push_back(sql[k]);
            if (sql[k] == '\'') ++k;
        }
        if (ascii) {
            lido.tipo = Forma::Item::Tipo::Texto;
            lido.texto = std::move(conteudo);
        }
    } else if (!item.empty() && (item.size() == 1 || (item.size() == 2 && texto(0) == "-"))) {
        const std::string& digitos = texto(item.size() - 1);
        if (!digitos.empty() && digitos.size() <= 18 &&
            std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            lido.tipo = Forma::Item::Tipo::Inteiro;
            lido.texto = (item.size() == 2 ? "-" : "") + digitos;
        }
    }
    for (const auto* palavra : item)
        if (palavra->texto == "?") ++marcadores;
    return lido;
}

// The values of an insert's VALUES list, from the word after its "(" on.
std::vector<Forma::Item> itensDe(std::string_view sql, const std::vector<Palavra>& palavras, std::size_t i) {
    std::vector<Forma::Item> itens;
    std::size_t marcadores = 0;
    std::vector<const Palavra*> item;
    for (; i < palavras.size(); ++i) {
        const auto& palavra = palavras[i];
        if (palavra.profundidade == 0 && palavra.texto == ")") {
            itens.push_back(itemDe(sql, item, marcadores));
            return itens;
        }
        if (palavra.profundidade == 1 && palavra.texto == ",") {
            itens.push_back(itemDe(sql, item, marcadores));
            item.clear();
            continue;
        }
        item.push_back(&palavra);
    }
    return {};
}

Forma formaDe(std::string_view sql) {
    Forma forma;
    const auto palavras = palavrasDe(sql);
    if (palavras.size() < 3) return forma;
    for (const char* proibida : {"RETURNING", "MATCHING", "SELECT", "PLAN", "ORDER", "ROWS"})
        if (acha(palavras, proibida) != palavras.size()) return forma;
    const auto nomeDa = [&](std::size_t i) { return palavras[i].texto; };
    if (palavras[0].texto == "INSERT") {
        if (palavras[1].texto != "INTO") return forma;
        forma.operacao = Operacao::Insercao;
        forma.tabela = nomeDa(2);
        forma.tabelaEm = palavras[2].inicio;
        std::size_t i = 3;
        if (i < palavras.size() && palavras[i].texto == "(") {
            for (++i; i < palavras.size() && palavras[i].texto != ")"; ++i)
                if (palavras[i].texto != ",") forma.colunas.push_back(palavras[i].texto);
            ++i;
        }
        if (i >= palavras.size() || palavras[i].texto != "VALUES") return forma;
        if (i + 1 < palavras.size() && palavras[i + 1].texto == "(")
            forma.itens = itensDe(sql, palavras, i + 2);
        forma.valida = true;
    } else if (palavras[0].texto == "UPDATE") {
        forma.operacao = Operacao::Alteracao;
        forma.tabela = nomeDa(1);
        forma.tabelaEm = palavras[1].inicio;
        const auto set = acha(palavras, "SET");
        if (set == palavras.size()) return forma;
        forma.setEm = palavras[set].inicio;
        const auto where = acha(palavras, "WHERE", set);
        forma.whereEm = where == palavras.size() ? sql.size() : palavras[where].inicio;
        // Each assignment's column: the word before its "=" ("X.COLUNA = ..."); its value, the
        // words after it.
        bool esperaColuna = true;
        std::size_t marcadores = 0;
        std::vector<const Palavra*> valor;
        for (std::size_t i = set + 1; i < where; ++i) {
            if (palavras[i].profundidade == 0 && palavras[i].texto == ",") {
                if (!esperaColuna) forma.itens.push_back(itemDe(sql, valor, marcadores));
                valor.clear();
                esperaColuna = true;
            } else if (palavras[i].profundidade == 0 && palavras[i].texto == "=" && esperaColuna) {
                forma.colunas.push_back(palavras[i - 1].texto);
                esperaColuna = false;
            } else if (!esperaColuna) {
                valor.push_back(&palavras[i]);
            }
        }
        if (!esperaColuna) forma.itens.push_back(itemDe(sql, valor, marcadores));
        if (forma.colunas.empty()) return forma;
        forma.valida = true;
    } else if (palavras[0].texto == "DELETE") {
        if (palavras[1].texto != "FROM") return forma;
        forma.operacao = Operacao::Exclusao;
        forma.tabela = nomeDa(2);
        forma.tabelaEm = palavras[2].inicio;
        const auto where = acha(palavras, "WHERE");
        forma.whereEm = where == palavras.size() ? sql.size() : palavras[where].inicio;
        forma.valida = true;
    }
    return forma;
}

std::shared_ptr<const Tabela> leTabela(StatementCache& cache, Firebird::IAttachment* attachment,
                                       Firebird::ITransaction* transaction, const std::string& nome) {
    if (const auto found = cache.tabelas.find(nome); found != cache.tabelas.end()) return found->second;
    // Every column with its type, and its place in the primary key, in one request.
    // Prepared once per connection, apart from the statements of the run.
    if (!cache.consultaDeTabela)
        cache.consultaDeTabela = StatementCache::prepareUncached(
            attachment, transaction,
            "select trim(RF.RDB$FIELD_NAME) NOME, F.RDB$FIELD_TYPE TIPO, coalesce(F.RDB$FIELD_SCALE, 0) "
            "ESCALA, "
            "coalesce(F.RDB$FIELD_SUB_TYPE, 0) SUBTIPO, coalesce(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH, "
            "0) "
            "TAMANHO, coalesce(F.RDB$FIELD_LENGTH, 0) BYTES, (select count(*) from RDB$RELATION_CONSTRAINTS "
            "C "
            "join RDB$INDEX_SEGMENTS S on "
            "S.RDB$INDEX_NAME = C.RDB$INDEX_NAME where C.RDB$RELATION_NAME = RF.RDB$RELATION_NAME and "
            "C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) CHAVE, "
            "(select first 1 S.RDB$FIELD_POSITION from RDB$RELATION_CONSTRAINTS C join RDB$INDEX_SEGMENTS S "
            "on "
            "S.RDB$INDEX_NAME = C.RDB$INDEX_NAME where C.RDB$RELATION_NAME = RF.RDB$RELATION_NAME and "
            "C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) POSICAO, "
            "coalesce(F.RDB$CHARACTER_SET_ID, 0) CONJUNTO, "
            // A table, not a view, without an active BEFORE trigger (odd types; database triggers have
            // no table).
            "(select count(*) from RDB$RELATIONS R where R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME and "
            "R.RDB$VIEW_BLR is null and not exists (select 1 from RDB$TRIGGERS T where T.RDB$RELATION_NAME = "
            "R.RDB$RELATION_NAME and coalesce(T.RDB$TRIGGER_INACTIVE, 0) = 0 and "
            "bin_and(T.RDB$TRIGGER_TYPE, 1) = 1)) GUARDA "
            "from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "where RF.RDB$RELATION_NAME = ? and F.RDB$COMPUTED_BLR is null order by RF.RDB$FIELD_POSITION");
    auto& consulta = *cache.consultaDeTabela;
    std::vector<unsigned char> input;
    const auto* layout = bindParameters(consulta, {Param{nome}}, input);
    Status status;
    fb::Ref<Firebird::IResultSet> cursor(consulta.statement->openCursor(
        &status, transaction, layout->metadata.get(), input.data(), consulta.outputMetadata.get(), 0));
    std::vector<unsigned char> row(consulta.outputLength, 0);
    auto tabela = std::make_shared<Tabela>();
    tabela->nome = nome;
    std::vector<std::pair<std::int64_t, std::string>> chave;
    const RowReader reader{row, attachment, transaction, funcoes::brasil()};
    while (cursor->fetchNext(&status, row.data()) == Firebird::IStatus::RESULT_OK) {
        Tabela::Coluna coluna;
        coluna.nome = columnText(reader, consulta.columns[0]);
        coluna.tipo = static_cast<int>(columnInteger(reader, consulta.columns[1]));
        coluna.escala = static_cast<int>(columnInteger(reader, consulta.columns[2]));
        coluna.subtipo = static_cast<int>(columnInteger(reader, consulta.columns[3]));
        coluna.tamanho = static_cast<int>(columnInteger(reader, consulta.columns[4]));
        coluna.bytes = static_cast<int>(columnInteger(reader, consulta.columns[5]));
        coluna.chave = columnInteger(reader, consulta.columns[6]) > 0;
        if (coluna.chave) chave.emplace_back(columnInteger(reader, consulta.columns[7]), coluna.nome);
        coluna.conjunto = static_cast<int>(columnInteger(reader, consulta.columns[8]));
        tabela->guardaOQueRecebe = columnInteger(reader, consulta.columns[9]) > 0;
        tabela->colunas.push_back(std::move(coluna));
    }
    cursor->close(&status);
    cursor.release();
    std::sort(chave.begin(), chave.end());
    for (auto& [posicao, coluna] : chave) tabela->chave.push_back(std::move(coluna));
    cache.tabelas.emplace(nome, tabela);
    return tabela;
}

// How long a column's value is as text, at most, in bytes.
std::size_t comprimentoComoTexto(const Tabela::Coluna& coluna) {
    switch (coluna.tipo) {
        case kChar:
        case kVarchar:
            return static_cast<std::size_t>(std::max({coluna.tamanho, coluna.bytes, 1}));
        case kBlob:
            return kMaxBlobNaImagem;
        default:
            return 40;
    }
}

// One column's value as the block writes it into an image: "~" for NULL; a text, its length in
// bytes, ":" and its bytes (a text blob too long to hold, "!"); any other value, its text and ";".
std::string expressaoDaColuna(const Tabela::Coluna& coluna, const std::string& prefixo) {
    const std::string nome = prefixo + "\"" + coluna.nome + "\"";
    switch (coluna.tipo) {
        case kChar:
        case kVarchar:
            // A column of the primary key is never NULL.
            if (coluna.chave) return "octet_length(" + nome + ") || ':' || " + nome;
            return "coalesce(octet_length(" + nome + ") || ':' || " + nome + ", '~')";
        case kBlob: {
            const std::string limite = std::to_string(kMaxBlobNaImagem);
            return "case when " + nome + " is null then '~' when octet_length(" + nome + ") > " + limite +
                   " then '!' else octet_length(" + nome + ") || ':' || cast(" + nome + " as varchar(" +
                   limite + ")" + (coluna.subtipo == 1 ? "" : " character set octets") + ") end";
        }
        default:
            // A number, a date or a time as text holds no ";": it ends there, converted once.
            if (coluna.chave) return "cast(" + nome + " as varchar(40)) || ';'";
            return "coalesce(cast(" + nome + " as varchar(40)) || ';', '~')";
    }
}

// Whether a column's value comes in an image with its length before it (a text) or ended by ";".
bool comComprimento(const Tabela::Coluna& coluna) {
    return coluna.tipo == kChar || coluna.tipo == kVarchar || coluna.tipo == kBlob;
}

// The image's columns, or only those read back (an insert's whose values do not give them).
std::string expressaoDaImagem(const CapturaDaInstrucao& captura, const std::string& prefixo,
                              bool todas = false) {
    std::string texto;
    for (std::size_t k = 0; k < captura.colunas.size(); ++k) {
        if (!todas && !captura.origens.empty() && captura.origens[k].tipo != OrigemDoValor::Tipo::Lida)
            continue;
        texto += (texto.empty() ? "" : " || ") +
                 expressaoDaColuna(captura.tabela->colunas[captura.colunas[k]], prefixo);
    }
    return texto.empty() ? "''" : texto;
}

bool ehTexto(const Tabela::Coluna& coluna) { return coluna.tipo == kChar || coluna.tipo == kVarchar; }
// A character set whose text is stored as the bytes bound (WIN1252, the connection's, or NONE).
bool guardaOsBytes(const Tabela::Coluna& coluna) { return coluna.conjunto == 0 || coluna.conjunto == 53; }

// A text as a column stores it, as the image read back gives it: the bytes bound (WIN1252), a CHAR
// filled with blanks to its length.
std::string textoGuardado(const Tabela::Coluna& coluna, std::string bytes) {
    if (coluna.tipo == kChar && bytes.size() < static_cast<std::size_t>(coluna.tamanho))
        bytes.append(static_cast<std::size_t>(coluna.tamanho) - bytes.size(), ' ');
    return funcoes::FromWin1252(bytes);
}

// A number as an integer or decimal column stores it, when it needs no rounding (an integer column
// takes an integer; a decimal one, a value of at most its decimals); nullopt otherwise. A decimal
// column's image is read back with all its decimals ("80.000000").
std::optional<Param> decimalGuardado(const Tabela::Coluna& coluna, const Param& valor) {
    if (!(coluna.tipo == kSmallint || coluna.tipo == kInteger || coluna.tipo == kBigint)) return std::nullopt;
    std::int64_t semEscala = 0;
    int decimais = 0;
    if (const auto* inteiro = std::get_if<std::int64_t>(&valor)) {
        semEscala = *inteiro;
    } else if (const auto* quantia = std::get_if<funcoes::Amount>(&valor)) {
        semEscala = quantia->tenThousandths();
        decimais = 4;
    } else if (const auto* exato = std::get_if<funcoes::ExactDecimal>(&valor)) {
        semEscala = exato->unscaled;
        decimais = exato->decimals;
    } else {
        return std::nullopt;
    }
    const int daColuna = -coluna.escala;
    if (daColuna < 0 || decimais > daColuna) return std::nullopt;
    for (int k = decimais; k < daColuna; ++k)
        if (__builtin_mul_overflow(semEscala, 10, &semEscala)) return std::nullopt;
    if (daColuna == 0) return semEscala;
    return funcoes::ExactDecimal{semEscala, daColuna};
}

// Whether a value bound for a column is stored exactly as it is: NULL; a text for a text column or
// a text blob; an integer for an integer column; a date for a date, a moment for a timestamp.
bool naFormaDaColuna(const Tabela::Coluna& coluna, const Param& valor) {
    return std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return true;
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (!guardaOsBytes(coluna)) return false;
                if (coluna.tipo == kBlob) return coluna.subtipo == 1;
                // A text no longer than its column: the engine cuts the blanks past the length of
                // a longer one (one byte a character in these character sets).
                const auto caracteres =
                    static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [](char c) {
                        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                    }));
                return ehTexto(coluna) && caracteres <= static_cast<std::size_t>(coluna.tamanho);
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, funcoes::Amount> ||
                                 std::is_same_v<T, funcoes::ExactDecimal>) {
                return decimalGuardado(coluna, valor).has_value();
            } else if constexpr (std::is_same_v<T, Date>) {
                return coluna.tipo == kDate;
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                return coluna.tipo == kTimestamp;
            } else {
                return false;
            }
        },
        valor);
}

// A value in its column's exact form as the image read back gives it; a text blob longer than an
// image holds is Null and told in `semValor`.
Param valorGuardado(const Tabela::Coluna& coluna, const Param& valor, Mudanca& mudanca) {
    const auto* texto = std::get_if<std::string>(&valor);
    if (!texto) {
        if (std::holds_alternative<Null>(valor)) return valor;
        if (auto numero = decimalGuardado(coluna, valor)) return *std::move(numero);
        return valor;
    }
    // Plain ASCII is the same in both character sets: only a CHAR's blanks to add.
    const bool ascii = std::all_of(texto->begin(), texto->end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && coluna.tipo == kVarchar) return valor;
    std::string bytes = ascii ? *texto : funcoes::ToWin1252(*texto);
    if (coluna.tipo == kBlob && bytes.size() > static_cast<std::size_t>(kMaxBlobNaImagem)) {
        mudanca.semValor.push_back(coluna.nome);
        return Null{};
    }
    if (ascii && coluna.tipo == kBlob) return valor;
    return textoGuardado(coluna, std::move(bytes));
}

std::atomic<bool> sempreLendo{false};

// What the block adds to CH, CAPT_P: CH is flushed to the blob CB first when CH would grow too long.
// X goes on at the end of CM, CM first into the blob CB when X does not fit.
std::string noTextoDoMeio(const std::string& x) {
    return "IF (CM IS NULL) THEN CM = " + x + "; ELSE IF (OCTET_LENGTH(CM) + OCTET_LENGTH(" + x +
           ") > CAPT_M) THEN BEGIN IF (CB IS NULL) THEN CB = CM; ELSE CB = CB || CM; CM = " + x +
           "; END ELSE CM = CM || " + x + ";";
}
const std::string kAcrescenta =
    "IF (OCTET_LENGTH(CH) + OCTET_LENGTH(CAPT_P) <= CAPT_L) THEN CH = CH || CAPT_P;\n"
    "ELSE BEGIN " +
    noTextoDoMeio("CH") + " CH = ''; IF (OCTET_LENGTH(CAPT_P) <= CAPT_L) THEN CH = CAPT_P; ELSE BEGIN " +
    noTextoDoMeio("CAPT_P") + " END END\n";

std::string acrescenta(const std::string& valor) { return "CAPT_P = " + valor + ";\n" + kAcrescenta; }

// After a FOR SELECT, ROW_COUNT is the number of rows it went through.
const char* const kFimDaInstrucao = "RC = RC || ROW_COUNT || ',';\n";

Param valorDe(const Tabela::Coluna& coluna, std::string_view texto) {
    const auto inteiro = [&] {
        std::int64_t valor = 0;
        std::from_chars(texto.data(), texto.data() + texto.size(), valor);
        return valor;
    };
    const auto numero = [&](std::size_t de, std::size_t quantos) {
        int valor = 0;
        if (de + quantos <= texto.size())
            std::from_chars(texto.data() + de, texto.data() + de + quantos, valor);
        return valor;
    };
    switch (coluna.tipo) {
        case kSmallint:
        case kInteger:
        case kBigint:
            if (coluna.escala == 0) return inteiro();
            return funcoes::ExactDecimal::parse(texto, '.');
        case kDate:
            return Date{numero(0, 4), numero(5, 2), numero(8, 2)};
        case kTimestamp:
            return Timestamp{
                {numero(0, 4), numero(5, 2), numero(8, 2)}, numero(11, 2), numero(14, 2), numero(17, 2)};
        case kChar:
        case kVarchar:
            return funcoes::FromWin1252(texto);
        case kBlob:
            return coluna.subtipo == 1 ? funcoes::FromWin1252(texto) : std::string(texto);
        case kFloat:
        case kDouble:
        case kTime:
        case kBoolean:
        default:
            return std::string(texto);
    }
}

}  // namespace

std::string declaracoesDaCaptura(std::size_t imagem, std::size_t texto) {
    imagem = std::clamp<std::size_t>(imagem, 1, kMaxImagem);
    const std::string umaImagem = std::to_string(imagem), oQueSeAcrescenta = std::to_string(2 * imagem + 1);
    return "DECLARE VARIABLE CAPT_A VARCHAR(" + umaImagem + ") CHARACTER SET OCTETS;\n" +
           "DECLARE VARIABLE CAPT_D VARCHAR(" + umaImagem + ") CHARACTER SET OCTETS;\n" +
           "DECLARE VARIABLE CAPT_P VARCHAR(" + oQueSeAcrescenta + ") CHARACTER SET OCTETS;\n" +
           "DECLARE VARIABLE CAPT_L INTEGER = " + std::to_string(textoCurto(texto)) + ";\n" +
           "DECLARE VARIABLE CAPT_M INTEGER = " + std::to_string(texto) + ";\n";
}
std::size_t textoDasMudancas(std::size_t imagem, std::size_t soma) {
    return std::clamp(soma, std::max(2 * std::min(imagem, kMaxImagem) + 1, kMinTextoDasMudancas),
                      kMaxTextoDasMudancas);
}

std::string saidasDaCaptura(std::size_t texto) {
    return "CH VARCHAR(" + std::to_string(textoCurto(texto)) +
           ") CHARACTER SET OCTETS, CB BLOB SUB_TYPE BINARY, CM VARCHAR(" + std::to_string(texto) +
           ") CHARACTER SET OCTETS";
}

std::shared_ptr<const CapturaDaInstrucao> capturaDe(StatementCache& cache, Firebird::IAttachment* attachment,
                                                    Firebird::ITransaction* transaction,
                                                    const std::string& sql) {
    const Forma forma = formaDe(sql);
    if (!forma.valida) return nullptr;
    auto tabela = leTabela(cache, attachment, transaction, forma.tabela);
    if (tabela->colunas.empty()) return nullptr;
    auto captura = std::make_shared<CapturaDaInstrucao>();
    captura->operacao = forma.operacao;
    const bool todas = forma.operacao == Operacao::Exclusao || forma.colunas.empty() || tabela->chave.empty();
    std::size_t tamanho = 0;
    for (std::size_t i = 0; i < tabela->colunas.size(); ++i) {
        const auto& coluna = tabela->colunas[i];
        const bool escrita =
            std::find(forma.colunas.begin(), forma.colunas.end(), coluna.nome) != forma.colunas.end();
        if (!(todas || coluna.chave || escrita)) continue;
        captura->colunas.push_back(i);
        tamanho += comprimentoComoTexto(coluna) + 8;
    }
    // An image that may not fit in the block's variables is not captured.
    if (tamanho > kMaxImagem) return nullptr;
    captura->imagem = tamanho;
    captura->tabela = std::move(tabela);
    captura->textoAMais = fragmentoCapturado(*captura, sql, 0).size() - sql.size();
    if (forma.operacao == Operacao::Exclusao || !captura->tabela->guardaOQueRecebe ||
        forma.itens.size() != forma.colunas.size() || sempreLendo)
        return captura;
    // A write into a table that stores what it is given: each column of its image after the write
    // whose value the statement gives (a value, or a constant already in the column's form) takes
    // it from there, a column an update leaves as it was from the image before; only the others
    // are read back (an update's image after is read back whole, or not at all).
    const bool insere = forma.operacao == Operacao::Insercao;
    auto dosValores = std::make_shared<CapturaDaInstrucao>(*captura);
    dosValores->lendoTudo = captura;
    std::size_t lidas = 0;
    for (const auto i : captura->colunas) {
        const auto& coluna = captura->tabela->colunas[i];
        OrigemDoValor origem;
        const auto escrita = std::find(forma.colunas.begin(), forma.colunas.end(), coluna.nome);
        if (escrita != forma.colunas.end()) {
            const auto& item = forma.itens[static_cast<std::size_t>(escrita - forma.colunas.begin())];
            using Tipo = Forma::Item::Tipo;
            if (item.tipo == Tipo::Parametro) {
                origem.tipo = OrigemDoValor::Tipo::Parametro;
                origem.parametro = item.parametro;
            } else if (item.tipo == Tipo::Nulo) {
                origem.tipo = OrigemDoValor::Tipo::Constante;
                origem.constante = Null{};
            } else if (item.tipo == Tipo::Inteiro) {
                if (auto numero =
                        decimalGuardado(coluna, funcoes::ExactDecimal::parse(item.texto).unscaled)) {
                    origem.tipo = OrigemDoValor::Tipo::Constante;
                    origem.constante = *std::move(numero);
                }
            } else if (item.tipo == Tipo::Texto && ehTexto(coluna) && guardaOsBytes(coluna) &&
                       item.texto.size() <= static_cast<std::size_t>(coluna.tamanho)) {
                origem.tipo = OrigemDoValor::Tipo::Constante;
                origem.constante = textoGuardado(coluna, item.texto);
            }
        } else if (!insere) {
            origem.tipo = OrigemDoValor::Tipo::Antes;
        }
        if (origem.tipo == OrigemDoValor::Tipo::Lida) ++lidas;
        dosValores->origens.push_back(std::move(origem));
    }
    if (lidas == captura->colunas.size() || (!insere && lidas > 0)) return captura;
    dosValores->semLeitura = lidas == 0;
    // Nothing of an insert in the block's text.
    if (dosValores->semBloco()) dosValores->imagem = 0;
    dosValores->textoAMais = fragmentoCapturado(*dosValores, sql, 0).size() - sql.size();
    return dosValores;
}

bool valoresNaForma(const CapturaDaInstrucao& captura, const std::vector<Param>& valores) {
    for (std::size_t k = 0; k < captura.origens.size(); ++k) {
        const auto& origem = captura.origens[k];
        if (origem.tipo != OrigemDoValor::Tipo::Parametro) continue;
        if (origem.parametro >= valores.size() ||
            !naFormaDaColuna(captura.tabela->colunas[captura.colunas[k]], valores[origem.parametro]))
            return false;
    }
    return true;
}

PreparedStatement& paraOsValores(PreparedStatement& prepared, const std::vector<Param>& valores) {
    const auto* captura = prepared.captura.get();
    if (!captura || captura->origens.empty() || valoresNaForma(*captura, valores)) return prepared;
    if (!captura->preparadaLendoTudo) {
        // The same server statement and description; bound through `prepared` as before.
        auto gemea = std::make_shared<PreparedStatement>();
        gemea->text = prepared.text;
        prepared.statement->addRef();
        gemea->statement.reset(prepared.statement.get());
        if (prepared.inputMetadata) {
            prepared.inputMetadata->addRef();
            gemea->inputMetadata.reset(prepared.inputMetadata.get());
        }
        if (prepared.outputMetadata) {
            prepared.outputMetadata->addRef();
            gemea->outputMetadata.reset(prepared.outputMetadata.get());
        }
        gemea->columns = prepared.columns;
        gemea->outputLength = prepared.outputLength;
        gemea->inputCount = prepared.inputCount;
        gemea->type = prepared.type;
        gemea->batchable = prepared.batchable;
        gemea->blockTypes = prepared.blockTypes;
        gemea->blockPieces = prepared.blockPieces;
        gemea->captura = captura->lendoTudo;
        captura->preparadaLendoTudo = std::move(gemea);
    }
    return *captura->preparadaLendoTudo;
}

void sempreLendoDeVolta(bool sempre) { sempreLendo = sempre; }

std::string fragmentoCapturado(const CapturaDaInstrucao& captura, const std::string& instrucao,
                               std::size_t cursor) {
    const Forma forma = formaDe(instrucao);
    const std::string nomeDoCursor = "CAPT_C" + std::to_string(cursor);
    std::string texto;
    switch (captura.operacao) {
        case Operacao::Insercao:
            // Its values give its image: the plain statement, as uncaptured.
            if (captura.semLeitura) return instrucao + "\n;\nRC = RC || ROW_COUNT || ',';\n";
            // Written straight into what is added.
            texto = instrucao + "\nRETURNING 'I' || " + expressaoDaImagem(captura, "") +
                    " INTO :CAPT_P;\nRC = RC || ROW_COUNT || ',';\n" + kAcrescenta;
            return texto;
        case Operacao::Alteracao:
        case Operacao::Exclusao: {
            const bool altera = captura.operacao == Operacao::Alteracao;
            const std::string tabelaEApelido =
                instrucao.substr(forma.tabelaEm, (altera ? forma.setEm : forma.whereEm) - forma.tabelaEm);
            const std::string condicao = instrucao.substr(forma.whereEm);
            if (!altera || captura.semLeitura) {
                // What is added is the row read before the write, straight from the select: a
                // delete's, or an update's whose image after its values give.
                texto = "FOR SELECT '" + std::string(altera ? "A" : "E") + "' || " +
                        expressaoDaImagem(captura, "", /*todas=*/true) + " AS IMG FROM " + tabelaEApelido +
                        "\n" + condicao + "\nINTO :CAPT_P AS CURSOR " + nomeDoCursor + " DO BEGIN\n" +
                        instrucao.substr(0, forma.whereEm) + "\nWHERE CURRENT OF " + nomeDoCursor + ";\n" +
                        kAcrescenta + "END\n";
                break;
            }
            texto = "FOR SELECT " + expressaoDaImagem(captura, "", true) + " AS IMG FROM " + tabelaEApelido +
                    "\n" + condicao + "\nINTO :CAPT_A AS CURSOR " + nomeDoCursor + " DO BEGIN\n" +
                    instrucao.substr(0, forma.whereEm) + "\nWHERE CURRENT OF " + nomeDoCursor;
            if (altera) {
                texto += " RETURNING " + expressaoDaImagem(captura, "NEW.", true) + " INTO :CAPT_D;\n" +
                         acrescenta("'A' || CAPT_A || CAPT_D");
            } else {
                texto += ";\n" + acrescenta("'E' || CAPT_A");
            }
            texto += "END\n";
            break;
        }
    }
    return texto + kFimDaInstrucao;
}

std::vector<Mudanca> leMudancas(const CapturaDaInstrucao& captura, std::uint64_t quantas,
                                std::string_view texto, std::size_t& posicao,
                                const std::vector<Param>& valores, const Param* primeiro) {
    std::vector<Mudanca> mudancas;
    const auto falha = [] { throw DatabaseError("O bloco de instruções devolveu as mudanças incompletas"); };
    const auto& tabela = *captura.tabela;
    // `depois`: the image after the write, whose columns the statement's values may give.
    const auto imagem = [&](Mudanca& mudanca, bool depois) {
        Imagem lida;
        lida.reserve(captura.colunas.size());
        for (std::size_t k = 0; k < captura.colunas.size(); ++k) {
            const auto& coluna = tabela.colunas[captura.colunas[k]];
            if (depois && !captura.origens.empty()) {
                const auto& origem = captura.origens[k];
                if (origem.tipo == OrigemDoValor::Tipo::Antes) {
                    if (k >= mudanca.antes.size()) falha();
                    lida.push_back(mudanca.antes[k]);
                    continue;
                }
                if (origem.tipo == OrigemDoValor::Tipo::Constante) {
                    lida.push_back({coluna.nome, origem.constante});
                    continue;
                }
                if (origem.tipo == OrigemDoValor::Tipo::Parametro) {
                    if (origem.parametro >= valores.size()) falha();
                    const Param& valor =
                        origem.parametro == 0 && primeiro ? *primeiro : valores[origem.parametro];
                    lida.push_back({coluna.nome, valorGuardado(coluna, valor, mudanca)});
                    continue;
                }
            }
            if (posicao >= texto.size()) falha();
            if (texto[posicao] == '~' || texto[posicao] == '!') {
                if (texto[posicao] == '!' && std::find(mudanca.semValor.begin(), mudanca.semValor.end(),
                                                       coluna.nome) == mudanca.semValor.end())
                    mudanca.semValor.push_back(coluna.nome);
                ++posicao;
                lida.push_back({coluna.nome, Null{}});
                continue;
            }
            if (!comComprimento(coluna)) {
                const auto fim = texto.find(';', posicao);
                if (fim == std::string_view::npos) falha();
                lida.push_back({coluna.nome, valorDe(coluna, texto.substr(posicao, fim - posicao))});
                posicao = fim + 1;
                continue;
            }
            const auto doisPontos = texto.find(':', posicao);
            if (doisPontos == std::string_view::npos) falha();
            std::size_t tamanho = 0;
            std::from_chars(texto.data() + posicao, texto.data() + doisPontos, tamanho);
            if (doisPontos + 1 + tamanho > texto.size()) falha();
            lida.push_back({coluna.nome, valorDe(coluna, texto.substr(doisPontos + 1, tamanho))});
            posicao = doisPontos + 1 + tamanho;
        }
        return lida;
    };
    for (std::uint64_t k = 0; k < quantas; ++k) {
        Mudanca mudanca;
        mudanca.tabela = tabela.nome;
        mudanca.chave = tabela.chave;
        if (captura.semBloco()) {
            // Nothing of it in the text: its values give it.
            mudanca.operacao = Operacao::Insercao;
            mudanca.depois = imagem(mudanca, true);
            mudancas.push_back(std::move(mudanca));
            continue;
        }
        if (posicao >= texto.size()) falha();
        const char operacao = texto[posicao++];
        if (operacao == 'I') {
            mudanca.operacao = Operacao::Insercao;
            mudanca.depois = imagem(mudanca, true);
        } else if (operacao == 'A') {
            mudanca.operacao = Operacao::Alteracao;
            mudanca.antes = imagem(mudanca, false);
            mudanca.depois = imagem(mudanca, true);
        } else if (operacao == 'E') {
            mudanca.operacao = Operacao::Exclusao;
            mudanca.antes = imagem(mudanca, false);
        } else {
            falha();
        }
        mudancas.push_back(std::move(mudanca));
    }
    return mudancas;
}

}  // namespace banco::detail
