#pragma once

#include <gsf/gsf.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _xmlParserCtxt* xmlParserCtxtPtr;

namespace planilha {

// The decompressed bytes read from a package so far, against the limit.
struct ByteBudget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
};

// One XML part of a package, parsed by libxml2's SAX parser a chunk at a time and walked node by
// node. Elements are matched by their local name, so that a namespace prefix ("x:c") makes no
// difference. Every byte read counts against the budget. Malformed XML, a failed read or an
// exceeded budget throw ReadFailure.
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
    // An element with nothing inside (<name/> or <name></name>) whose end was parsed with its
    // start: no end node follows. Otherwise (the end came with the next chunk) its end node follows.
    bool isEmptyElement() const;
    // Character data: text, CDATA or white space.
    bool isText() const;
    std::string_view localName() const;
    std::string_view value() const;

    // An attribute without namespace ("r", "t"), or one of any namespace by its local name
    // ("id" of "r:id").
    std::optional<std::string> attribute(std::string_view name) const { return findAttribute(name, false); }
    std::optional<std::string> namespacedAttribute(std::string_view localName) const {
        return findAttribute(localName, true);
    }

    const std::string& name() const { return name_; }

  private:
    enum class Kind : std::uint8_t { Start, End, Text };
    struct Node {
        Kind kind;
        bool empty = false;
        std::string_view localName;  // the parser's own copy, alive as long as the parser
        std::uint32_t firstAttribute = 0;
        std::uint32_t attributeCount = 0;
        std::size_t textOffset = 0;  // Text: its characters in text_
        std::size_t textLength = 0;
    };
    struct Attribute {
        std::string_view localName;
        bool namespaced = false;
        std::size_t valueOffset = 0;  // in text_
        std::size_t valueLength = 0;
    };

    std::optional<std::string> findAttribute(std::string_view localName, bool namespaced) const;
    // Parses one more chunk of the part; false when the part is over.
    bool parseMore();
    std::string_view textOf(std::size_t offset, std::size_t length) const {
        return std::string_view(text_).substr(offset, length);
    }
    const Node& current() const { return nodes_[position_]; }

    static void onStart(void* context, const unsigned char* localName, const unsigned char* prefix,
                        const unsigned char* uri, int namespaceCount, const unsigned char** namespaces,
                        int attributeCount, int defaultedCount, const unsigned char** attributes);
    static void onEnd(void* context, const unsigned char* localName, const unsigned char* prefix,
                      const unsigned char* uri);
    static void onText(void* context, const unsigned char* text, int length);
    static void onError(void* context, struct _xmlError* error);

    GsfInput* input_;
    std::string name_;
    ByteBudget& budget_;
    xmlParserCtxtPtr parser_ = nullptr;
    bool finished_ = false;
    std::string firstError_;

    // The nodes of the chunks parsed and not yet walked past, with their attributes and texts.
    std::vector<Node> nodes_;
    std::vector<Attribute> attributes_;
    std::string text_;
    std::size_t position_ = 0;
    bool started_ = false;
};

}  // namespace planilha
