/*
 * Checks how the links between the parts of an xlsx package are resolved and classified. One test
 * turns a source part and a target into a part name, the other matches relationship types by their
 * ending.
 */
#include <gtest/gtest.h>

#include <string>

#include "planilha/Relationships.h"

namespace {

struct TargetCase {
    // The part that holds the relationship; empty stands for the package root.
    std::string source;
    std::string target;
    std::string part;
};

TEST(ResolveTarget, TurnsRelationshipTargetsIntoPartNames) {
    // A relative target starts from the source's folder: "../drawings/drawing1.xml" from
    // xl/worksheets gives xl/drawings/drawing1.xml. A leading slash starts from the root and is
    // dropped, %20 becomes a space and a backslash counts as a separator.
    const TargetCase cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"xl/workbook.xml", "./sharedStrings.xml", "xl/sharedStrings.xml"},
        {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"", "/xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "worksheets/folha%201.xml", "xl/worksheets/folha 1.xml"},
        {"xl/workbook.xml", "worksheets\\sheet3.xml", "xl/worksheets/sheet3.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        EXPECT_EQ(planilha::resolveTarget(c.source, c.target), c.part);
    }
}

TEST(HasType, MatchesTransitionalAndStrictNamespaces) {
    const planilha::Relationship transitional{
        "rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet", ""};
    const planilha::Relationship strict{
        "rId1", "http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", ""};
    // Ends in "sheet" too, but not in "/worksheet", so a chart sheet is not taken for a worksheet.
    const planilha::Relationship chart{
        "rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet", ""};
    EXPECT_TRUE(planilha::hasType(transitional, "/worksheet"));
    EXPECT_TRUE(planilha::hasType(strict, "/worksheet"));
    EXPECT_FALSE(planilha::hasType(chart, "/worksheet"));
}

}  // namespace
