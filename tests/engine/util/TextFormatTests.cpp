/*
 * Pins number and text formatting to exact strings, held in tables of value, format, expected text
 * and reason. ExpectTexts runs the number tables through FormatValue, one table for each family of
 * formats: custom placeholders, D, F and the empty format. Later tests call FormatNumber directly
 * and then Format, which puts arguments into numbered holes. Malformed input has to throw
 * std::invalid_argument. The C++ type of a literal is part of a case, because float, double and
 * integer values follow different digit rules.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/util/TextFormat.h"

// The expected texts are what .NET (Core 3.0 and later, invariant culture) prints, worked out from its
// rules: a custom format first cuts a double to 15 significant digits (a float to 7), then rounds half
// away from zero on those digits; "F" rounds the exact binary value half away from zero; ToString()
// is the shortest round-trip text, switching to "E+XX" past 15 (double) / 7 (float) integer places or
// below 0.0001. The exact decimal expansions used below were checked separately.

namespace {

using engine::Format;
using engine::FormatArg;
using engine::FormatNumber;
using engine::FormatValue;

// Code in this namespace finds this name before the C library function nan(), which <cmath> may
// also declare globally.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct NumberCase {
    // Built from the literal in the table, so 1, 1.0 and 1.0f are three different cases.
    FormatArg value;
    // The views own nothing; the tables fill them with string literals, which live as long as the
    // program.
    std::string_view format;
    std::string_view expected;
    std::string_view why;
};

void ExpectTexts(const std::vector<NumberCase>& cases) {
    for (const NumberCase& c : cases) {
        // Adds the format and the reason to a failure message, as the reported line is the same
        // for each case. The trace ends with the loop pass.
        SCOPED_TRACE(testing::Message() << "format \"" << c.format << "\" (" << c.why << ")");
        EXPECT_EQ(FormatValue(c.value, c.format), c.expected);
    }
}

// Rounding happens twice here. 1.005 is stored as 1.00499999999999989..., the cut to 15 digits
// makes it 1.00500000000000, and the tie at the second decimal then goes up to 1.01. Under "F2"
// the same value gives 1.00, so the two paths cannot share one rounding step.
TEST(TextFormatCustom, DoubleValues) {
    // Integer digits fill the placeholders from the right, and the first one takes what is left:
    // 123 under "0-0" puts 3 last and 12 first, giving "12-3". The minus sign depends on the text,
    // not on the rounded value: -0.4 gives "-0" under "0", but "#" produces no digits and so no
    // sign. Literals do not stop the digits, so 1.25 under "0.0x0" becomes "1.2x5".
    ExpectTexts({
        {0.0, "0", "0", "zero"},
        {2.5, "0", "3", "half away from zero"},
        {3.5, "0", "4", "half away, not to even"},
        {-2.5, "0", "-3", "negative half goes away from zero"},
        {-1.5, "0", "-2", "negative half"},
        {0.5, "0", "1", "half below one"},
        {0.49, "0", "0", "below half"},
        {-0.4, "0", "-0", ".NET Core 3.0+ keeps the sign of a negative that rounds to zero"},
        {-0.0, "0", "-0", "negative zero"},
        {-0.4, "#", "", "empty result takes no sign"},
        {0.4, "#", "", "rounds to zero under '#'"},
        {0.0, "#", "", "zero under '#'"},
        {5.0, "#", "5", "one digit"},
        {-1.0, "00", "-01", "sign in front of the padding"},
        {7.0, "000", "007", "three places"},
        {1234.0, "00", "1234", "more digits than placeholders"},
        {1234.5, "00", "1235", "rounds then overflows the placeholders"},
        {99.5, "00", "100", "carry adds a digit"},
        {0.125, "0.00", "0.13", "exact tie at the second decimal"},
        {0.375, "0.00", "0.38", "exact tie"},
        {1.005, "0.00", "1.01", "1.00499999999999989... is 1.00500000000000 at 15 digits"},
        {12.345, "#.##", "12.35", "12.3449999999999997... is 12.3450000000000 at 15 digits"},
        {1.2345, "#.##", "1.23", "below the tie even at 15 digits"},
        {1.4999999999999998, "0", "2", "1.49999999999999977... is 1.5 at 15 digits"},
        {9.96, "0.0", "10.0", "carry through the integer part"},
        {0.05, "0.0", "0.1", "tie in the first decimal"},
        {0.04, "0.0", "0.0", "below half"},
        {-0.04, "0.0", "-0.0", "negative rounding to zero keeps its sign"},
        {0.001, "0.00", "0.00", "far below the last place"},
        {-0.999, "0.0", "-1.0", "negative carry"},
        {0.999, "0.00", "1.00", "carry into the integer part"},
        {0.00005, "0.0000", "0.0001", "tie four places down"},
        {1234567.891, "0.00", "1234567.89", "large with decimals"},
        {0.3, "0.0000000000000000000", "0.3000000000000000000", "no digits beyond the 15th"},
        {0.5, "#.##", ".5", "no integer digit under '#'"},
        {1.0, "#.##", "1", "no point without fraction digits"},
        {0.001, "#.##", "", "rounds away entirely"},
        {-0.001, "#.##", "", "empty result takes no sign"},
        {0.5, ".00", ".50", "no integer placeholder"},
        {1.5, ".00", "1.50", "integer digits go before the point"},
        {1.0, "0.##", "1", "optional decimals"},
        {1.1, "0.##", "1.1", "optional decimals, one used"},
        {1.0, "#0.0#", "1.0", "one forced place on each side"},
        {0.0, "#0.0#", "0.0", "zero with forced places"},
        {1e20, "0", "100000000000000000000", "zeros past the digits"},
        {123456789012345678.0, "0", "123456789012346000", "15 significant digits"},
        {1e20, "0.0", "100000000000000000000.0", "large with a decimal"},
        {123.0, "0-0", "12-3", "extra digits go to the first placeholder"},
        {5.0, "0-0", "0-5", "literal between forced places"},
        {1.25, "0.0x0", "1.2x5", "literal between decimals"},
        {3.0, "Level 0", "Level 3", "letters are literals"},
        {-5.0, "0 'sec'", "-5 sec", "quoted literal"},
        {7.0, "\\#0", "#7", "escaped placeholder"},
        {2.0, "0.0.0", "2.00", "a second point is dropped"},
        {1.5, "", "1.5", "empty format is ToString()"},
        {nan, "0.00", "NaN", "not a number"},
        {infinity, "0", "Infinity", "infinity"},
        {-infinity, "0", "-Infinity", "negative infinity"},
    });
}

// A float is cut to 7 digits where a double keeps 15. 123456789.0f is stored as 123456792; seven
// digits leave 1234568, and zeros fill the remaining two places, giving 123456800.
TEST(TextFormatCustom, FloatValuesRoundAtSevenDigitsFirst) {
    // The f suffix decides the result: as a double, 123456789.0 has only nine digits and would
    // lose none of them.
    ExpectTexts({
        {0.45f, "0.0", "0.5", "0.449999988... is 0.4500000 at 7 digits"},
        {2.675f, "0.00", "2.68", "2.67499995... is 2.675000 at 7 digits"},
        {0.1f, "0.00", "0.10", "padding"},
        {0.1f, "0.0000000000", "0.1000000000", "no digits beyond the 7th"},
        {123456789.0f, "0", "123456800", "7 significant digits"},
        {16777216.0f, "0", "16777220", "7 significant digits"},
        {-0.3f, "0", "-0", "negative rounding to zero"},
    });
}

// Integers must not pass through a double or the 15-digit cut, which would damage the 19 and 20
// digit values.
TEST(TextFormatCustom, IntegerValuesKeepEveryDigit) {
    // The last two rows are the edges of the integer types. The most negative int64_t has no
    // positive counterpart in that type, so its digits cannot come from a plain signed negation,
    // and the largest uint64_t does not fit int64_t at all.
    ExpectTexts({
        {0, "00", "00", "zero padded"},
        {0, "#", "", "zero under '#'"},
        {100, "0", "100", "trailing zeros of the value"},
        {5, "0.0", "5.0", "forced decimal"},
        {-5, "0.00", "-5.00", "negative with decimals"},
        {42, "#.##", "42", "no point for an integer"},
        {-7, "00", "-07", "sign in front of the padding"},
        {1234567, "00", "1234567", "more digits than placeholders"},
        {std::numeric_limits<int64_t>::max(), "0", "9223372036854775807", "all 19 digits"},
        {std::numeric_limits<int64_t>::min(), "0", "-9223372036854775808", "most negative"},
        {std::numeric_limits<uint64_t>::max(), "#", "18446744073709551615", "largest unsigned"},
    });
}

// The precision is the least number of digits and leaves the sign out, so -1 under "D2" takes
// three characters.
TEST(TextFormatStandard, IntegerD) {
    // The most negative value has 19 digits, so "D20" adds one zero between the sign and the first
    // digit. Zero still prints one digit under "D0", while the custom "#" leaves it empty.
    ExpectTexts({
        {5, "D2", "05", "padded"},
        {-1, "D2", "-01", "sign in front of the padding"},
        {123, "D2", "123", "wider than the precision"},
        {0, "D2", "00", "zero"},
        {7, "d3", "007", "lower-case letter"},
        {-42, "D", "-42", "no precision"},
        {0, "D0", "0", "zero precision"},
        {100, "D", "100", "trailing zeros"},
        {std::numeric_limits<int64_t>::min(), "D20", "-09223372036854775808", "most negative, padded"},
    });
}

// F rounds once, on the exact binary value. 2.25 is exact in binary, so it is a true tie and
// becomes 2.3, while 9.995 is stored as 9.99499999999999921... and stays at 9.99. For a float this
// means its own stored value: 0.45f gives 0.4 here but 0.5 under the custom "0.0".
TEST(TextFormatStandard, FixedPointF) {
    // No digit limit applies: 123456789012345678.0 is stored as 123456789012345680 and prints in
    // full, where the custom "0" ends in 6000. NaN ignores the precision.
    ExpectTexts({
        {2.25, "F1", "2.3", "exact tie goes away from zero"},
        {-2.25, "F1", "-2.3", "negative exact tie"},
        {2.35, "F1", "2.4", "2.35000000000000008..."},
        {0.125, "F2", "0.13", "exact tie"},
        {1.005, "F2", "1.00", "F works on the exact value 1.00499999999999989..."},
        {9.995, "F2", "9.99", "9.99499999999999921..."},
        {0.005, "F2", "0.01", "0.00500000000000000010..."},
        {0.0049, "F2", "0.00", "below half"},
        {2.5, "F0", "3", "tie without decimals"},
        {-2.5, "F0", "-3", "negative tie without decimals"},
        {0.5, "F0", "1", "half below one"},
        {-0.04, "F1", "-0.0", "negative rounding to zero keeps its sign"},
        {0.0, "F2", "0.00", "zero"},
        {1.5, "F", "1.50", "two decimals by default"},
        {1e20, "F1", "100000000000000000000.0", "large"},
        {123456789012345678.0, "F0", "123456789012345680", "all digits of the exact value"},
        {0.1, "F20", "0.10000000000000000555", "exact digits past the 17th"},
        {5, "F2", "5.00", "integer"},
        {-3, "f1", "-3.0", "negative integer, lower-case letter"},
        {7, "F0", "7", "integer without decimals"},
        {2.675f, "F2", "2.67", "float's exact value 2.67499995..."},
        {0.45f, "F1", "0.4", "float's exact value 0.449999988..."},
        {0.1f, "F10", "0.1000000015", "float's exact value 0.100000001490116..."},
        {nan, "F2", "NaN", "not a number"},
    });
}

// The text has the fewest digits that read back as the same value in the argument's own type, so a
// third takes 8 digits as a float and 16 as a double.
TEST(TextFormatDefault, ShortestRoundTripText) {
    // Two limits interact for large values. 1e7f has 8 integer places but one digit, so it prints
    // as 1E+07, while 16777216.0f has 8 places and 8 digits and stays positional. At the small end
    // 0.0001 is still positional and 1e-5 is not. Exponents have at least two digits and grow to
    // three when needed, as in 1E+308.
    ExpectTexts({
        {0.1, "", "0.1", "shortest double"},
        {0.1f, "", "0.1", "shortest float"},
        {0.3f, "", "0.3", "not the double value of the float"},
        {1.0f / 3.0f, "", "0.33333334", "float precision"},
        {1.0 / 3.0, "", "0.3333333333333333", "double precision"},
        {2.0, "", "2", "integral double without '.0'"},
        {-2.0, "", "-2", "negative integral"},
        {100.0f, "", "100", "integral float"},
        {-2.5f, "", "-2.5", "negative float"},
        {0.0, "", "0", "zero"},
        {-0.0, "", "-0", "negative zero"},
        {1e-5, "", "1E-05", "below 0.0001"},
        {1e-5f, "", "1E-05", "float below 0.0001"},
        {1.234e-5, "", "1.234E-05", "mantissa with decimals"},
        {-1.5e-7, "", "-1.5E-07", "negative small"},
        {0.0001, "", "0.0001", "at 0.0001 still positional"},
        {0.00012, "", "0.00012", "positional"},
        {1e14, "", "100000000000000", "15 integer places"},
        {1e15, "", "1E+15", "16 integer places"},
        {1e20, "", "1E+20", "large"},
        {123456789012345.6, "", "123456789012345.6", "16 digits, 15 integer places"},
        {1.2345678901234568e17, "", "1.2345678901234568E+17", "more places than digits"},
        {12345678901234567890.0, "", "1.2345678901234567E+19", "shortest digits in the mantissa"},
        {1e308, "", "1E+308", "three exponent digits"},
        {5e-324, "", "5E-324", "smallest subnormal"},
        {1234567.0f, "", "1234567", "7 integer places for float"},
        {16777216.0f, "", "16777216", "as many places as digits"},
        {1e7f, "", "1E+07", "8 integer places for float"},
        {3.4028235e38f, "", "3.4028235E+38", "largest float"},
        {infinity, "", "Infinity", "infinity"},
        {0, "", "0", "integer zero"},
        {-7, "", "-7", "negative integer"},
        {std::numeric_limits<int64_t>::min(), "", "-9223372036854775808", "most negative"},
    });
}

TEST(TextFormatNumber, OverloadsKeepTheArgumentType) {
    // Both calls give 0.5, by different routes: the float reaches the tie after the cut to 7
    // digits, the double after the cut to 15.
    EXPECT_EQ(FormatNumber(0.45f, "0.0"), "0.5");
    EXPECT_EQ(FormatNumber(0.45, "0.0"), "0.5");
    EXPECT_EQ(FormatNumber(0.3f, ""), "0.3");
    // Shows what the call above would print if the float were widened to double on the way in.
    EXPECT_EQ(FormatNumber(static_cast<double>(0.3f), ""), "0.30000001192092896");
    EXPECT_EQ(FormatNumber(-1, "00"), "-01");
    // The int, int64_t and unsigned calls carry no casts, so they also check that overload
    // resolution finds one best match for each.
    EXPECT_EQ(FormatNumber(int64_t{-1}, "00"), "-01");
    EXPECT_EQ(FormatNumber(5u, "D3"), "005");
}

TEST(TextFormatNumber, UnsupportedOrMalformedFormatsThrow) {
    // Value and format are stored as a pair because validity can depend on both: "D2" works for 5
    // and is refused for 2.5.
    const std::vector<std::pair<FormatArg, std::string_view>> cases = {
        {2.5, "D2"},           // D is for integers
        {2.5f, "D"},           // D is for integers
        {1.0, "G"},            // other standard formats are not reproduced
        {1, "N2"},             // group separators
        {1, "X"},              // hexadecimal
        {1.0, "E2"},           // exponent
        {1.0, "F100"},         // precision above 99
        {1.0, "F99999999999"}, // precision does not even fit an int
        {1.0, "#,##0"},        // group separator
        {1.0, "0%"},           // percent
        {1.0, "0.0E+0"},       // exponent
        {1.0, "0;-0"},         // sections
        {1.0, "0 'sec"},       // unterminated quote
        {1.0, "0\\"},          // escape at the end
        {1.0, "0\u2030"},      // per mille
    };
    for (const auto& [value, format] : cases) {
        // A different exception type also fails the check, so the precision that is too long for
        // an int must not escape as std::out_of_range from a number parser.
        EXPECT_THROW(FormatValue(value, format), std::invalid_argument) << "format \"" << format << "\"";
    }
}

TEST(TextFormatComposite, Holes) {
    const std::string text = "abc";
    const std::string_view view = "view";
    // A null C string counts as empty text, which is why "[{0}]" gives "[]" below.
    const char* const nullText = nullptr;
    struct Case {
        // Owns its text, because Format's result is a temporary that ends once the table is built;
        // a view would dangle.
        std::string actual;
        std::string_view expected;
    };
    // Braces are read from the left: in "{{{0}}}" the first two give a literal brace, then comes
    // the hole, and the last two close the text as "{7}". Alignment applies after formatting, so 7
    // under "{0, 4:00}" becomes "07" and then gets two spaces; a negative width pads on the right.
    // Width counts characters, not bytes: the accented two-letter text gets one space under width
    // 3. A number format has no effect on a text argument.
    const std::vector<Case> cases = {
        {Format("{0}", 5), "5"},
        {Format("Level {0}", 3), "Level 3"},
        {Format("{0:00}:{1:00}", 1, 5), "01:05"},
        {Format("{0:00}:{1:00}", -1, 5), "-01:05"},
        {Format("{1:0.0}", "x", 2.25), "2.3"},
        {Format("{0} coins", int64_t{10000000000}), "10000000000 coins"},
        {Format("{0}", 0.1f), "0.1"},
        {Format("{0}", 0.1), "0.1"},
        {Format("{0}", 1e-5), "1E-05"},
        {Format("{0}", 1e20), "1E+20"},
        {Format("{0}", 3.0), "3"},
        {Format("{0}|{1}|{2}", text, view, "lit"), "abc|view|lit"},
        {Format("[{0}]", nullText), "[]"},
        {Format("{0:00}", text), "abc"},
        {Format("{{{0}}}", 7), "{7}"},
        {Format("{{}}"), "{}"},
        {Format("{0}{0}", 4), "44"},
        {Format("{1}{0}", "a", "b"), "ba"},
        {Format("{0,5}", 42), "   42"},
        {Format("{0,-5}|", 42), "42   |"},
        {Format("{0, 4:00}", 7), "  07"},
        {Format("{0 ,3}", 1), "  1"},
        {Format("{0,3}", "h\u00e9"), " h\u00e9"},
        {Format("{0:D2}", 5), "05"},
        {Format("{0:F1}", 2.25), "2.3"},
        {Format("{0:0.0}", 0.45f), "0.5"},
        {Format(""), ""},
        {Format("no holes"), "no holes"},
    };
    // The Format calls already ran while the table was built, so an unexpected exception ends the
    // test before this loop.
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(TextFormatComposite, MalformedTextThrows) {
    // Each text is formatted with one argument, the number 1, so index 0 is valid and the fault
    // lies in the syntax, the index or the format. In the last row the first hole is fine, yet the
    // call as a whole must throw.
    const std::vector<std::string_view> texts = {
        "{1}",          // only one argument
        "{0",           // unclosed
        "{0:00",        // unclosed after the format
        "{0,5",         // unclosed after the alignment
        "}",            // lone closing brace
        "a}b",          // lone closing brace
        "{",            // lone opening brace
        "{x}",          // not a number
        "{}",           // no index
        "{-1}",         // negative index
        "{ 0}",         // space before the index
        "{0,}",         // missing alignment
        "{0,x}",        // bad alignment
        "{0:0{}",       // brace inside the format
        "{0 1}",        // junk after the index
        "{1000000}",    // index too large
        "{0:D2}x{0:G}", // unsupported format inside a hole
    };
    for (const std::string_view text : texts) {
        EXPECT_THROW(Format(text, 1), std::invalid_argument) << "text \"" << text << "\"";
    }
    // With no arguments even index 0 is out of range.
    EXPECT_THROW(Format("{0}"), std::invalid_argument);
    // The rule that D refuses a double also holds when the format arrives through a hole.
    EXPECT_THROW(Format("{0:D2}", 2.5), std::invalid_argument);
}

} // namespace
