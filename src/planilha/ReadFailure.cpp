/*
 * Builds the exceptions that stop the reading of a workbook, each with its message in Portuguese.
 * The functions only return the exception, so the caller has to throw it, as
 * SheetLoader::checkTextLength does with tooMuchText.
 */
#include "planilha/ReadFailure.h"

namespace planilha {

namespace {
// "64 MiB" for whole mebibytes, else the count of bytes.
std::string bytesText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1 << 20;
    // Only exact multiples are shortened, so a limit is never shown rounded: 67108864 gives "64
    // MiB", while 1572864 stays "1572864 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}
}  // namespace

ReadFailure fileNotFound() { return ReadFailure("arquivo não encontrado"); }

ReadFailure fileUnreadable() { return ReadFailure("não foi possível ler o arquivo"); }

ReadFailure isAFolder() { return ReadFailure("é uma pasta, não um arquivo"); }

ReadFailure fileTooBig(std::uint64_t size, std::uint64_t limit) {
    return ReadFailure("o arquivo tem " + std::to_string(size) + " bytes, mais que o limite de " +
                       bytesText(limit) + " de uma planilha");
}

ReadFailure notAWorkbook() { return ReadFailure("o arquivo não é uma planilha .xls ou .xlsx"); }

ReadFailure passwordProtected() { return ReadFailure("protegida por senha"); }

ReadFailure corrupt(std::string_view detail) {
    // The detail is copied into the message, so the view has to live only for this call.
    return ReadFailure("arquivo corrompido ou incompleto (" + std::string(detail) + ")");
}

ReadFailure noWorksheet() { return ReadFailure("a pasta de trabalho não tem nenhuma planilha de dados"); }

ReadFailure unsupportedCodePage(int codePage) {
    return ReadFailure("página de código " + std::to_string(codePage) + " não suportada");
}

ReadFailure tooManyBytes(std::uint64_t limit) {
    return ReadFailure("excede o limite de " + bytesText(limit) + " de dados descompactados");
}

ReadFailure tooManyCells(std::uint64_t limit) {
    return ReadFailure("excede o limite de " + std::to_string(limit) + " células");
}

ReadFailure tooMuchText(std::uint64_t limit) {
    // The limit is on expanded text, so a small file can exceed it; the parenthesis tells the user
    // why.
    return ReadFailure("excede o limite de " + bytesText(limit) +
                       " de texto nas células (um texto repetido em muitas células conta em cada uma)");
}

}  // namespace planilha
