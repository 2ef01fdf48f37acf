// The amount parsers on any text: they accept or refuse with ConversionError, nothing else; an
// accepted amount written back reads as the same amount.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "funcoes/Amount.h"
#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // As a routine reads a cell: every full stop a comma, then the comma is the separator.
        const auto amount = funcoes::Amount::parse(funcoes::PontoPorVirgula(funcoes::Trim(text)), ',');
        if (funcoes::Amount::parse(amount.toString(','), ',') != amount) __builtin_trap();
    } catch (const funcoes::ConversionError&) {
    }
    try {
        const auto decimal = funcoes::ExactDecimal::parse(text, '.');
        if (!(funcoes::ExactDecimal::parse(decimal.toString('.'), '.') == decimal)) __builtin_trap();
    } catch (const funcoes::ConversionError&) {
    }
    try {
        (void)funcoes::parseInteger(text);
    } catch (const funcoes::ConversionError&) {
    }
    return 0;
}
