#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// A form sent as application/x-www-form-urlencoded. Fields keep the order they were added in,
// because the back end's operations are described by field order.
class WWWForm {
public:
    static constexpr std::string_view ContentType = "application/x-www-form-urlencoded";

    void AddField(std::string name, std::string value);
    void AddField(std::string name, int32_t value);

    // "name=value&name=value": every byte but A-Z a-z 0-9 - . _ ~ is percent-encoded (upper-case hex),
    // a space is "+". UTF-8 text goes byte by byte, so it decodes back to the same text.
    std::string Encode() const;

    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields; }

    // One name or value, encoded the way Encode() does it.
    static std::string EscapeComponent(std::string_view text);

private:
    std::vector<std::pair<std::string, std::string>> fields;
};

} // namespace engine
