// The conversion of the COM port text and its error message.
#include <gtest/gtest.h>

#include <string>

#include "output/ConvertError.h"

namespace korvanta {
namespace {

struct Valid {
    std::string text;
    int value;
};

class StrToIntValid : public ::testing::TestWithParam<Valid> {};

TEST_P(StrToIntValid, ConvertsDecimal) { EXPECT_EQ(StrToInt(GetParam().text), GetParam().value); }

// The table reaches both ends of int. The lowest value is written as -2147483647 - 1 because the
// literal 2147483648 does not fit an int. Leading zeros and a plus sign are accepted, so 007 gives
// 7 and +4 gives 4.
INSTANTIATE_TEST_SUITE_P(Table, StrToIntValid,
                         ::testing::Values(Valid{"1", 1}, Valid{"3", 3}, Valid{"99", 99},
                                           Valid{"007", 7}, Valid{"+4", 4}, Valid{"-1", -1},
                                           Valid{"0", 0}, Valid{"2147483647", 2147483647},
                                           Valid{"-2147483648", -2147483647 - 1}));

class StrToIntInvalid : public ::testing::TestWithParam<std::string> {};

TEST_P(StrToIntInvalid, ThrowsWithTheTextInTheMessage) {
    try {
        StrToInt(GetParam());
        FAIL() << "no error for \"" << GetParam() << '"';
    } catch (const ConvertError& e) {
        // The message quotes the input unchanged, so " 3" must come back with its space.
        EXPECT_EQ(std::string(e.what()), "'" + GetParam() + "' ist kein gültiger Integer-Wert");
    }
}

// Blanks are not trimmed and hex prefixes are refused. 2147483648 and -2147483649 lie one step
// outside int, and the last entry is a full-width digit, not ASCII 1.
INSTANTIATE_TEST_SUITE_P(Table, StrToIntInvalid,
                         ::testing::Values("", "x", "1a", " 3", "3 ", "+", "-", "--1", "0x10",
                                           "$10", "2147483648", "-2147483649",
                                           "99999999999999999999", "１"));

TEST(ConvertErrorMessage, EmptyTextAsTheUserSeesIt) {
    EXPECT_THROW(
        {
            try {
                StrToInt("");
            } catch (const ConvertError& e) {
                EXPECT_STREQ(e.what(), "'' ist kein gültiger Integer-Wert");
                // Without this rethrow the outer EXPECT_THROW would see no exception and fail.
                throw;
            }
        },
        ConvertError);
}

TEST(ConvertErrorMessage, IsAStandardRuntimeError) {
    EXPECT_THROW(StrToInt("a"), std::runtime_error);
}

}  // namespace
}  // namespace korvanta
