#pragma once

#include <gsf/gsf.h>

#include <string>
#include <string_view>
#include <vector>

#include "planilha/GsfHandles.h"
#include "planilha/Relationships.h"
#include "planilha/XmlPart.h"

namespace planilha {

// The parts of an .xlsx package (a ZIP file).
class XlsxPackage {
  public:
    XlsxPackage(GsfInfile* zip, ByteBudget& budget) : zip_(zip), budget_(budget) {}

    // Null when the package has no such part. Part names compare without regard to case.
    GsfPtr<GsfInput> open(std::string_view partName) const;

    // The internal relationships of a part ("" for the package itself); none without a .rels part.
    std::vector<Relationship> relationships(std::string_view partName) const;

  private:
    GsfInfile* zip_;
    ByteBudget& budget_;
};

}  // namespace planilha
