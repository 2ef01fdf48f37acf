/*
 * Text helpers that each build their result without changing the input. Where positions, counts or
 * a possibly non-ASCII character matter, the text goes through utf8 so that multi-byte characters
 * stay whole; the others work byte by byte.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"

namespace funcoes {
namespace {

std::string replaceAll(std::string_view text, char from, char to) {
    std::string result(text);
    std::replace(result.begin(), result.end(), from, to);
    return result;
}

bool isDigit(char32_t character) { return character >= U'0' && character <= U'9'; }

}  // namespace

std::string InverteDiaMes(std::string_view text) {
    // The pieces are cut by position and carry their separators along: "ab/cd/efgh" gives "cd/" +
    // "ab/" + "efgh". Whatever follows the tenth character is lost.
    return utf8::substring(text, 3, 3) + utf8::substring(text, 0, 3) + utf8::substring(text, 6, 4);
}

// A comma and a full stop are single bytes that never occur inside a multi-byte UTF-8 sequence.
std::string VirgulaPorPonto(std::string_view text) { return replaceAll(text, ',', '.'); }

std::string PontoPorVirgula(std::string_view text) { return replaceAll(text, '.', ','); }

std::string ZerosAEsquerda(int count, std::string_view text) {
    if (count <= 0) return {};
    const auto width = static_cast<std::size_t>(count);
    // Trimming first keeps leading blanks from using up the width. A longer text loses its right
    // end: "12345" with a count of 3 gives "123". The cut also keeps the subtraction below from
    // wrapping.
    std::string kept = utf8::left(Trim(text), width);
    const std::size_t length = utf8::length(kept);
    return std::string(width - length, '0') + kept;
}

std::string TrocaPorEspaco(std::string_view text, std::string_view character) {
    const std::u32string wanted = utf8::decode(character);
    // Counted after decoding, so one accented letter of two bytes still qualifies.
    if (wanted.size() != 1) return std::string(text);

    std::u32string characters = utf8::decode(text);
    std::replace(characters.begin(), characters.end(), wanted.front(), U' ');
    return utf8::encode(characters);
}

std::string SoNumeros(std::string_view text, const RegionalSettings& regional) {
    // Without the step through unsigned char, a separator byte above 127 could be sign-extended
    // into a huge code point that matches nothing.
    const auto separator = static_cast<char32_t>(static_cast<unsigned char>(regional.decimalSeparator));
    const std::u32string characters = utf8::decode(text);

    // Walked from the right so that only the rightmost decimal separator survives.
    std::u32string kept;
    bool separatorKept = false;
    // The index is tested before it is decremented, so position 0 is visited too. With a comma as
    // separator, "1,234,5" keeps the last comma and gives "1234,5".
    for (std::size_t i = characters.size(); i-- > 0;) {
        const char32_t character = characters[i];
        if (character == separator && !separatorKept) {
            separatorKept = true;
            kept.push_back(character);
        } else if ((character == U'+' || character == U'-') && i == 0) {
            // Position 0 is that of the untrimmed text, so a sign after a leading blank is
            // dropped.
            kept.push_back(character);
        } else if (isDigit(character)) {
            kept.push_back(character);
        }
    }
    std::reverse(kept.begin(), kept.end());
    return utf8::encode(kept);
}

std::string TiraApostrofo(std::string_view text) {
    std::string result(text);
    std::erase(result, '\'');
    return result;
}

// Characters of code 32 or less are single bytes in UTF-8, so trimming bytes trims characters.
std::string Trim(std::string_view text) {
    const auto isBlank = [](char byte) { return static_cast<unsigned char>(byte) <= 32; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    // base() points just past the last character that is not blank. In an all-blank text it is the
    // beginning while first is the end, hence the comparison below.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    // Letters are compared byte by byte, so texts of different byte lengths cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string UpperCaseAscii(std::string_view text) {
    std::string result(text);
    // toupper is undefined for a negative char, which bytes above 127 are where char is signed;
    // the inner cast prevents that.
    for (auto& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace funcoes
