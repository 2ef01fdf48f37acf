#pragma once

#include <string>
#include <string_view>

#include "funcoes/Regional.h"

// Text, number and document helpers shared by the routines. Texts are UTF-8; positions and
// lengths count characters (code points), not bytes. Every helper returns a new text.
namespace funcoes {

// Characters 4-6, then 1-3, then 7-10 of the text (pieces past the end are cut): swaps day and
// month of "dd/mm/yyyy" and back. Nothing is validated.
std::string InverteDiaMes(std::string_view text);
// Every comma becomes a full stop.
std::string VirgulaPorPonto(std::string_view text);
// Every full stop becomes a comma.
std::string PontoPorVirgula(std::string_view text);
// Trims characters <= 32, keeps the first `count` characters, pads with "0" on the left: the
// result has exactly `count` characters ("" for a count of 0 or less).
std::string ZerosAEsquerda(int count, std::string_view text);
// Every occurrence of `character` becomes a blank. Only a one-character text can match; an empty
// or longer one leaves the text unchanged.
std::string TrocaPorEspaco(std::string_view text, std::string_view character);
// Keeps the digits, the rightmost decimal separator of the regional settings and a "+" or "-"
// that is the first character; drops everything else.
std::string SoNumeros(std::string_view text, const RegionalSettings& regional = brasil());
// Removes every apostrophe; other quotation characters stay.
std::string TiraApostrofo(std::string_view text);

// Check digits of a CPF (11 digits) or CNPJ (14 digits) by the modulus-11 rules; a number of one
// repeated character is refused. An empty or blank text gives false. The digits are read from
// the text as passed: a non-digit among the first 9 (CPF) or 12 (CNPJ) characters, or a text too
// short to hold them, throws ConversionError("''%s'' is not a valid integer value") with that
// character (the empty text for a missing one). Callers pass digits only.
bool ValidaCPF(std::string_view text);
bool ValidaCNPJ(std::string_view text);

// Identifiers and names compared the way the database compares unquoted ones: ASCII letters
// without regard to case.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
std::string UpperCaseAscii(std::string_view text);

// Removes characters of code 32 or less from both ends (the trim every routine applies to cells).
std::string Trim(std::string_view text);

}  // namespace funcoes
