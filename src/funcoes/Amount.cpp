#include "funcoes/Amount.h"

#include <optional>

#include "funcoes/DecimalText.h"

namespace funcoes {
namespace {

constexpr std::uint64_t kMaxUnsigned = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMaxSigned = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinSigned = std::numeric_limits<std::int64_t>::min();
constexpr int kDecimals = 4;

// The value of a digit text, or nothing when it does not fit 64 bits.
std::optional<std::uint64_t> toUnsigned(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char digit : digits) {
        const auto next = static_cast<std::uint64_t>(digit - '0');
        if (value > (kMaxUnsigned - next) / 10) return std::nullopt;
        value = value * 10 + next;
    }
    return value;
}

// True when the digits dropped by rounding make the kept value go up: more than half, or exactly
// half with an odd kept value (halves to even).
bool roundsUp(std::string_view dropped, std::uint64_t kept) {
    if (dropped.empty() || dropped.front() < '5') return false;
    if (dropped.front() > '5') return true;
    const bool moreThanHalf = dropped.find_first_not_of('0', 1) != std::string_view::npos;
    return moreThanHalf || kept % 2 == 1;
}

// The magnitude of the number in ten-thousandths, rounded; nothing when it does not fit 64 bits.
std::optional<std::uint64_t> tenThousandthsOf(const DecimalText& number) {
    if (number.digits.empty()) return 0;
    const std::int64_t shift = kDecimals - number.fractionDigits + number.exponent;
    if (shift >= 0) {
        // Leading zeros are gone, so a text of more than 20 digits cannot fit.
        if (static_cast<std::int64_t>(number.digits.size()) + shift > 20) return std::nullopt;
        return toUnsigned(number.digits + std::string(static_cast<std::size_t>(shift), '0'));
    }

    const std::string_view digits = number.digits;
    const auto droppedCount = static_cast<std::uint64_t>(-shift);
    // Every digit beyond the place after the fourth decimal: less than half of the last unit.
    if (droppedCount > digits.size()) return 0;
    const std::size_t keptCount = digits.size() - static_cast<std::size_t>(droppedCount);
    const auto kept = toUnsigned(digits.substr(0, keptCount));
    if (!kept) return std::nullopt;
    if (!roundsUp(digits.substr(keptCount), *kept)) return kept;
    if (*kept == kMaxUnsigned) return std::nullopt;
    return *kept + 1;
}

ConversionError overflowError() { return ConversionError("Arithmetic overflow"); }

}  // namespace

Amount Amount::parse(std::string_view text, char decimalSeparator) {
    const auto number = scanDecimalText(text, decimalSeparator);
    if (!number) throw invalidFloatingPointError(text);
    const auto magnitude = tenThousandthsOf(*number);
    // A negative amount reaches one unit further than a positive one.
    const std::uint64_t limit = static_cast<std::uint64_t>(kMaxSigned) + (number->negative ? 1 : 0);
    if (!magnitude || *magnitude > limit) throw invalidFloatingPointError(text);
    // Negation modulo 2^64 also gives the most negative value right.
    return Amount(static_cast<std::int64_t>(number->negative ? 0 - *magnitude : *magnitude));
}

std::string Amount::toString(char decimalSeparator) const {
    const bool negative = value_ < 0;
    const auto unsignedValue = static_cast<std::uint64_t>(value_);
    const std::uint64_t magnitude = negative ? 0 - unsignedValue : unsignedValue;
    const auto scale = static_cast<std::uint64_t>(kScale);

    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / scale);
    if (const std::uint64_t fraction = magnitude % scale; fraction != 0) {
        std::string decimals = std::to_string(fraction);
        decimals.insert(0, kDecimals - decimals.size(), '0');
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += decimalSeparator + decimals;
    }
    return text;
}

Amount Amount::operator+(Amount other) const {
    if ((other.value_ > 0 && value_ > kMaxSigned - other.value_) ||
        (other.value_ < 0 && value_ < kMinSigned - other.value_)) {
        throw overflowError();
    }
    return Amount(value_ + other.value_);
}

Amount Amount::operator-(Amount other) const {
    if ((other.value_ < 0 && value_ > kMaxSigned + other.value_) ||
        (other.value_ > 0 && value_ < kMinSigned + other.value_)) {
        throw overflowError();
    }
    return Amount(value_ - other.value_);
}

}  // namespace funcoes
