#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "banco/DatabaseError.h"
#include "banco/Value.h"
#include "funcoes/Amount.h"
#include "funcoes/Conversion.h"

namespace principal {

class Execucao;

// A conversion of a cell's text that failed: names the cell and the text it held, and keeps the
// conversion's own message ("'abc' is not a valid floating point value").
class ErroDeCelula : public funcoes::ConversionError {
  public:
    ErroDeCelula(std::string endereco, std::string texto, const std::string& mensagem)
        : ConversionError(mensagem), endereco_(std::move(endereco)), texto_(std::move(texto)) {}
    const std::string& endereco() const { return endereco_; }
    const std::string& texto() const { return texto_; }

  private:
    std::string endereco_;
    std::string texto_;
};

// The text of one cell of the first sheet, with its address. Every conversion of it names the
// cell when it fails, whatever was read after it.
class Celula {
  public:
    // `execucao`: the run whose row read the cell, told of the writes noBanco issues.
    Celula(std::string endereco, std::string texto, Execucao* execucao = nullptr)
        : endereco_(std::move(endereco)), texto_(std::move(texto)), execucao_(execucao) {}

    const std::string& endereco() const { return endereco_; }
    const std::string& texto() const { return texto_; }  // as the reader gives it, blanks included
    std::string aparado() const;                         // trimmed, as the routines read cells
    bool vazia() const;                                  // nothing but blanks

    // Whole number of the trimmed text ("''x'' is not a valid integer value").
    std::int64_t inteiro() const;
    // Fixed-point amount: every point becomes a comma, then the comma is the decimal separator.
    funcoes::Amount quantia() const;
    // The number as written: every comma becomes a point, all decimals kept.
    funcoes::ExactDecimal decimal() const;
    // A date in the regional short form, day first ("31/12/2024"); a time part may follow.
    banco::Date data() const;
    banco::Timestamp momento() const;

    // Any other conversion of the cell: a ConversionError thrown by `conversao` names this cell.
    template <class F>
    auto converte(F&& conversao) const -> decltype(conversao(std::declval<const std::string&>())) {
        try {
            return conversao(texto_);
        } catch (const ErroDeCelula&) {
            throw;
        } catch (const funcoes::ConversionError& erro) {
            throw ErroDeCelula(endereco_, texto_, erro.what());
        }
    }

    // A statement to which the cell's text is bound where the database converts it (a text bound
    // to a numeric column): a conversion error of the database names this cell, also when the
    // write waited in the batch and failed after the row ended.
    template <class F>
    void noBanco(F&& instrucao) const {
        const std::uint64_t antes = ultimaEscrita();
        try {
            instrucao();
        } catch (const banco::DatabaseError& erro) {
            if (!ehErroDeConversao(erro)) throw;
            throw ErroDeCelula(endereco_, texto_, erro.what());
        }
        escritasFeitas(antes);
    }

    static bool ehErroDeConversao(const banco::DatabaseError& erro);

  private:
    std::uint64_t ultimaEscrita() const;
    void escritasFeitas(std::uint64_t antes) const;

    std::string endereco_;
    std::string texto_;
    Execucao* execucao_ = nullptr;
};

}  // namespace principal
