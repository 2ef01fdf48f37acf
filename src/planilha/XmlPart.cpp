/*
 * Turns an XML part read from a GsfInput into a sequence of nodes that the caller pulls one at a
 * time. next() steps through the current batch and, once it is used up, calls parseMore() until
 * libxml2 has produced a node or the part ends. While xmlParseChunk runs, the static callbacks
 * fill nodes_, attributes_ and text_; the accessors then read the node at position_. An accessor
 * may be called only after next() has returned true, since current() indexes nodes_ without a
 * check.
 */
#include "planilha/XmlPart.h"

#include <libxml/parser.h>

#include <algorithm>

#include "planilha/ReadFailure.h"

namespace planilha {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// Makes no copy, so the view lives only as long as the parser's string. Null becomes an empty view
// because building a string_view from a null pointer is undefined.
std::string_view view(const xmlChar* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

}  // namespace

XmlPart::XmlPart(GsfInput* input, std::string name, ByteBudget& budget)
    : input_(input), name_(std::move(name)), budget_(budget) {
    xmlInitParser();
    xmlSAXHandler handler{};
    // Without this magic number libxml2 uses neither the namespace-aware callbacks nor the
    // structured error handler.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &XmlPart::onStart;
    handler.endElementNs = &XmlPart::onEnd;
    handler.characters = &XmlPart::onText;
    handler.ignorableWhitespace = &XmlPart::onText;
    handler.cdataBlock = &XmlPart::onText;
    handler.serror = &XmlPart::onError;
    // libxml2 copies the handler, so the local one may go out of scope; `this` comes back as the
    // context of the callbacks.
    parser_ = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, name_.c_str());
    if (parser_ == nullptr) throw corrupt("não foi possível ler a parte " + name_);
    // No network access and no entity substitution: a package part needs neither.
    xmlCtxtUseOptions(parser_, XML_PARSE_NONET);
}

// Frees the strings behind every localName view too. The input is not unreferenced here, and it
// must outlive this object, as must the budget.
XmlPart::~XmlPart() { xmlFreeParserCtxt(parser_); }

// Feeds the parser up to 64 KiB. A part of 150000 bytes goes in as 65536, 65536 and 18928 bytes,
// then as an empty chunk that ends the document; only the call after that returns false.
bool XmlPart::parseMore() {
    if (finished_) return false;
    const gsf_off_t remaining = gsf_input_remaining(input_);
    const auto count = static_cast<std::size_t>(std::clamp<gsf_off_t>(remaining, 0, kChunkBytes));
    // Checked before reading, so an oversized chunk is never decompressed. Reaching the limit
    // exactly is allowed: with 90 of 100 used, 10 more bytes pass and 11 throw.
    if (budget_.used + count > budget_.limit) {
        throw tooManyBytes(budget_.limit);
    }
    const guint8* bytes = count == 0 ? nullptr : gsf_input_read(input_, count, nullptr);
    if (count > 0 && bytes == nullptr) throw corrupt("não foi possível descompactar a parte " + name_);
    budget_.used += count;
    finished_ = count == 0;
    // The closing 1 makes libxml2 report a document cut short, such as one with an element left
    // open.
    const int failure = xmlParseChunk(parser_, reinterpret_cast<const char*>(bytes), static_cast<int>(count),
                                      finished_ ? 1 : 0);
    if (failure != 0 || parser_->wellFormed == 0)
        throw corrupt("XML inválido na parte " + name_ +
                      (firstError_.empty() ? "" : " (" + firstError_ + ")"));
    return true;
}

bool XmlPart::next() {
    if (started_) ++position_;
    started_ = true;
    if (position_ < nodes_.size()) return true;
    // Every node parsed has been walked past: their storage is reused for the next chunk.
    nodes_.clear();
    // Attributes and texts go together with the nodes, whose indexes and offsets point into them.
    // Views from value() die here, so a caller must copy what it keeps.
    attributes_.clear();
    text_.clear();
    position_ = 0;
    // A chunk may complete no node, for instance when it ends inside a long tag, so one call can
    // read several.
    while (nodes_.empty()) {
        if (!parseMore()) return false;
    }
    return true;
}

bool XmlPart::isElement() const { return current().kind == Kind::Start; }

