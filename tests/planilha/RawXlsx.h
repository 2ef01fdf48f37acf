/*
 * Builds the XML parts of a minimal .xlsx as strings and zips them. The small functions wrap a
 * body in the root element and namespaces of its part; package joins them into a map from part
 * name to content, which a test may change before write saves it. Bodies go in as given, without
 * escaping or checking, so a caller can produce malformed or unusual XML and has to escape
 * ordinary text itself.
 */
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/ZipWriter.h"

// Hand-written .xlsx packages for what a workbook library does not write: inline strings, escapes,
// prefixes, cells without addresses, error constants, odd sheet orders.
namespace rawxlsx {

inline const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const std::string kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline const std::string kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// The type is only the last word, such as "worksheet"; the namespace is put before it. The target
// is relative to the folder of the part that owns the relationships.
inline std::string relationship(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationships + "/" + type + "\" Target=\"" + target +
           "\"/>";
}

inline std::string relationships(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"" +
           kPackageRelationships + "\">" + body + "</Relationships>";
}

// beforeData lands ahead of sheetData, the place for elements such as dimension.
inline std::string worksheet(const std::string& sheetData, const std::string& beforeData = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + kMain +
           "\" xmlns:r=\"" + kRelationships + "\">" + beforeData + "<sheetData>" + sheetData +
           "</sheetData></worksheet>";
}

inline std::string workbook(const std::string& sheets, const std::string& workbookPr = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"" + kMain +
           "\" xmlns:r=\"" + kRelationships + "\">" + workbookPr + "<sheets>" + sheets +
           "</sheets></workbook>";
}

// Cells refer to the si items by position, counted from 0, so their order matters.
inline std::string sharedStrings(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" + kMain + "\">" +
           items + "</sst>";
}

// numFmts and cellXfs bodies; cellStyleXfs holds an xf that must not count as a cell style.
inline std::string styles(const std::string& numFmts, const std::string& cellXfs) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"" + kMain +
           "\"><numFmts>" + numFmts +
           "</numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>" + "<cellXfs>" +
           cellXfs + "</cellXfs></styleSheet>";
}

// The parts of a package with one sheet at xl/worksheets/sheet1.xml, shared strings and styles
// when given. A test replaces or adds parts before writing it.
using Parts = std::map<std::string, std::string>;

// An empty string leaves the part out together with its relationship, so a reader sees a package
// that never mentions it.
inline Parts package(const std::string& sheetXml, const std::string& sharedStringsXml = "",
                     const std::string& stylesXml = "", const std::string& workbookPr = "") {
    Parts parts;
    parts["[Content_Types].xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"></Types>";
    parts["_rels/.rels"] = relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"));
    // The r:id here has to match the rId1 of the worksheet relationship below; that link is how
    // the sheet is found.
    parts["xl/workbook.xml"] = workbook("<sheet name=\"Plan1\" sheetId=\"1\" r:id=\"rId1\"/>", workbookPr);
    std::string workbookRelationships = relationship("rId1", "worksheet", "worksheets/sheet1.xml");
    if (!sharedStringsXml.empty()) {
        workbookRelationships += relationship("rId2", "sharedStrings", "sharedStrings.xml");
        parts["xl/sharedStrings.xml"] = sharedStringsXml;
    }
    if (!stylesXml.empty()) {
        workbookRelationships += relationship("rId3", "styles", "styles.xml");
        parts["xl/styles.xml"] = stylesXml;
    }
    // Written after both conditions, when the list of relationships is complete.
    parts["xl/_rels/workbook.xml.rels"] = relationships(workbookRelationships);
    parts["xl/worksheets/sheet1.xml"] = sheetXml;
    return parts;
}

inline void write(const std::filesystem::path& path, const Parts& parts) {
    testsupport::ZipWriter zip;
    // The map hands out the parts sorted by name, whatever order a test added them in, and holds
    // each name once.
    for (const auto& [name, content] : parts) zip.add(name, content);
    zip.save(path);
}

}  // namespace rawxlsx
