/*
 * Decodes URL-encoded bodies into one shared buffer and parses strict integers. Parse() appends
 * the decoded names and values to decoded_ and records their offsets and lengths in fields_, from
 * which Get() and the indexed accessors make views. Those views last only until the next Parse()
 * or the end of the Form.
 */
#include "backend/Form.h"

#include <charconv>

namespace backend {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// Appends to out without clearing it, which Parse() relies on to pack its fields together. Decoded
// bytes are not scanned again, so "%2541" becomes "%41" and not "A".
void Form::Decode(std::string_view in, std::string& out, bool plusIsSpace) {
    std::size_t i = 0;
    while (i < in.size()) {
        // Copy the run up to the next escape in one go.
        std::size_t next = i;
        while (next < in.size() && in[next] != '%' && !(plusIsSpace && in[next] == '+')) {
            ++next;
        }
        out.append(in.data() + i, next - i);
        if (next == in.size()) {
            break;
        }
        // The scan stops at '+' only when plusIsSpace is set, so the flag needs no second test.
        if (in[next] == '+') {
            out.push_back(' ');
            i = next + 1;
        } else if (next + 2 < in.size() && HexValue(in[next + 1]) >= 0 && HexValue(in[next + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(in[next + 1]) * 16 + HexValue(in[next + 2])));
            i = next + 3;
        } else {
            // Only the '%' is consumed; the characters after it are scanned as ordinary text, so
            // "%4" and "%zz" come out unchanged.
            out.push_back('%');
            i = next + 1;
        }
    }
}

bool Form::Parse(std::string_view body, std::size_t maxFields) {
    decoded_.clear();
    fields_.clear();
    // Decoding never lengthens its input, so this one reservation covers the whole body.
    decoded_.reserve(body.size());
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            // Empty pairs, as in "a=1&&b=2", do not count towards the limit. On false the fields
            // before it remain stored.
            if (fields_.size() >= maxFields) {
                return false;
            }
            // Only the first '=' separates: "a=b=c" gives the value "b=c". A name without '=' gets
            // an empty value, which Get() returns as present.
            const std::size_t eq = pair.find('=');
            const std::string_view name = pair.substr(0, eq);
            const std::string_view value =
                eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
            // For "a=1&b=%20" the buffer becomes "a1b " and the second field has its name at 2 and
            // its value at 3, each of length 1.
            Field f{};
            f.name = static_cast<std::uint32_t>(decoded_.size());
            Decode(name, decoded_, true);
            f.nameLength = static_cast<std::uint32_t>(decoded_.size() - f.name);
            f.value = static_cast<std::uint32_t>(decoded_.size());
            Decode(value, decoded_, true);
            f.valueLength = static_cast<std::uint32_t>(decoded_.size() - f.value);
            fields_.push_back(f);
        }
        start = end + 1;
    }
    return true;
}

std::optional<std::string_view> Form::Get(std::string_view name) const {
    for (const Field& f : fields_) {
        if (View(f.name, f.nameLength) == name) {
            return View(f.value, f.valueLength);
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    // 11 characters is the length of "-2147483648", the longest value without leading zeros.
    if (text.empty() || text.size() > 11) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') {
        return std::nullopt;
    }
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Out-of-range numbers such as 2147483648 set ec; trailing text such as in "12x" leaves ptr
    // short of last.
    if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return value;
}

} // namespace backend
