#pragma once

#include <gsf/gsf.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

typedef struct _xmlTextReader* xmlTextReaderPtr;

namespace planilha {

// The decompressed bytes read from a package so far, against the limit.
struct ByteBudget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
    bool exceeded = false;
};

// One XML part of a package streamed through libxml2's reader. Elements are matched by their
// local name, so that a namespace prefix ("x:c") makes no difference. Every byte read counts
// against the budget. Malformed XML, a failed read or an exceeded budget throw ReadFailure.
class XmlPart {
  public:
    XmlPart(GsfInput* input, std::string name, ByteBudget& budget);
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // Moves to the next node; false after the last one.
    bool next();

    bool isElement() const;  // the start of any element
    bool isStart(std::string_view localName) const;
    bool isEnd(std::string_view localName) const;
    // An element written <name/>, for which no end node follows.
    bool isEmptyElement() const;
    // Character data: text, CDATA or white space.
    bool isText() const;
    std::string_view localName() const;
    std::string_view value() const;

    // An attribute without namespace ("r", "t"), or one of any namespace by its local name
    // ("id" of "r:id").
    std::optional<std::string> attribute(const char* name) const;
    std::optional<std::string> namespacedAttribute(std::string_view localName) const;

    const std::string& name() const { return name_; }

  private:
    static int readCallback(void* context, char* buffer, int length);

    GsfInput* input_;
    std::string name_;
    ByteBudget& budget_;
    bool readFailed_ = false;
    std::string firstError_;
    xmlTextReaderPtr reader_ = nullptr;
};

}  // namespace planilha
