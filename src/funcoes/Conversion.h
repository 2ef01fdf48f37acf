#pragma once

#include <stdexcept>
#include <string>

namespace funcoes {

// A text that cannot be turned into a number. The message is the conversion's own,
// e.g. "'1,234,5' is not a valid floating point value".
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace funcoes
