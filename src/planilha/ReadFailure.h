#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace planilha {

// A failure found while reading a workbook file, below the point where its path is known.
// Planilha::open turns it into a WorkbookError that names the file.
class ReadFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

ReadFailure fileNotFound();
ReadFailure fileUnreadable();
ReadFailure isAFolder();
ReadFailure fileTooBig(std::uint64_t size, std::uint64_t limit);
ReadFailure notAWorkbook();
ReadFailure passwordProtected();
ReadFailure corrupt(std::string_view detail);
ReadFailure noWorksheet();
ReadFailure unsupportedCodePage(int codePage);
ReadFailure tooManyBytes(std::uint64_t limit);
ReadFailure tooManyCells(std::uint64_t limit);
ReadFailure tooMuchText(std::uint64_t limit);

}  // namespace planilha
