#pragma once

#include <gsf/gsf.h>

#include "planilha/Planilha.h"
#include "planilha/SheetLoader.h"

namespace planilha {

// Reads the first worksheet of an .xls workbook (BIFF8, or BIFF5) from its OLE2 compound file.
// Throws ReadFailure.
void readXls(GsfInput* file, const Limits& limits, SheetLoader& loader);

}  // namespace planilha