bool XmlPart::isStart(std::string_view localName) const {
    return current().kind == Kind::Start && current().localName == localName;
}

bool XmlPart::isEnd(std::string_view localName) const {
    return current().kind == Kind::End && current().localName == localName;
}

bool XmlPart::isEmptyElement() const { return current().kind == Kind::Start && current().empty; }

bool XmlPart::isText() const { return current().kind == Kind::Text; }

std::string_view XmlPart::localName() const {
    return current().kind == Kind::Text ? std::string_view() : current().localName;
}

// Text cut by a chunk boundary can arrive as two Text nodes in a row, so callers should append the
// values.
std::string_view XmlPart::value() const {
    return current().kind == Kind::Text ? textOf(current().textOffset, current().textLength)
                                        : std::string_view();
}

// Given id="1" r:id="rId1", the name "id" finds "1" with namespaced false and "rId1" with it true.
// An attribute present but empty gives an empty string, not nullopt. The result is a copy that
// outlives the batch.
std::optional<std::string> XmlPart::findAttribute(std::string_view localName, bool namespaced) const {
    const Node& node = current();
    for (std::uint32_t i = 0; i < node.attributeCount; ++i) {
        const Attribute& attribute = attributes_[node.firstAttribute + i];
        if (attribute.namespaced == namespaced && attribute.localName == localName)
            return std::string(textOf(attribute.valueOffset, attribute.valueLength));
    }
    return std::nullopt;
}

void XmlPart::onStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                      const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    auto* self = static_cast<XmlPart*>(context);
    Node node{.kind = Kind::Start,
              .localName = view(localName),
              .firstAttribute = static_cast<std::uint32_t>(self->attributes_.size()),
              .attributeCount = static_cast<std::uint32_t>(attributeCount)};
    // Each attribute comes as five pointers: local name, prefix, namespace, value and its end.
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        const auto* value = reinterpret_cast<const char*>(attribute[3]);
        // The value is not null-terminated; only the end pointer bounds it.
        const auto length = static_cast<std::size_t>(attribute[4] - attribute[3]);
        // Offsets are stored instead of views because text_ may reallocate as it grows.
        self->attributes_.push_back({.localName = view(attribute[0]),
                                     .namespaced = attribute[2] != nullptr && *attribute[2] != 0,
                                     .valueOffset = self->text_.size(),
                                     .valueLength = length});
        self->text_.append(value, length);
    }
    self->nodes_.push_back(node);
}

// Parsing happens only once every node before has been walked past, so the last node parsed has
// not been seen yet and may still change: a start gets its end folded in, a text its next piece.
void XmlPart::onEnd(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*) {
    auto* self = static_cast<XmlPart*>(context);
    // Nothing parsed since this element's start: it is empty, and no end node is given.
    if (!self->nodes_.empty() && self->nodes_.back().kind == Kind::Start && !self->nodes_.back().empty) {
        self->nodes_.back().empty = true;
        return;
    }
    // In <a><b/></a> the end of b only marks b as empty; the end of a then finds b already marked
    // and gets its own node here.
    self->nodes_.push_back({.kind = Kind::End, .localName = view(localName)});
}

void XmlPart::onText(void* context, const xmlChar* text, int length) {
    auto* self = static_cast<XmlPart*>(context);
    const auto bytes = static_cast<std::size_t>(length);
    if (self->nodes_.empty() || self->nodes_.back().kind != Kind::Text)
        self->nodes_.push_back({.kind = Kind::Text, .localName = {}, .textOffset = self->text_.size()});
    // The pieces are contiguous in text_: attribute values are appended there too, but their Start
    // node makes the next text open a new node.
    self->nodes_.back().textLength += bytes;  // text given in pieces is one node
    self->text_.append(reinterpret_cast<const char*>(text), bytes);
}

void XmlPart::onError(void* context, xmlError* error) {
    auto* self = static_cast<XmlPart*>(context);
    // Later errors are often consequences of the first, so only the first is kept for the message
    // parseMore() throws.
    if (!self->firstError_.empty() || error == nullptr || error->message == nullptr) return;
    if (error->level < XML_ERR_ERROR) return;  // a warning does not stop the reading
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    self->firstError_ = "linha " + std::to_string(error->line) + ": " + message;
}

}  // namespace planilha
