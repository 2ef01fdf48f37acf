#include <gtest/gtest.h>

#include <string>

#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"

namespace {

using namespace funcoes;

struct ValidationCase {
    std::string text;
    bool valid;
};

struct ErrorCase {
    std::string text;
    std::string message;
};

template <typename Validator>
void expectConversionError(Validator validate, const ErrorCase& c) {
    try {
        validate(c.text);
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), c.message.c_str());
    }
}

TEST(ValidaCPF, ChecksBothCheckDigits) {
    const ValidationCase cases[] = {
        {"52998224725", true},
        {"52601815906", true},   // the first check digit computes as 10 and is expected as 0
        {"08301661305", true},   // the first check digit computes as 11 and is expected as 0
        {"76842684650", true},   // the second check digit computes as 10 and is expected as 0
        {"99603082430", true},   // the second check digit computes as 11 and is expected as 0
        {"52601815916", false},  // 10 written as its last digit
        {"52998224724", false},
        {"52998224735", false},
        {"11111111111", false},  // check digits right, but one repeated digit
        {"00000000000", false},
        {"", false},
        {"   ", false},
        {"529982247", false},    // check digits missing
        {"5299822472", false},   // second check digit missing
        {"52998224725X", true},  // further characters only take part in the repeated-digit test
        {"52998224725 ", true},
        {"111111111111", false},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ValidaCPF(c.text), c.valid);
    }
}

TEST(ValidaCPF, NonDigitAmongTheFirstNineIsAConversionError) {
    const ErrorCase cases[] = {
        {"529.982.247-25", "''.'' is not a valid integer value"},
        {" 52998224725", "'' '' is not a valid integer value"},  // the text is not trimmed before reading
        {"52998224X25", "''X'' is not a valid integer value"},
        {"1a", "''a'' is not a valid integer value"},  // the non-digit comes before the missing one
        {"12", "'''' is not a valid integer value"},   // a missing position
        {"12345678", "'''' is not a valid integer value"},
        {"Á2998224725", "''Á'' is not a valid integer value"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        expectConversionError(ValidaCPF, c);
    }
}

TEST(ValidaCPF, NonDigitCheckDigitIsNoError) { EXPECT_FALSE(ValidaCPF("529982247X5")); }

TEST(ValidaCNPJ, ChecksBothCheckDigits) {
    const ValidationCase cases[] = {
        {"11222333000181", true},
        {"47358951311104", true},  // the first check digit computes as 10 and is expected as 0
        {"14985203009307", true},  // the first check digit computes as 11 and is expected as 0
        {"68906028298940", true},  // the second check digit computes as 10 and is expected as 0
        {"50793510265860", true},  // the second check digit computes as 11 and is expected as 0
        {"11222333000182", false},
        {"11222333000191", false},
        {"00000000000000", false},  // check digits right, but one repeated digit
        {"11111111111111", false},
        {"", false},
        {" \t ", false},
        {"112223330001", false},   // check digits missing
        {"1122233300018", false},  // second check digit missing
        {"11222333000181ABC", true},
        {"000000000000000", false},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ValidaCNPJ(c.text), c.valid);
    }
}

TEST(ValidaCNPJ, NonDigitAmongTheFirstTwelveIsAConversionError) {
    const ErrorCase cases[] = {
        {"11.222.333/0001-81", "''.'' is not a valid integer value"},
        {"11222333/0001", "''/'' is not a valid integer value"},
        {"11222333000", "'''' is not a valid integer value"},
        {"-11222333000181", "''-'' is not a valid integer value"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        expectConversionError(ValidaCNPJ, c);
    }
}

}  // namespace
