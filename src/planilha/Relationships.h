#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace planilha {

// A relationship of a package part, its target resolved to a part name ("xl/worksheets/sheet2.xml").
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
};

// The relationship types end the same in the transitional and the strict namespaces.
bool hasType(const Relationship& relationship, std::string_view typeSuffix);

// The segments of a part name between its slashes.
std::vector<std::string> splitPartName(std::string_view partName);

// A part name for a relationship target: absolute ("/xl/worksheets/sheet1.xml") from the package
// root, relative ("worksheets/sheet1.xml", "../media/a.png") from the source part's folder;
// percent escapes decoded.
std::string resolveTarget(std::string_view sourcePart, std::string_view target);

}  // namespace planilha
