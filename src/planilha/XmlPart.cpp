#include "planilha/XmlPart.h"

#include <libxml/xmlreader.h>

#include <algorithm>

#include "planilha/ReadFailure.h"

namespace planilha {

namespace {

std::string_view view(const xmlChar* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

void keepFirstError(void* context, xmlErrorPtr error) {
    auto* firstError = static_cast<std::string*>(context);
    if (!firstError->empty() || error == nullptr || error->message == nullptr) return;
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    *firstError = "linha " + std::to_string(error->line) + ": " + message;
}

}  // namespace

XmlPart::XmlPart(GsfInput* input, std::string name, ByteBudget& budget)
    : input_(input), name_(std::move(name)), budget_(budget) {
    xmlInitParser();
    // No network access and no entity substitution: a package part needs neither.
    reader_ = xmlReaderForIO(&XmlPart::readCallback, nullptr, this, name_.c_str(), nullptr, XML_PARSE_NONET);
    if (reader_ == nullptr) throw corrupt("não foi possível ler a parte " + name_);
    xmlTextReaderSetStructuredErrorHandler(reader_, keepFirstError, &firstError_);
}

XmlPart::~XmlPart() { xmlFreeTextReader(reader_); }

int XmlPart::readCallback(void* context, char* buffer, int length) {
    auto* self = static_cast<XmlPart*>(context);
    const gsf_off_t remaining = gsf_input_remaining(self->input_);
    if (remaining <= 0 || length <= 0) return 0;
    const auto count = static_cast<std::size_t>(std::min<gsf_off_t>(remaining, length));
    if (self->budget_.used + count > self->budget_.limit) {
        self->budget_.exceeded = true;
        return -1;
    }
    if (gsf_input_read(self->input_, count, reinterpret_cast<guint8*>(buffer)) == nullptr) {
        self->readFailed_ = true;
        return -1;
    }
    self->budget_.used += count;
    return static_cast<int>(count);
}

bool XmlPart::next() {
    const int result = xmlTextReaderRead(reader_);
    if (result == 1) return true;
    if (result == 0) return false;
    if (budget_.exceeded) throw tooManyBytes(budget_.limit);
    if (readFailed_) throw corrupt("não foi possível descompactar a parte " + name_);
    throw corrupt("XML inválido na parte " + name_ + (firstError_.empty() ? "" : " (" + firstError_ + ")"));
}

bool XmlPart::isElement() const { return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT; }

bool XmlPart::isStart(std::string_view localName) const {
    return isElement() && this->localName() == localName;
}

bool XmlPart::isEnd(std::string_view localName) const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT && this->localName() == localName;
}

bool XmlPart::isEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }

bool XmlPart::isText() const {
    switch (xmlTextReaderNodeType(reader_)) {
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            return true;
        default:
            return false;
    }
}

std::string_view XmlPart::localName() const { return view(xmlTextReaderConstLocalName(reader_)); }

std::string_view XmlPart::value() const { return view(xmlTextReaderConstValue(reader_)); }

std::optional<std::string> XmlPart::attribute(const char* name) const {
    xmlChar* value = xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::optional<std::string> XmlPart::namespacedAttribute(std::string_view localName) const {
    std::optional<std::string> found;
    if (xmlTextReaderMoveToFirstAttribute(reader_) != 1) return found;
    do {
        if (view(xmlTextReaderConstLocalName(reader_)) == localName &&
            !view(xmlTextReaderConstNamespaceUri(reader_)).empty()) {
            found = std::string(view(xmlTextReaderConstValue(reader_)));
            break;
        }
    } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
    xmlTextReaderMoveToElement(reader_);
    return found;
}

}  // namespace planilha
