// The port field's conversion to an integer.
#include "protocol/Text.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

using namespace std::string_literals;
using namespace protocol::literals;

namespace {

using testsupport::PrintTo;

// Starts with the doubled quote that closes the quoted text, so for "abc" the whole message begins
// "''abc'' is not a valid integer value".
const std::string kNotAnInteger("'' is not a valid integer value / неверное целое значение"_cp1251);

struct ConversionCase {
    const char* name;
    std::string text;
    std::optional<int> value; // none: the conversion fails
};

// Decimal numbers are held to the signed 32-bit range, but hex digits fill the 32 bits as they
// are: $FFFFFFFF is -1, and negating it gives 1. Nine hex digits fail even if the first is zero,
// so their number counts and not just the value. The literal with the NUL is split because \02
// would be read as one octal escape; joined, it is three bytes.
const ConversionCase kConversions[] = {
    {"plain", "1024", 1024},
    {"zero", "0", 0},
    {"leading zeros", "000080", 80},
    {"leading blanks", "   42", 42},
    {"plus sign", "+7", 7},
    {"minus sign", "-5", -5},
    {"minus zero", "-0", 0},
    {"largest", "2147483647", 2147483647},
    {"one above the largest", "2147483648", std::nullopt},
    {"smallest", "-2147483648", INT_MIN},
    {"one below the smallest", "-2147483649", std::nullopt},
    {"far too long", "99999999999999999999", std::nullopt},
    {"dollar hex", "$1F", 31},
    {"x hex", "x1f", 31},
    {"X hex", "X1F", 31},
    {"0x hex", "0x10", 16},
    {"0X hex", "0X10", 16},
    {"eight hex digits fill 32 bits", "$FFFFFFFF", -1},
    {"hex sign bit", "$80000000", INT_MIN},
    {"largest positive hex", "$7fffffff", 2147483647},
    {"nine hex digits", "$100000000", std::nullopt},
    {"nine hex digits with a leading zero", "$0FFFFFFFF", std::nullopt},
    {"negated hex", "-$1", -1},
    {"negated all-ones hex", "-$FFFFFFFF", 1},
    {"blanks then sign then hex", "  +0x1A", 26},
    {"empty", "", std::nullopt},
    {"blanks only", "   ", std::nullopt},
    {"trailing blank", "42 ", std::nullopt},
    {"blank after the sign", "- 5", std::nullopt},
    {"tab is not a blank", "\t42", std::nullopt},
    {"two signs", "+-5", std::nullopt},
    {"sign only", "-", std::nullopt},
    {"letters", "abc", std::nullopt},
    {"digits then letters", "12ab", std::nullopt},
    {"decimal point", "1.0", std::nullopt},
    {"hex prefix only", "$", std::nullopt},
    {"0x only", "0x", std::nullopt},
    {"not a hex digit", "$1G", std::nullopt},
    {"hex prefix twice", "$0x1", std::nullopt},
    {"doubled zero before x", "00x1", std::nullopt},
    {"NUL inside",
     "1\0"s
     "2",
     std::nullopt},
};

} // namespace

// Has the same name as the function under test, so the calls need protocol:: in front; a bare
// StrToInt inside the test would name this class.
class StrToInt : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(StrToInt, ConvertsByThePortFieldRules)
{
    const ConversionCase& c = GetParam();
    // Asks whether a value is present, not whether it is nonzero: the rows that expect 0 take this
    // branch too.
    if (c.value) {
        EXPECT_EQ(protocol::StrToInt(c.text), *c.value);
        return;
    }
    try {
        protocol::StrToInt(c.text);
        // Reached when nothing was thrown; an exception of another type leaves the body and gtest
        // reports it.
        ADD_FAILURE() << "converted";
    } catch (const protocol::EConvertError& e) {
        // what() ends at a NUL, so both sides are compared as C strings.
        EXPECT_STREQ(e.what(), ("''" + c.text + kNotAnInteger).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(PortField, StrToInt, ::testing::ValuesIn(kConversions), testsupport::rowName);
