#pragma once

#include <gsf/gsf.h>

#include "planilha/Planilha.h"
#include "planilha/SheetLoader.h"

namespace planilha {

// Reads the first worksheet of an .xlsx workbook from its ZIP package. Throws ReadFailure.
void readXlsx(GsfInput* file, const Limits& limits, SheetLoader& loader);

}  // namespace planilha
