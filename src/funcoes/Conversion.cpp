#include "funcoes/Conversion.h"

namespace funcoes {

ConversionError invalidIntegerError(std::string_view text) {
    return ConversionError("''" + std::string(text) + "'' is not a valid integer value");
}

ConversionError invalidFloatingPointError(std::string_view text) {
    return ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace funcoes
