/*
 * Stores a run's statements in a binary file and reads them back in the same order. Each distinct
 * text is written once, just before the first statement that uses it, and statements refer to it
 * by number; the reader rebuilds the numbering by collecting texts as they appear. Each value is a
 * tag byte followed by its contents. Writer and reader mirror each other field by field, so a
 * change of type, width or order must be made in both. Numbers and dates are raw memory, so both
 * sides need the same byte order and type layout.
 */
#include "Rastro.h"

#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace bench {

namespace {

// The type of the argument decides how many bytes are written, hence the explicit casts in the
// callers. It must be trivially copyable.
template <class T>
void escreve(std::ofstream& saida, T valor) {
    saida.write(reinterpret_cast<const char*>(&valor), sizeof valor);
}

void escreveTexto(std::ofstream& saida, const std::string& texto) {
    // The length goes first, so a text may contain line breaks or zero bytes.
    escreve(saida, static_cast<std::uint32_t>(texto.size()));
    saida.write(texto.data(), static_cast<std::streamsize>(texto.size()));
}

template <class T>
T le(std::ifstream& entrada) {
    // Starts from zero, the value returned if nothing can be read.
    T valor{};
    entrada.read(reinterpret_cast<char*>(&valor), sizeof valor);
    return valor;
}

std::string leTexto(std::ifstream& entrada) {
    std::string texto(le<std::uint32_t>(entrada), '\0');
    entrada.read(texto.data(), static_cast<std::streamsize>(texto.size()));
    return texto;
}

}  // namespace

GravadorDeRastro::GravadorDeRastro(const std::string& arquivo) : saida_(arquivo, std::ios::binary) {
    if (!saida_) throw std::runtime_error("não foi possível gravar " + arquivo);
}

// 'T' text (numbered in order of appearance) or 'S' statement: opens, text number, values.
void GravadorDeRastro::grava(const std::string& sql, const std::vector<banco::Param>& valores, bool abre) {
    // The size is taken before the insertion, so texts are numbered 0, 1, 2 and so on. For a known
    // text emplace changes nothing and gives back the existing entry with its number.
    auto [posicao, novo] = textos_.emplace(sql, static_cast<std::uint32_t>(textos_.size()));
    if (novo) {
        saida_.put('T');
        escreveTexto(saida_, sql);
    }
    saida_.put('S');
    saida_.put(abre ? 1 : 0);
    escreve(saida_, posicao->second);
    escreve(saida_, static_cast<std::uint16_t>(valores.size()));
    for (const auto& valor : valores) {
        // The tag is the position of the type within banco::Param, so reordering its alternatives
        // changes the format. A null matches no branch below and consists of the tag alone.
        saida_.put(static_cast<char>(valor.index()));
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    escreveTexto(saida_, v);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    escreve(saida_, v);
                } else if constexpr (std::is_same_v<T, funcoes::Amount>) {
                    // Amounts travel as whole ten-thousandths, 1.5 as 15000, and so come back
                    // exactly.
                    escreve(saida_, v.tenThousandths());
                } else if constexpr (std::is_same_v<T, funcoes::ExactDecimal>) {
                    escreve(saida_, static_cast<std::int64_t>(v.unscaled));
                    escreve(saida_, static_cast<std::int32_t>(v.decimals));
                } else if constexpr (std::is_same_v<T, banco::Date>) {
                    escreve(saida_, v);
                } else if constexpr (std::is_same_v<T, banco::Timestamp>) {
                    escreve(saida_, v);
                }
            },
            valor);
    }
}

std::vector<InstrucaoGravada> leRastro(const std::string& arquivo, std::size_t limite) {
    std::ifstream entrada(arquivo, std::ios::binary);
    if (!entrada) throw std::runtime_error("não foi possível ler " + arquivo);
    std::vector<std::shared_ptr<const std::string>> textos;
    std::vector<InstrucaoGravada> instrucoes;
    // The limit is tested before a byte is consumed and counts statements, not texts. `marca` is
    // an int so that the end of the file differs from every byte value.
    for (int marca; instrucoes.size() < limite && (marca = entrada.get()) != EOF;) {
        if (marca == 'T') {
            textos.push_back(std::make_shared<const std::string>(leTexto(entrada)));
            continue;
        }
        InstrucaoGravada instrucao;
        instrucao.abre = entrada.get() == 1;
        // Statements with the same text share one string. A number with no text read so far makes
        // at() throw.
        instrucao.texto = textos.at(le<std::uint32_t>(entrada));
        const auto quantos = le<std::uint16_t>(entrada);
        for (std::uint16_t i = 0; i < quantos; ++i) {
            switch (entrada.get()) {
                case 0:
                    instrucao.valores.emplace_back(banco::Null{});
                    break;
                case 1:
                    instrucao.valores.emplace_back(leTexto(entrada));
                    break;
                case 2:
                    instrucao.valores.emplace_back(le<std::int64_t>(entrada));
                    break;
                case 3:
                    instrucao.valores.emplace_back(
                        funcoes::Amount::fromTenThousandths(le<std::int64_t>(entrada)));
                    break;
                case 4: {
                    funcoes::ExactDecimal exato{};
                    exato.unscaled = le<std::int64_t>(entrada);
                    exato.decimals = le<std::int32_t>(entrada);
                    instrucao.valores.emplace_back(exato);
                    break;
                }
                case 5:
                    instrucao.valores.emplace_back(le<banco::Date>(entrada));
                    break;
                // Takes every tag above 5, so a new alternative in banco::Param needs its own
                // case.
                default:
                    instrucao.valores.emplace_back(le<banco::Timestamp>(entrada));
                    break;
            }
        }
        instrucoes.push_back(std::move(instrucao));
    }
    return instrucoes;
}

}  // namespace bench
