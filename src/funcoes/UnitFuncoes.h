#pragma once

#include <string>
#include <string_view>

#include "funcoes/Regional.h"

// Text, number and document helpers shared by the routines. Texts are UTF-8; positions and
// lengths count characters (code points), not bytes.
namespace funcoes {

// Characters 4-6, then 1-3, then 7-10 of the text (pieces past the end are cut).
std::string InverteDiaMes(std::string_view text);
// Every comma becomes a full stop.
std::string VirgulaPorPonto(std::string_view text);
// Every full stop becomes a comma.
std::string PontoPorVirgula(std::string_view text);
// Trims characters <= 32, keeps the first `count` characters, pads with "0" on the left.
std::string ZerosAEsquerda(int count, std::string_view text);
// Every occurrence of `character` (a one-character text) becomes a blank.
std::string TrocaPorEspaco(std::string_view text, std::string_view character);
// Keeps digits, the rightmost decimal separator and a leading sign.
std::string SoNumeros(std::string_view text, const RegionalSettings& regional = brasil());
// Removes every apostrophe.
std::string TiraApostrofo(std::string_view text);

// Check digits of a CPF (11 digits) or CNPJ (14 digits). A non-digit among the positions read
// throws ConversionError("''%s'' is not a valid integer value").
bool ValidaCPF(std::string_view text);
bool ValidaCNPJ(std::string_view text);

// Removes characters of code 32 or less from both ends (the trim every routine applies to cells).
std::string Trim(std::string_view text);

}  // namespace funcoes
