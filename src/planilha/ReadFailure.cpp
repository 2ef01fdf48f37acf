#include "planilha/ReadFailure.h"

namespace planilha {

ReadFailure fileNotFound() { return ReadFailure("arquivo não encontrado"); }

ReadFailure fileUnreadable() { return ReadFailure("não foi possível ler o arquivo"); }

ReadFailure notAWorkbook() { return ReadFailure("o arquivo não é uma planilha .xls ou .xlsx"); }

ReadFailure passwordProtected() { return ReadFailure("protegida por senha"); }

ReadFailure corrupt(std::string_view detail) {
    return ReadFailure("arquivo corrompido ou incompleto (" + std::string(detail) + ")");
}

ReadFailure noWorksheet() { return ReadFailure("a pasta de trabalho não tem nenhuma planilha de dados"); }

ReadFailure unsupportedCodePage(int codePage) {
    return ReadFailure("página de código " + std::to_string(codePage) + " não suportada");
}

ReadFailure tooManyBytes(std::uint64_t limit) {
    return ReadFailure("excede o limite de " + std::to_string(limit) + " bytes de dados descompactados");
}

ReadFailure tooManyCells(std::uint64_t limit) {
    return ReadFailure("excede o limite de " + std::to_string(limit) + " células");
}

}  // namespace planilha
