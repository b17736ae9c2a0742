/*
 * Turns JSON text into value trees and back, and holds the parts of the codec that need no
 * templates. ParseJson first scans the raw characters for nesting depth, then lets the library's
 * event parser drive a builder that assembles the tree from its leaves upwards. DumpJson goes the
 * other way: it searches the whole tree for a number JSON cannot express before it writes a
 * character. Malformed text, excess depth, wrong types and non-finite numbers are reported as
 * JsonError.
 */
#include "engine/data/Json.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace engine {

// Counts brackets in one pass without recursing, so deep input costs no stack here. It does not
// check that brackets match; that is left to the parser. With maxDepth 1, "[[" throws at the
// second bracket, while "[][]" passes because depth falls back to 0 in between.
void CheckJsonDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so that \" does not end the string. A
                // backslash at the very end of the text only moves i past the end, and the loop
                // stops.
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

namespace {

// Builds the same value as the library's own parser from its events, but makes every object and
// array once its size is known: the library grows each one element by element (four allocations
// for a five-member object), which was a fifth of parsing a large scene and half of freeing it.
class JsonBuilder {
public:
    JsonValue result;
    std::string error;

    bool null() { return Put(JsonValue(nullptr)); }
    bool boolean(bool value) { return Put(JsonValue(value)); }
    bool number_integer(JsonValue::number_integer_t value) { return Put(JsonValue(value)); }
    bool number_unsigned(JsonValue::number_unsigned_t value) { return Put(JsonValue(value)); }
    bool number_float(JsonValue::number_float_t value, const std::string&) { return Put(JsonValue(value)); }
    bool string(std::string& value) { return Put(JsonValue(value)); }
    bool binary(JsonValue::binary_t& value) { return Put(JsonValue::binary(value)); }
    bool start_object(std::size_t) {
        // Marks where this container's children begin on the two shared stacks. For
        // {"a":1,"b":[2,3]} the object opens at values 0, keys 0 and the array at values 1, keys
        // 2. Closing the array replaces 2 and 3 with one value, so the object then finds two
        // values for its two keys.
        open.push_back(Open{values.size(), keys.size()});
        return true;
    }
    bool key(std::string& name) {
        keys.push_back(name);
        return true;
    }
    bool end_object() {
        // The entry must be popped before Put runs: Put looks at the innermost open container,
        // which has to be the parent by then, or none for the root.
        const Open at = open.back();
        open.pop_back();
        JsonValue object = JsonValue::object();
        object.get_ref<JsonValue::object_t&>().reserve(values.size() - at.values);
        for (std::size_t v = at.values, k = at.keys; v < values.size(); ++v, ++k) {
            object[std::move(keys[k])] = std::move(values[v]); // a repeated key: the last value wins
        }
        values.resize(at.values);
        keys.resize(at.keys);
        return Put(std::move(object));
    }
    bool start_array(std::size_t) {
        open.push_back(Open{values.size(), keys.size()});
        return true;
    }
    bool end_array() {
        const Open at = open.back();
        open.pop_back();
        JsonValue array = JsonValue::array();
        auto& items = array.get_ref<JsonValue::array_t&>();
        items.reserve(values.size() - at.values);
        for (std::size_t v = at.values; v < values.size(); ++v) {
            items.push_back(std::move(values[v]));
        }
        // Keys need no trimming here, since objects among the elements removed their own when they
        // closed.
        values.resize(at.values);
        return Put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
        error = e.what();
        // Returning false makes sax_parse stop and return false, which leads ParseJson to its
        // throw.
        return false;
    }

private:
    struct Open {
        std::size_t values;
        std::size_t keys;
    };
    bool Put(JsonValue&& value) {
        if (open.empty()) {
            result = std::move(value);
        } else {
            values.push_back(std::move(value));
        }
        return true;
    }
    std::vector<JsonValue> values; // members and elements of the objects and arrays still open
    std::vector<std::string> keys;
    std::vector<Open> open;
};

} // namespace

JsonValue ParseJson(std::string_view text) {
    // Must come before the tree is built, because later walks over it, FindNonFinite among them,
    // recurse once per level.
    CheckJsonDepth(text);
    JsonBuilder builder;
    bool ok = false;
    try {
        ok = JsonValue::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception& e) {
        builder.error = e.what();
    }
    if (!ok) {
        throw JsonError("malformed JSON: " + builder.error);
    }
    // The result is a member, not a local variable, so without std::move the return would copy the
    // whole tree.
    return std::move(builder.result);
}

namespace {

// The first non-finite number in `value`, depth first, with its member path; false when none.
bool FindNonFinite(const JsonValue& value, std::string& path) {
    if (value.is_number_float()) {
        return !std::isfinite(value.get<double>());
    }
    // Each step is cut back to this length after a fruitless visit. On success the path is left as
    // it stands, so for {"Volumes":[1,inf]} the caller receives Volumes[1].
    const std::size_t mark = path.size();
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            path += (path.empty() ? "" : ".") + key;
            if (FindNonFinite(member, path)) {
                return true;
            }
            path.resize(mark);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            path += '[' + std::to_string(i) + ']';
            if (FindNonFinite(value[i], path)) {
                return true;
            }
            path.resize(mark);
        }
    }
    return false;
}

} // namespace

std::string DumpJson(const JsonValue& value, int indent) {
    std::string path;
    if (FindNonFinite(value, path)) {
        throw JsonError((path.empty() ? std::string("value") : "'" + path + "'") +
                        ": a non-finite number cannot be written as JSON");
    }
    return value.dump(indent);
}

// A plain cast would carry the float's rounding error into the double: 0.1f becomes 0.10000000149.
// Going through the shortest text, "0.1", gives the double nearest to 0.1 instead, and that prints
// as 0.1.
double FloatToJsonNumber(float value) {
    if (!std::isfinite(value)) {
        return static_cast<double>(value); // kept in memory; DumpJson refuses to write it
    }
    char buffer[32];
    // The result is not null-terminated by to_chars, but strtod needs a terminator, hence the one
    // written at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

void ThrowJsonTypeError(const JsonContext& ctx, std::string_view expected, const JsonValue& got) {
    // An empty path means the root value itself is wrong. Otherwise the message reads like
    // 'Players[2].Coins': expected integer, got string.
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
    // The array holds x, y, z, w, while this constructor takes w first: [0,0,0,1] becomes
    // quat(1,0,0,0), the identity. Since v is read in full beforehand, q is unchanged if the input
    // throws.
    q = glm::quat(v.w, v.x, v.y, v.z);
}

} // namespace engine
