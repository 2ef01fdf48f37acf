#include "principal/Celula.h"

#include <cctype>

#include "funcoes/UnitFuncoes.h"
#include "principal/Execucao.h"

namespace principal {

namespace {

// Conversion failures the database reports for a value it cannot take: a text that is not a
// number or date, a number too large for its column.
constexpr long kConvertError = 335544334;      // isc_convert_error
constexpr long kArithmeticError = 335544321;   // isc_arith_except
constexpr long kBadDate = 335544779;           // isc_date_range_exceeded
constexpr long kStringTruncation = 335544914;  // isc_string_truncation

// Reads greedily, at most maximo digits, and leaves pos after them. On false, pos and valor may
// already have changed, so callers must give up on the whole text.
bool digitos(const std::string& texto, std::size_t& pos, int minimo, int maximo, int& valor) {
    int lidos = 0;
    valor = 0;
    // The cast matters: isdigit is undefined for negative char values, which bytes of accented
    // letters can be.
    while (pos < texto.size() && lidos < maximo && std::isdigit(static_cast<unsigned char>(texto[pos]))) {
        valor = valor * 10 + (texto[pos] - '0');
        ++pos;
        ++lidos;
    }
    return lidos >= minimo;
}

bool separador(const std::string& texto, std::size_t& pos, char esperado) {
    if (pos >= texto.size() || texto[pos] != esperado) return false;
    ++pos;
    return true;
}

// "d/m/yyyy" with an optional " h:mm[:ss]"; the date must exist.
bool leMomento(const std::string& texto, banco::Timestamp& momento, bool comHora) {
    std::size_t pos = 0;
    auto& d = momento.date;
    if (!digitos(texto, pos, 1, 2, d.day) || !separador(texto, pos, '/') ||
        !digitos(texto, pos, 1, 2, d.month) || !separador(texto, pos, '/') ||
        !digitos(texto, pos, 4, 4, d.year))
        return false;
    // The hour may have one digit but minutes and seconds need two: "31/12/2024 9:05" passes,
    // "31/12/2024 9:5" fails.
    if (pos < texto.size() && comHora) {
        if (!separador(texto, pos, ' ') || !digitos(texto, pos, 1, 2, momento.hour) ||
            !separador(texto, pos, ':') || !digitos(texto, pos, 2, 2, momento.minute))
            return false;
        if (pos < texto.size() && (!separador(texto, pos, ':') || !digitos(texto, pos, 2, 2, momento.second)))
            return false;
        if (momento.hour > 23 || momento.minute > 59 || momento.second > 59) return false;
    }
    if (pos != texto.size()) return false;
    static constexpr int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month range must be checked before month - 1 indexes kDias below.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    const bool bissexto = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    // 29/2/2024 passes (28 + 1 days); 29/2/1900 fails, since 1900 divides by 100 but not by 400.
    return d.day <= kDias[d.month - 1] + (d.month == 2 && bissexto ? 1 : 0);
}

}  // namespace

std::string Celula::aparado() const { return funcoes::Trim(texto_); }

bool Celula::vazia() const { return aparado().empty(); }

std::int64_t Celula::inteiro() const {
    return converte([](const std::string& texto) { return funcoes::parseInteger(funcoes::Trim(texto)); });
}

funcoes::Amount Celula::quantia() const {
    return converte([](const std::string& texto) {
        // "12.5" and "12,5" both reach the parser as "12,5".
        return funcoes::Amount::parse(funcoes::PontoPorVirgula(funcoes::Trim(texto)), ',');
    });
}

funcoes::ExactDecimal Celula::decimal() const {
    return converte([](const std::string& texto) {
        return funcoes::ExactDecimal::parse(funcoes::VirgulaPorPonto(funcoes::Trim(texto)), '.');
    });
}

banco::Date Celula::data() const {
    return converte([](const std::string& texto) {
        banco::Timestamp momento;
        const std::string aparado = funcoes::Trim(texto);
        // A date cell reads as its date, with its time when it is not midnight; the date is what counts.
        if (!leMomento(aparado, momento, true))
            throw funcoes::ConversionError("'" + aparado + "' is not a valid date");
        // The time is dropped only after being checked, so "1/2/2024 25:00" still fails.
        return momento.date;
    });
}

banco::Timestamp Celula::momento() const {
    return converte([](const std::string& texto) {
        banco::Timestamp momento;
        const std::string aparado = funcoes::Trim(texto);
        if (!leMomento(aparado, momento, true))
            throw funcoes::ConversionError("'" + aparado + "' is not a valid date and time");
        return momento;
    });
}

std::uint64_t Celula::ultimaEscrita() const { return execucao_ ? execucao_->ultimaEscrita() : 0; }

// With antes 7 and a last write of 9, the run records writes 8 to 9 as this cell's; if no write
// was issued, it records nothing.
void Celula::escritasFeitas(std::uint64_t antes) const {
    if (execucao_) execucao_->escritasDaCelula(antes, endereco_, texto_);
}

bool Celula::ehErroDeConversao(const banco::DatabaseError& erro) {
    // A text too long for its parameter comes as an arithmetic error too, but it is the long
    // text's, not a conversion of this cell's.
    if (erro.hasCode(kStringTruncation)) return false;
    return erro.hasCode(kConvertError) || erro.hasCode(kArithmeticError) || erro.hasCode(kBadDate);
}

}  // namespace principal
