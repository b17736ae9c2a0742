#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// .NET-style number texts, reproduced the way .NET (Core 3.0 and later) prints them with the invariant
// culture, because the game's texts were written against that behaviour:
//   "{0}", "{1:00}", "{0,5:0.0}"   composite format strings (Format)
//   "0", "00", "0.0", "#.##"        custom numeric formats
//   "D2", "F1"                      the two standard formats the texts use
//   no format                       ToString(): plain integers, shortest round-trip floating text
// Unsupported or malformed formats throw std::invalid_argument instead of printing something wrong.

namespace engine {

// One argument of Format(). Its constructors are implicit so that argument lists read naturally; a text
// argument only points at the caller's characters, so a FormatArg must not outlive its value
// (Format() builds them for the length of the call).
class FormatArg {
public:
    enum class Kind : uint8_t { Integer, Float, Double, Text };

    template <std::integral T> FormatArg(T value) {
        static_assert(!std::is_same_v<T, bool>,
                      "Format() has no text for bool; pass value ? \"True\" : \"False\"");
        static_assert(!std::is_same_v<T, char> && !std::is_same_v<T, signed char> &&
                          !std::is_same_v<T, unsigned char> && !std::is_same_v<T, char8_t> &&
                          !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
                          !std::is_same_v<T, wchar_t>,
                      "Format() would print a character as a number; pass std::string_view(&c, 1) or int(c)");
        kind = Kind::Integer;
        if constexpr (std::is_signed_v<T>) {
            negative = value < 0;
            // Through unsigned arithmetic, so the most negative value has a magnitude too.
            magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        } else {
            magnitude = value;
        }
    }
    FormatArg(float value) : kind(Kind::Float), floating(value) {}
    FormatArg(double value) : kind(Kind::Double), floating(value) {}
    FormatArg(std::string_view value) : kind(Kind::Text), text(value) {}
    FormatArg(const std::string& value) : kind(Kind::Text), text(value) {}
    // A null pointer prints as nothing, like a null argument in .NET.
    FormatArg(const char* value) : kind(Kind::Text), text(value != nullptr ? value : "") {}

    Kind GetKind() const { return kind; }
    bool IsNegativeInteger() const { return negative; }
    uint64_t IntegerMagnitude() const { return magnitude; }
    // Float arguments are stored widened, which is exact.
    double FloatingValue() const { return floating; }
    std::string_view Text() const { return text; }

private:
    Kind kind;
    bool negative = false;
    uint64_t magnitude = 0;
    double floating = 0;
    std::string_view text;
};

// The text of one value under one format string, as .NET's value.ToString(format) gives it:
// an empty format is ToString(); "D<n>" (integers only) and "F<n>" are the standard formats; anything
// else is a custom format of '0' and '#' placeholders, an optional '.', literal characters, 'quoted'
// text and \-escapes. Text arguments ignore the format. Throws std::invalid_argument for a format we
// do not reproduce (other standard letters, ',', '%', ';', exponents) or one that is malformed.
std::string FormatValue(const FormatArg& value, std::string_view format);

// FormatValue for numbers. Floats keep float behaviour (7 significant digits before a custom format
// rounds, shortest text for float), doubles keep double behaviour (15 digits, shortest for double).
inline std::string FormatNumber(double value, std::string_view format) {
    return FormatValue(value, format);
}
inline std::string FormatNumber(float value, std::string_view format) {
    return FormatValue(value, format);
}
template <std::integral T> std::string FormatNumber(T value, std::string_view format) {
    return FormatValue(FormatArg(value), format);
}

// .NET String.Format over already-built arguments: "{index[,alignment][:format]}" holes, "{{" and "}}"
// for literal braces. A hole whose index has no argument, an unmatched brace or any other malformed
// text throws std::invalid_argument.
std::string FormatComposite(std::string_view composite, std::span<const FormatArg> args);

// Format("{0:00}:{1:00}", minutes, seconds). Arguments: integers, float, double, std::string,
// std::string_view, const char*.
template <typename... Args> std::string Format(std::string_view composite, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return FormatComposite(composite, list);
}

} // namespace engine
