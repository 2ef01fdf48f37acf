/*
 * Finds parts inside the ZIP container and reads the relationships that link them. open walks the
 * folder tree one name at a time; relationships derives the name of the .rels part, opens it the
 * same way and resolves each target against the part that owns it.
 */
#include "planilha/XlsxPackage.h"

namespace planilha {

namespace {

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml", "_rels/.rels" for the package.
std::string relationshipsPartOf(std::string_view partName) {
    const std::size_t slash = partName.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : partName.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

}  // namespace

GsfPtr<GsfInput> XlsxPackage::open(std::string_view partName) const {
    GsfPtr<GsfInput> current;
    GsfInfile* folder = zip_;
    for (const std::string& segment : splitPartName(partName)) {
        if (folder == nullptr) return nullptr;
        // folder points into the object current holds, so the child is looked up before the
        // assignment lets go of its parent.
        current = childByName(folder, segment);
        if (!current) return nullptr;
        // A plain file leaves folder null, and a further segment then ends the search with null.
        folder = GSF_IS_INFILE(current.get()) ? GSF_INFILE(current.get()) : nullptr;
    }
    return current;
}

std::vector<Relationship> XlsxPackage::relationships(std::string_view partName) const {
    std::vector<Relationship> found;
    const std::string relsName = relationshipsPartOf(partName);
    GsfPtr<GsfInput> input = open(relsName);
    if (!input) return found;
    XmlPart xml(input.get(), relsName, budget_);
    while (xml.next()) {
        if (!xml.isStart("Relationship") || xml.attribute("TargetMode") == "External") continue;
        found.push_back({xml.attribute("Id").value_or(""), xml.attribute("Type").value_or(""),
                         resolveTarget(partName, xml.attribute("Target").value_or(""))});
    }
    return found;
}

}  // namespace planilha
