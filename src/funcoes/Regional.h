#pragma once

#include <string>

namespace funcoes {

// The regional settings that number and date texts follow. The routines run under Brazilian
// settings; tests pass other separators where a helper depends on them.
struct RegionalSettings {
    char decimalSeparator = ',';
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "dd/mm/yyyy";
    std::string longTimeFormat = "hh:mm:ss";
};

// Brazilian settings: comma as decimal separator, day first.
inline const RegionalSettings& brasil() {
    static const RegionalSettings settings;
    return settings;
}

}  // namespace funcoes
