/*
 * Builds a form body from name and value pairs. Adding a field stores its raw text; escaping waits
 * until the body is encoded and uses the same helper as the single-component call, so both give
 * the same bytes.
 */
#include "engine/net/WWWForm.h"

namespace engine {

namespace {

// Compares with ASCII ranges, so the answer does not vary with the C locale as isalnum's can.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : text) {
        // Through unsigned char: UTF-8 bytes above 0x7F must not turn into negative indices.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // High nibble first: byte 0xE9 gives hex[14] then hex[9], so %E9.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
}

} // namespace

void WWWForm::AddField(std::string name, std::string value) {
    fields.emplace_back(std::move(name), std::move(value));
}

void WWWForm::AddField(std::string name, int32_t value) {
    fields.emplace_back(std::move(name), std::to_string(value));
}

std::string WWWForm::Encode() const {
    std::string out;
    bool first = true;
    for (const auto& [name, value] : fields) {
        // The separator precedes each field but the first, so an empty form encodes to an empty
        // string.
        if (!first) {
            out.push_back('&');
        }
        first = false;
        AppendEscaped(out, name);
        out.push_back('=');
        AppendEscaped(out, value);
    }
    return out;
}

std::string WWWForm::EscapeComponent(std::string_view text) {
    std::string out;
    AppendEscaped(out, text);
    return out;
}

} // namespace engine
