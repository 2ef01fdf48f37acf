#pragma once

#include <memory>
#include <string>
#include <string_view>

struct _GIConv;

namespace planilha {

void appendUtf8(std::string& out, char32_t codePoint);

// UTF-16 code units (BIFF8 strings) as UTF-8; a surrogate without its pair becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view units);

// "_xHHHH_" escapes of the XML parts decoded (UTF-16 code units, "_x005F_" is the underscore).
std::string decodeXmlEscapes(std::string_view text);

// The 8-bit texts of a BIFF5 workbook, in the code page its CODEPAGE record names, as UTF-8.
class CodePageDecoder {
  public:
    // Windows-1252 when the workbook names none. Throws ReadFailure for a code page that
    // cannot be converted here.
    explicit CodePageDecoder(int codePage = 1252);

    // Throws ReadFailure for bytes that the code page does not define.
    std::string toUtf8(std::string_view bytes) const;

  private:
    int codePage_;
    std::shared_ptr<_GIConv> converter_;  // for code pages other than Windows-1252 and Latin-1
};

}  // namespace planilha
