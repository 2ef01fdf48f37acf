/*
 * Turns the target written in a relationship into a plain part name. The target is decoded first,
 * then joined to the source part's folder unless it starts with a slash, and last its segments are
 * walked to remove the "." and ".." steps.
 */
#include "planilha/Relationships.h"

#include <algorithm>

namespace planilha {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Percent escapes decoded; a backslash, which some writers use, read as a slash.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it stays as it is; "%20" becomes 2 * 16 + 0
        // = 32, a space.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '\\' ? '/' : text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> splitPartName(std::string_view partName) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // With <= a trailing slash still yields its empty last segment, and an empty name yields one
    // empty segment.
    while (start <= partName.size()) {
        const std::size_t end = std::min(partName.find('/', start), partName.size());
        segments.emplace_back(partName.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

bool hasType(const Relationship& relationship, std::string_view typeSuffix) {
    return std::string_view(relationship.type).ends_with(typeSuffix);
}

std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string path = percentDecoded(target);
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        // The folder keeps its slash: "xl/worksheets/sheet1.xml" with "../media/a.png" gives
        // "xl/worksheets/../media/a.png", resolved below to "xl/media/a.png".
        if (slash != std::string_view::npos) path = std::string(sourcePart.substr(0, slash + 1)) + path;
    }
    std::vector<std::string> resolved;
    for (std::string& segment : splitPartName(path)) {
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // At the package root a ".." is dropped, so the result cannot climb above it.
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        resolved.push_back(std::move(segment));
    }
    std::string name;
    for (const std::string& segment : resolved) name += (name.empty() ? "" : "/") + segment;
    return name;
}

}  // namespace planilha
