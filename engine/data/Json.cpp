#include "engine/data/Json.h"

#include <cstdlib>

namespace engine {

void CheckJsonDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            if (++depth > maxDepth) {
                throw JsonError("JSON nests deeper than " + std::to_string(maxDepth) + " levels");
            }
            break;
        case '}':
        case ']':
            --depth;
            break;
        default:
            break;
        }
    }
}

JsonValue ParseJson(std::string_view text) {
    CheckJsonDepth(text);
    try {
        return JsonValue::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(std::string("malformed JSON: ") + e.what());
    }
}

double FloatToJsonNumber(float value) {
    if (!std::isfinite(value)) {
        return static_cast<double>(value); // the library writes these as null
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

void ThrowJsonTypeError(const JsonContext& ctx, std::string_view expected, const JsonValue& got) {
    std::string where = ctx.path.empty() ? std::string("value") : "'" + ctx.path + "'";
    throw JsonError(where + ": expected " + std::string(expected) + ", got " + got.type_name());
}

void JsonCodec<glm::quat>::Write(const glm::quat& q, JsonValue& out, JsonContext&) {
    out = JsonValue::array(
        {FloatToJsonNumber(q.x), FloatToJsonNumber(q.y), FloatToJsonNumber(q.z), FloatToJsonNumber(q.w)});
}

void JsonCodec<glm::quat>::Read(const JsonValue& in, glm::quat& q, JsonContext& ctx) {
    glm::vec4 v;
    JsonCodec<glm::vec4>::Read(in, v, ctx);
    q = glm::quat(v.w, v.x, v.y, v.z);
}

} // namespace engine
