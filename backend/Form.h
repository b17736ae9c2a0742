// application/x-www-form-urlencoded bodies: "name=value&name=value", '+' for a space, %XX escapes.
// Parsing reuses its buffers, so a connection that parses one form per request allocates nothing
// once warm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

class Form {
public:
    // False when the body has more than `maxFields` fields (the caller answers 413).
    bool Parse(std::string_view body, std::size_t maxFields);

    // The value of the first field with this exact name.
    std::optional<std::string_view> Get(std::string_view name) const;
    std::size_t Size() const { return fields_.size(); }
    std::string_view NameAt(std::size_t i) const { return View(fields_[i].name, fields_[i].nameLength); }
    std::string_view ValueAt(std::size_t i) const { return View(fields_[i].value, fields_[i].valueLength); }

    // Decodes one component ('+' is a space; a '%' without two hex digits stays as it is).
    static void Decode(std::string_view in, std::string& out, bool plusIsSpace);

private:
    struct Field {
        std::uint32_t name, nameLength, value, valueLength;
    };
    std::string_view View(std::uint32_t offset, std::uint32_t length) const {
        return std::string_view(decoded_).substr(offset, length);
    }
    std::string decoded_;
    std::vector<Field> fields_;
};

// Strict decimal 32-bit signed integer ("-12", "1001"); nothing else, no blanks.
std::optional<std::int32_t> ParseInt32(std::string_view text);

} // namespace backend
