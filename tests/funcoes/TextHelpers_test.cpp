#include <gtest/gtest.h>

#include <string>

#include "funcoes/UnitFuncoes.h"

namespace {

using namespace funcoes;

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(InverteDiaMes, RearrangesByPosition) {
    const TextCase cases[] = {
        {"25/12/2013", "12/25/2013"},
        {"12/25/2013", "25/12/2013"},
        {"", ""},
        {"5/12/2013", "2/25/1013"},          // one-digit day: positions, not meaning
        {"25/12", "1225/"},                  // the year piece is past the end
        {"25", "25"},                        // only the first piece exists
        {"25/12/2013 10:00", "12/25/2013"},  // characters after the tenth are dropped
        {"ÁÉÍÓÚÇ", "ÓÚÇÁÉÍ"},                // characters, not bytes
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(InverteDiaMes(c.input), c.expected);
    }
}

TEST(VirgulaPorPonto, TurnsEveryCommaIntoFullStop) {
    const TextCase cases[] = {
        {"1,5", "1.5"}, {"1,234,5", "1.234.5"}, {"95.5", "95.5"}, {"", ""}, {"Á,É", "Á.É"}};
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(VirgulaPorPonto(c.input), c.expected);
    }
}

TEST(PontoPorVirgula, TurnsEveryFullStopIntoComma) {
    const TextCase cases[] = {
        {"1.5", "1,5"}, {"1.234,5", "1,234,5"}, {"95,5", "95,5"}, {"", ""}, {"Á.É", "Á,É"}};
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(PontoPorVirgula(c.input), c.expected);
    }
}

TEST(ZerosAEsquerda, TrimsCutsAndPads) {
    struct Case {
        int count;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {9, " 123 ", "000000123"}, {9, "", "000000000"},
        {9, "   ", "000000000"},   {6, "1234567", "123456"},  // a longer text loses its right-hand characters
        {3, "123", "123"},         {0, "123", ""},
        {-1, "123", ""},           {6, "ÁREA", "00ÁREA"},
        {3, "ÁREA", "ÁRE"},        {4, "\t12\r\n", "0012"},  // control characters are trimmed too
        {9, "1 2", "0000001 2"},                             // inner blanks stay
        {5, "AB-1", "0AB-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " '" + c.input + "'");
        EXPECT_EQ(ZerosAEsquerda(c.count, c.input), c.expected);
    }
}

TEST(TrocaPorEspaco, BlanksEveryOccurrenceOfOneCharacter) {
    struct Case {
        std::string input;
        std::string character;
        std::string expected;
    };
    const Case cases[] = {
        {"a`b", "`", "a b"},  {"a`b`", "`", "a b "},
        {"a`b", "", "a`b"},                           // an empty character matches nothing
        {"a`b", "`b", "a`b"},                         // nor does a longer text
        {"abc", "x", "abc"},  {"AÇÃO", "Ç", "A ÃO"},  // a multi-byte character is still one character
        {"", "`", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " / " + c.character);
        EXPECT_EQ(TrocaPorEspaco(c.input, c.character), c.expected);
    }
}

TEST(SoNumeros, KeepsNumberCharactersUnderCommaSettings) {
    const TextCase cases[] = {
        {"529.982.247-25", "52998224725"},
        {"11.222.333/0001-81", "11222333000181"},
        {"9.99", "999"},
        {"-1,5", "-1,5"},
        {"1,2,3", "12,3"},  // only the rightmost separator survives
        {"12-3", "123"},
        {"5-", "5"},
        {"abc", ""},
        {"", ""},
        {"+12", "+12"},
        {"--1", "-1"},  // a sign only as the first character
        {" -1", "1"},   // a sign after a blank is not the first character
        {"R$ 1.234,56", "1234,56"},
        {"1€2", "12"},  // characters above 255 are dropped
        {"１٢3", "3"},  // digits of other scripts are not digits here
        {"\xFF"
         "7",
         "7"},  // as is a byte that is no character
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(SoNumeros(c.input), c.expected);
    }
}

TEST(SoNumeros, FollowsTheDecimalSeparatorOfTheSettings) {
    RegionalSettings fullStop;
    fullStop.decimalSeparator = '.';
    const TextCase cases[] = {
        {"1.2.3", "12.3"},
        {"529.982.247-25", "529982.24725"},  // the last full stop stays among the digits
        {"1,5", "15"},
        {"-1.5", "-1.5"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(SoNumeros(c.input, fullStop), c.expected);
    }
}

TEST(TiraApostrofo, RemovesOnlyApostrophes) {
    const TextCase cases[] = {
        {"OLHO D'AGUA", "OLHO DAGUA"},
        {"SEM APOSTROFO", "SEM APOSTROFO"},
        {"''", ""},
        {"D'ÁGUA'", "DÁGUA"},
        {"\"ASPAS\" ‘curvas’ `grave`", "\"ASPAS\" ‘curvas’ `grave`"},
        {"", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(TiraApostrofo(c.input), c.expected);
    }
}

TEST(Trim, RemovesCodesUpTo32FromBothEnds) {
    const TextCase cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\na\n", "a"},
        {"", ""},
        {"   ", ""},
        {"\x01x\x1f", "x"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // a no-break space has code 160 and stays
        {"Ç ", "Ç"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Trim(c.input), c.expected);
    }
}

}  // namespace
