/*
 * Converts the three kinds of text found in workbooks to UTF-8: UTF-16 units, XML text with
 * "_xHHHH_" escapes, and 8-bit text in a code page. The paths meet in appendUtf8, except for code
 * pages handed to iconv, which writes UTF-8 itself. The first two also join surrogate pairs before
 * appending, since appendUtf8 sees one code point at a time and replaces a lone half. A
 * CodePageDecoder settles at construction whether it needs an iconv converter, and toUtf8 repeats
 * the same test to pick its path.
 */
#include "planilha/TextEncoding.h"

#include <glib.h>

#include "planilha/ReadFailure.h"

namespace planilha {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Windows-1252 bytes 0x80 to 0x9F; the five bytes it leaves undefined keep their own value,
// as Windows converts them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

enum class Builtin { Windows1252, Latin1 };

// Code pages converted without iconv: Windows-1252 (also as 32769, and plain ASCII read as it),
// and Latin-1 for 1200, whose 8-bit texts are the low bytes of UTF-16.
bool builtinFor(int codePage, Builtin& builtin) {
    switch (codePage) {
        case 1252:
        case 32769:
        case 367:
        case 20127:
            builtin = Builtin::Windows1252;
            return true;
        case 1200:
        case 28591:
            builtin = Builtin::Latin1;
            return true;
        default:
            return false;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The code unit of an "_xHHHH_" escape at pos, or -1.
int escapeAt(std::string_view text, std::size_t pos) {
    // An escape is exactly seven characters long. The length test has to come first, as the tests
    // after it index up to pos + 6.
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return -1;
    int unit = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        // "_x000D_" gives 0, 0, 0 and then 13. Four digits reach 0xFFFF at most, so the int cannot
        // overflow and -1 stays free to mean no escape.
        unit = unit * 16 + digit;
    }
    return unit;
}

}  // namespace

void appendUtf8(std::string& out, char32_t codePoint) {
    // Surrogate halves and values past U+10FFFF have no valid UTF-8 form. Replacing them first
    // lets the branches below assume an encodable code point.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string utf8FromUtf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra ++i keeps the low half from being read again as a lone one.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::string decodeXmlEscapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        int unit = escapeAt(text, i);
        if (unit < 0) {
            out += text[i++];
            continue;
        }
        // Going past the whole escape keeps its result from being scanned again: "_x005F_x000D_"
        // yields an underscore and then the plain characters "x000D_", so the literal text
        // "_x000D_" survives.
        i += 7;
        char32_t codePoint = static_cast<char32_t>(unit);
        if (isHighSurrogate(codePoint)) {
            // Without a low half right behind it, i stays put: the high half comes out as U+FFFD
            // and whatever follows is decoded on the next round.
            const int low = escapeAt(text, i);
            if (low >= 0 && isLowSurrogate(static_cast<char32_t>(low))) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                i += 7;
            }
        }
        appendUtf8(out, codePoint);
    }
    return out;
}

CodePageDecoder::CodePageDecoder(int codePage) : codePage_(codePage) {
    Builtin builtin;
    // converter_ stays null here. toUtf8 must therefore test builtinFor before it touches the
    // converter.
    if (builtinFor(codePage, builtin)) return;
    // iconv knows the Windows and DOS code pages as "CP<number>"; 10000 and 32768 are Mac Roman.
    const std::string charset =
        codePage == 10000 || codePage == 32768 ? "MACINTOSH" : "CP" + std::to_string(codePage);
    GIConv converter = g_iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<GIConv>(-1)) throw unsupportedCodePage(codePage);
    // Copies of the decoder share this one converter, which is closed when the last of them goes.
    converter_.reset(converter, [](GIConv open) { g_iconv_close(open); });
}

std::string CodePageDecoder::toUtf8(std::string_view bytes) const {
    Builtin builtin;
    if (builtinFor(codePage_, builtin)) {
        std::string out;
        out.reserve(bytes.size());
        for (char c : bytes) {
            // char may be signed; without the cast, bytes from 0x80 up could turn negative and
            // miss the range test and the table.
            const auto byte = static_cast<unsigned char>(c);
            const bool remapped = builtin == Builtin::Windows1252 && byte >= 0x80 && byte < 0xA0;
            appendUtf8(out, remapped ? kWindows1252High[byte - 0x80] : byte);
        }
        return out;
    }
    GError* error = nullptr;
    gsize written = 0;
    gchar* converted = g_convert_with_iconv(bytes.data(), static_cast<gssize>(bytes.size()), converter_.get(),
                                            nullptr, &written, &error);
    if (converted == nullptr) {
        g_clear_error(&error);
        throw corrupt("texto inválido na página de código " + std::to_string(codePage_));
    }
    // The length comes from written, so zero bytes inside the text do not cut it short.
    std::string out(converted, written);
    g_free(converted);
    return out;
}

}  // namespace planilha
