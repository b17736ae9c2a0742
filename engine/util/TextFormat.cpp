#include "engine/util/TextFormat.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

// Sections:
//   Decimal digits   exact, shortest and integer digit strings, and the one rounding rule
//   Default text     .NET's ToString() with no format
//   Standard formats "D<n>" and "F<n>"
//   Custom formats   '0', '#', '.', literals
//   Composite        "{index,alignment:format}"
//
// Choices made where .NET's behaviour is easy to get wrong:
// - Rounding is half away from zero on the decimal digits of the value (the sign is kept apart, so
//   "5 or more rounds up" is away from zero for negatives too).
// - A custom format first cuts a double to 15 significant digits and a float to 7, as .NET does for
//   back-compatibility, and only then rounds to the placeholders. So 1.005 (really 1.00499999999999989...)
//   prints "1.01" with "0.00" but "1.00" with "F2", which works on the exact value.
// - Since .NET Core 3.0 a negative value that rounds to zero keeps its sign: (-0.4).ToString("0") is
//   "-0", (-0.04).ToString("F1") is "-0.0", and -0.0 itself prints "-0". An empty custom result ("#" of
//   a value rounding to zero) stays empty, without a sign.

namespace engine {

namespace {

// ---- Decimal digits ---------------------------------------------------------------------------------

// A non-negative decimal number: value = 0.d1 d2 d3 ... x 10^scale. No leading or trailing zero digits;
// no digits at all means zero.
struct Decimal {
    std::string digits;
    int scale = 0;
};

void TrimTrailingZeros(Decimal& number) {
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
    }
    if (number.digits.empty()) {
        number.scale = 0;
    }
}

// Reads the "d.ddde+XX" text std::to_chars writes in scientific form.
Decimal ParseScientific(std::string_view text) {
    Decimal number;
    const size_t exponentAt = text.find('e');
    for (size_t i = 0; i < exponentAt; ++i) {
        if (text[i] != '.') {
            number.digits.push_back(text[i]);
        }
    }
    std::string_view exponentText = text.substr(exponentAt + 1);
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    number.scale = exponent + 1;
    TrimTrailingZeros(number);
    return number;
}

// Every digit of the double's true binary value, so rounding decisions are made on the real number and
// not on a floating multiply. 767 significant digits cover the longest exact expansion of any double.
Decimal ExactDigits(double magnitude) {
    if (magnitude == 0) {
        return {};
    }
    char buffer[800];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 770);
    return ParseScientific(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

// The shortest digits that read back as the same value, for the value's own type.
template <typename Floating> Decimal ShortestDigits(Floating magnitude) {
    if (magnitude == 0) {
        return {};
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    return ParseScientific(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

Decimal IntegerDigits(uint64_t magnitude) {
    Decimal number;
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    number.digits.assign(buffer, result.ptr);
    number.scale = static_cast<int>(number.digits.size());
    if (magnitude == 0) {
        number.digits.clear();
        number.scale = 0;
    }
    TrimTrailingZeros(number);
    return number;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one. A negative `keep` means
// the value is below half of the last kept place, so it becomes zero.
void RoundDigits(Decimal& number, int keep) {
    if (keep < 0) {
        number = {};
        return;
    }
    if (static_cast<size_t>(keep) >= number.digits.size()) {
        return;
    }
    const bool up = number.digits[static_cast<size_t>(keep)] >= '5';
    number.digits.resize(static_cast<size_t>(keep));
    if (up) {
        size_t i = number.digits.size();
        while (i > 0 && number.digits[i - 1] == '9') {
            --i;
        }
        if (i == 0) {
            number.digits = "1";
            number.scale += 1;
        } else {
            number.digits.resize(i);
            number.digits[i - 1] = static_cast<char>(number.digits[i - 1] + 1);
        }
    }
    TrimTrailingZeros(number);
}

// Digits of the integer part, "" when there is none; zeros where the digits run out (1e20).
std::string IntegerPart(const Decimal& number) {
    std::string text;
    for (int i = 0; i < number.scale; ++i) {
        const auto index = static_cast<size_t>(i);
        text.push_back(index < number.digits.size() ? number.digits[index] : '0');
    }
    return text;
}

// Digits after the point, up to the last non-zero one.
std::string FractionPart(const Decimal& number) {
    std::string text;
    const int count = static_cast<int>(number.digits.size()) - number.scale;
    for (int i = 0; i < count; ++i) {
        const int index = number.scale + i;
        text.push_back(index < 0 ? '0' : number.digits[static_cast<size_t>(index)]);
    }
    return text;
}

bool IsFloating(const FormatArg& value) {
    return value.GetKind() == FormatArg::Kind::Float || value.GetKind() == FormatArg::Kind::Double;
}

bool IsNegative(const FormatArg& value) {
    return IsFloating(value) ? std::signbit(value.FloatingValue()) : value.IsNegativeInteger();
}

Decimal ExactDigitsOf(const FormatArg& value) {
    return IsFloating(value) ? ExactDigits(std::fabs(value.FloatingValue()))
                             : IntegerDigits(value.IntegerMagnitude());
}

// .NET's invariant-culture symbols; they replace every format, custom or standard.
std::string NonFiniteText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    return value < 0 ? "-Infinity" : "Infinity";
}

std::invalid_argument FormatError(std::string_view what, std::string_view format) {
    return std::invalid_argument(std::string(what) + " in number format \"" + std::string(format) + "\"");
}

// ---- Default text -----------------------------------------------------------------------------------

// .NET's general format with the shortest round-trip digits: positional unless the value is below
// 0.0001, or its integer part would need more places than both its digits and 15 (double) / 7 (float);
// then "1E+20", "1.5E-05" (exponent sign always, at least two exponent digits).
std::string DefaultFloatingText(const FormatArg& value) {
    const double widened = value.FloatingValue();
    const bool isFloat = value.GetKind() == FormatArg::Kind::Float;
    const Decimal number =
        isFloat ? ShortestDigits(std::fabs(static_cast<float>(widened))) : ShortestDigits(std::fabs(widened));
    const int precision = std::max(static_cast<int>(number.digits.size()), isFloat ? 7 : 15);

    std::string text = std::signbit(widened) ? "-" : "";
    if (number.scale > precision || number.scale < -3) {
        text.push_back(number.digits[0]);
        if (number.digits.size() > 1) {
            text.push_back('.');
            text.append(number.digits, 1);
        }
        const int exponent = number.scale - 1;
        text.push_back('E');
        text.push_back(exponent < 0 ? '-' : '+');
        const std::string exponentDigits = std::to_string(std::abs(exponent));
        if (exponentDigits.size() < 2) {
            text.push_back('0');
        }
        text.append(exponentDigits);
        return text;
    }
    const std::string integerPart = IntegerPart(number);
    const std::string fractionPart = FractionPart(number);
    text.append(integerPart.empty() ? "0" : integerPart);
    if (!fractionPart.empty()) {
        text.push_back('.');
        text.append(fractionPart);
    }
    return text;
}

std::string DefaultText(const FormatArg& value) {
    switch (value.GetKind()) {
    case FormatArg::Kind::Text:
        return std::string(value.Text());
    case FormatArg::Kind::Integer:
        return (value.IsNegativeInteger() ? "-" : "") + std::to_string(value.IntegerMagnitude());
    case FormatArg::Kind::Float:
    case FormatArg::Kind::Double:
        break;
    }
    return DefaultFloatingText(value);
}

// ---- Standard formats -------------------------------------------------------------------------------

// .NET reads a letter followed only by digits as a standard format; anything else is custom.
bool IsStandardFormat(std::string_view format) {
    const char first = format.front();
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) {
        return false;
    }
    return std::all_of(format.begin() + 1, format.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string StandardText(const FormatArg& value, std::string_view format) {
    // .NET allows up to 999,999,999; the texts never need more than a few, so a huge count is a typo.
    constexpr int maxPrecision = 99;
    int precision = -1;
    if (format.size() > 1) {
        const auto parsed = std::from_chars(format.data() + 1, format.data() + format.size(), precision);
        if (parsed.ec != std::errc{} || precision > maxPrecision) {
            throw FormatError("precision above 99", format);
        }
    }

    const char letter = format.front();
    const bool negative = IsNegative(value);
    if (letter == 'D' || letter == 'd') {
        if (IsFloating(value)) {
            throw FormatError("\"D\" needs an integer argument", format);
        }
        std::string digits = std::to_string(value.IntegerMagnitude());
        if (static_cast<int>(digits.size()) < precision) {
            digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        }
        return (negative ? "-" : "") + digits;
    }
    if (letter == 'F' || letter == 'f') {
        // Invariant culture: two decimals when the format gives none.
        const int decimals = precision < 0 ? 2 : precision;
        Decimal number = ExactDigitsOf(value);
        RoundDigits(number, number.scale + decimals);
        const std::string integerPart = IntegerPart(number);
        std::string fractionPart = FractionPart(number);
        fractionPart.resize(static_cast<size_t>(decimals), '0');
        std::string text = negative ? "-" : "";
        text.append(integerPart.empty() ? "0" : integerPart);
        if (decimals > 0) {
            text.push_back('.');
            text.append(fractionPart);
        }
        return text;
    }
    throw FormatError("unsupported standard format", format);
}

// ---- Custom formats ---------------------------------------------------------------------------------

struct CustomToken {
    enum class Kind { Placeholder, Point, Literal };
    Kind kind;
    bool inFraction = false;
    std::string text;
};

struct CustomFormat {
    std::vector<CustomToken> tokens;
    int integerPlaceholders = 0;
    int fractionPlaceholders = 0;
    // Digits printed even when they are zero: from the first '0' up to the point, and from the point to
    // the last '0' ("#0.0#" forces one of each).
    int forcedInteger = 0;
    int forcedFraction = 0;
};

CustomFormat ParseCustomFormat(std::string_view format) {
    CustomFormat parsed;
    int placeholderCount = 0;
    int pointAt = -1;
    int firstZero = INT_MAX;
    int afterLastZero = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        switch (c) {
        case '0':
        case '#':
            if (c == '0') {
                firstZero = std::min(firstZero, placeholderCount);
                afterLastZero = placeholderCount + 1;
            }
            ++placeholderCount;
            parsed.tokens.push_back({CustomToken::Kind::Placeholder, pointAt >= 0, {}});
            break;
        case '.':
            // Only the first point counts; .NET prints nothing for the others.
            if (pointAt < 0) {
                pointAt = placeholderCount;
                parsed.tokens.push_back({CustomToken::Kind::Point, false, {}});
            }
            break;
        case '\'':
        case '"': {
            const size_t close = format.find(c, i + 1);
            if (close == std::string_view::npos) {
                throw FormatError("unterminated quote", format);
            }
            parsed.tokens.push_back(
                {CustomToken::Kind::Literal, false, std::string(format.substr(i + 1, close - i - 1))});
            i = close;
            break;
        }
        case '\\':
            if (i + 1 >= format.size()) {
                throw FormatError("'\\' at the end", format);
            }
            ++i;
            parsed.tokens.push_back({CustomToken::Kind::Literal, false, std::string(1, format[i])});
            break;
        case ',':
        case '%':
        case ';':
            // Group separators, scaling, percent and sections change the number; we do not reproduce them.
            throw FormatError(std::string("unsupported '") + c + "'", format);
        case 'E':
        case 'e': {
            const std::string_view rest = format.substr(i + 1);
            const bool exponent = (!rest.empty() && rest[0] == '0') ||
                                  (rest.size() > 1 && (rest[0] == '+' || rest[0] == '-') && rest[1] == '0');
            if (exponent) {
                throw FormatError("unsupported exponent", format);
            }
            parsed.tokens.push_back({CustomToken::Kind::Literal, false, std::string(1, c)});
            break;
        }
        default:
            if (format.substr(i, 3) == "\u2030") {
                throw FormatError("unsupported per-mille sign", format);
            }
            parsed.tokens.push_back({CustomToken::Kind::Literal, false, std::string(1, c)});
            break;
        }
    }
    if (pointAt < 0) {
        pointAt = placeholderCount;
    }
    parsed.integerPlaceholders = pointAt;
    parsed.fractionPlaceholders = placeholderCount - pointAt;
    parsed.forcedInteger = firstZero < pointAt ? pointAt - firstZero : 0;
    parsed.forcedFraction = afterLastZero > pointAt ? afterLastZero - pointAt : 0;
    return parsed;
}

std::string CustomText(const FormatArg& value, std::string_view format) {
    const CustomFormat parsed = ParseCustomFormat(format);

    Decimal number = ExactDigitsOf(value);
    if (value.GetKind() == FormatArg::Kind::Double) {
        RoundDigits(number, 15);
    } else if (value.GetKind() == FormatArg::Kind::Float) {
        RoundDigits(number, 7);
    }
    RoundDigits(number, number.scale + parsed.fractionPlaceholders);

    std::string integerPart = IntegerPart(number);
    if (static_cast<int>(integerPart.size()) < parsed.forcedInteger) {
        integerPart.insert(0, static_cast<size_t>(parsed.forcedInteger) - integerPart.size(), '0');
    }
    std::string fractionPart = FractionPart(number);
    if (static_cast<int>(fractionPart.size()) < parsed.forcedFraction) {
        fractionPart.resize(static_cast<size_t>(parsed.forcedFraction), '0');
    }

    // Integer digits fill the placeholders from the right; any the placeholders cannot hold all go where
    // the first placeholder (or the point) is.
    const int extra = static_cast<int>(integerPart.size()) - parsed.integerPlaceholders;
    bool leadingWritten = false;
    int integerIndex = 0;
    size_t fractionIndex = 0;
    std::string text;
    for (const CustomToken& token : parsed.tokens) {
        if (!leadingWritten && token.kind != CustomToken::Kind::Literal) {
            if (extra > 0) {
                text.append(integerPart, 0, static_cast<size_t>(extra));
            }
            leadingWritten = true;
        }
        switch (token.kind) {
        case CustomToken::Kind::Placeholder:
            if (!token.inFraction) {
                const int digitAt = extra + integerIndex++;
                if (digitAt >= 0) {
                    text.push_back(integerPart[static_cast<size_t>(digitAt)]);
                }
            } else if (fractionIndex < fractionPart.size()) {
                text.push_back(fractionPart[fractionIndex++]);
            }
            break;
        case CustomToken::Kind::Point:
            if (!fractionPart.empty()) {
                text.push_back('.');
            }
            break;
        case CustomToken::Kind::Literal:
            text.append(token.text);
            break;
        }
    }
    if (IsNegative(value) && !text.empty()) {
        text.insert(0, 1, '-');
    }
    return text;
}

// ---- Composite --------------------------------------------------------------------------------------

std::invalid_argument CompositeError(std::string_view what, std::string_view composite) {
    return std::invalid_argument(std::string(what) + " in format text \"" + std::string(composite) + "\"");
}

// .NET caps hole indices and alignments below one million.
constexpr int maxHoleNumber = 1'000'000;

int ReadHoleNumber(std::string_view composite, size_t& at) {
    if (at >= composite.size() || composite[at] < '0' || composite[at] > '9') {
        throw CompositeError("expected a number in a hole", composite);
    }
    int number = 0;
    while (at < composite.size() && composite[at] >= '0' && composite[at] <= '9') {
        number = number * 10 + (composite[at] - '0');
        if (number >= maxHoleNumber) {
            throw CompositeError("number too large in a hole", composite);
        }
        ++at;
    }
    return number;
}

void SkipSpaces(std::string_view composite, size_t& at) {
    while (at < composite.size() && composite[at] == ' ') {
        ++at;
    }
}

// Width in characters, not bytes, so UTF-8 text pads like .NET's strings (outside the BMP it differs,
// .NET counting UTF-16 units).
size_t CharacterCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::string FormatValue(const FormatArg& value, std::string_view format) {
    if (value.GetKind() == FormatArg::Kind::Text) {
        return std::string(value.Text());
    }
    if (IsFloating(value) && !std::isfinite(value.FloatingValue())) {
        return NonFiniteText(value.FloatingValue());
    }
    if (format.empty()) {
        return DefaultText(value);
    }
    if (IsStandardFormat(format)) {
        return StandardText(value, format);
    }
    return CustomText(value, format);
}

std::string FormatComposite(std::string_view composite, std::span<const FormatArg> args) {
    std::string text;
    size_t at = 0;
    while (at < composite.size()) {
        const char c = composite[at];
        if (c == '}') {
            if (at + 1 < composite.size() && composite[at + 1] == '}') {
                text.push_back('}');
                at += 2;
                continue;
            }
            throw CompositeError("unmatched '}'", composite);
        }
        if (c != '{') {
            text.push_back(c);
            ++at;
            continue;
        }
        if (at + 1 < composite.size() && composite[at + 1] == '{') {
            text.push_back('{');
            at += 2;
            continue;
        }

        ++at;
        const int index = ReadHoleNumber(composite, at);
        SkipSpaces(composite, at);
        int width = 0;
        bool leftAligned = false;
        if (at < composite.size() && composite[at] == ',') {
            ++at;
            SkipSpaces(composite, at);
            if (at < composite.size() && composite[at] == '-') {
                leftAligned = true;
                ++at;
            }
            width = ReadHoleNumber(composite, at);
            SkipSpaces(composite, at);
        }
        std::string_view format;
        if (at < composite.size() && composite[at] == ':') {
            const size_t start = ++at;
            // Like .NET 6 and later: the format ends at the first '}', and braces inside it are an error.
            while (at < composite.size() && composite[at] != '}') {
                if (composite[at] == '{') {
                    throw CompositeError("'{' inside a hole's format", composite);
                }
                ++at;
            }
            format = composite.substr(start, at - start);
        }
        if (at >= composite.size() || composite[at] != '}') {
            throw CompositeError("unclosed hole", composite);
        }
        ++at;
        if (static_cast<size_t>(index) >= args.size()) {
            throw CompositeError("hole {" + std::to_string(index) + "} has no argument", composite);
        }

        const std::string piece = FormatValue(args[static_cast<size_t>(index)], format);
        const size_t length = CharacterCount(piece);
        const size_t padding = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
        if (!leftAligned) {
            text.append(padding, ' ');
        }
        text.append(piece);
        if (leftAligned) {
            text.append(padding, ' ');
        }
    }
    return text;
}

} // namespace engine
