// The engine's JSON serialiser for records that describe themselves with Reflect().
//
// - ToJson(value, pretty): members in declaration order; enums as integers. A non-finite number
//   throws JsonError rather than becoming null.
// - FromJson<T>(text): a new record with its defaults, then every member present in the text.
// - FromJsonOverwrite(text, record): the same over an existing record.
// Absent members keep their values, unknown members are ignored, malformed text or a member of the
// wrong type throws JsonError. Text from outside is refused beyond kMaxJsonDepth levels of nesting,
// because the library's copy and dump recurse.
//
// Other headers extend the codec for their own types by specialising JsonCodec<T> (Ref<T>, events).
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include "engine/data/Reflect.h"

namespace engine {

using JsonValue = nlohmann::ordered_json;

inline constexpr int kMaxJsonDepth = 128;

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GameObject;

// What a serialiser needs to know beyond the value itself: whether enums travel by name (scene and
// asset files) or as integers (records), and how object references are resolved.
class JsonContext {
public:
    virtual ~JsonContext() = default;
    bool enumsAsNames = false;
    // Called for a reference field; `resolve` binds the field once the referenced object exists and
    // returns false when the object lacks the component the field needs. Plain records ignore them.
    virtual void OnReference(std::string_view /*id*/, std::function<bool(GameObject*)> /*resolve*/) {}
    // Writing a reference: the id of the object, or empty for none.
    virtual std::string IdOf(const GameObject* /*object*/) { return {}; }

    // Member path for error messages ("Players[2].Coins").
    std::string path;
};

// Parses text with the nesting limit; throws JsonError naming the problem.
JsonValue ParseJson(std::string_view text);
// Throws JsonError when `text` nests objects/arrays deeper than `maxDepth`.
void CheckJsonDepth(std::string_view text, int maxDepth = kMaxJsonDepth);
// The text of `value` (pretty with `indent` >= 0, as JsonValue::dump). The library would write an
// infinity or a NaN as null, which no reader of ours takes back as a number: such a value is refused
// instead, with a JsonError naming where it sits ("'Volumes[1]': ..."). The owner of a record keeps
// its numbers finite; in-memory values (component copies) may hold them.
std::string DumpJson(const JsonValue& value, int indent = -1);
// Shortest decimal text of a float, as a double that prints the same ("0.1", not "0.100000001").
double FloatToJsonNumber(float value);
[[noreturn]] void ThrowJsonTypeError(const JsonContext& ctx, std::string_view expected, const JsonValue& got);

template <class T>
struct JsonCodec; // specialise with static Write(const T&, JsonValue&, JsonContext&) and Read(...)

template <class T>
concept HasJsonCodec = requires(const T& c, T& m, JsonValue& j, const JsonValue& cj, JsonContext& ctx) {
    JsonCodec<T>::Write(c, j, ctx);
    JsonCodec<T>::Read(cj, m, ctx);
};

template <class T> void WriteJsonValue(const T& value, JsonValue& out, JsonContext& ctx);
template <class T> void ReadJsonValue(const JsonValue& in, T& value, JsonContext& ctx);

namespace detail {

template <class T> struct JsonWriteVisitor {
    JsonValue& out;
    JsonContext& ctx;
    template <class F> void Field(std::string_view name, const F& value) {
        JsonValue& slot = out[std::string(name)];
        WriteJsonValue(value, slot, ctx);
    }
    template <class M> void Method(std::string_view, M) {}
};

struct JsonReadVisitor {
    const JsonValue& in;
    JsonContext& ctx;
    template <class F> void Field(std::string_view name, F& value) {
        auto it = in.find(name);
        if (it == in.end()) {
            return;
        }
        const std::size_t mark = ctx.path.size();
        if (!ctx.path.empty()) {
            ctx.path += '.';
        }
        ctx.path += name;
        ReadJsonValue(*it, value, ctx);
        ctx.path.resize(mark);
    }
    template <class M> void Method(std::string_view, M) {}
};

template <class T> T ReadInteger(const JsonValue& in, JsonContext& ctx) {
    if (in.is_number_integer()) {
        if (in.is_number_unsigned()) {
            const auto u = in.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                throw JsonError("'" + ctx.path + "': integer out of range");
            }
            return static_cast<T>(u);
        }
        const auto s = in.get<std::int64_t>();
        if (std::cmp_less(s, std::numeric_limits<T>::min()) ||
            std::cmp_greater(s, std::numeric_limits<T>::max())) {
            throw JsonError("'" + ctx.path + "': integer out of range");
        }
        return static_cast<T>(s);
    }
    if (in.is_number_float()) {
        // Writers in other languages print integral values as 5.0; a fraction is a wrong type.
        const double d = in.get<double>();
        if (std::trunc(d) == d && d >= static_cast<double>(std::numeric_limits<T>::min()) &&
            d <= static_cast<double>(std::numeric_limits<T>::max())) {
            return static_cast<T>(d);
        }
    }
    ThrowJsonTypeError(ctx, "integer", in);
}

} // namespace detail

template <class T> void WriteJsonValue(const T& value, JsonValue& out, JsonContext& ctx) {
    if constexpr (HasJsonCodec<T>) {
        JsonCodec<T>::Write(value, out, ctx);
    } else if constexpr (std::is_same_v<T, bool>) {
        out = value;
    } else if constexpr (std::is_enum_v<T>) {
        if constexpr (NamedEnum<T>) {
            if (ctx.enumsAsNames) {
                const std::string_view name = EnumToString(value);
                if (!name.empty()) {
                    out = std::string(name);
                    return;
                }
            }
        }
        out = static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
        out = value;
    } else if constexpr (std::is_same_v<T, float>) {
        out = FloatToJsonNumber(value);
    } else if constexpr (std::is_same_v<T, double>) {
        out = value;
    } else if constexpr (std::is_same_v<T, std::string>) {
        out = value;
    } else if constexpr (IsOptional<T>::value) {
        if (value) {
            WriteJsonValue(*value, out, ctx);
        } else {
            out = nullptr;
        }
    } else if constexpr (IsVector<T>::value) {
        out = JsonValue::array();
        for (const auto& item : value) {
            JsonValue element;
            WriteJsonValue(item, element, ctx);
            out.push_back(std::move(element));
        }
    } else if constexpr (Reflectable<T>) {
        out = JsonValue::object();
        detail::JsonWriteVisitor<T> visitor{out, ctx};
        const_cast<T&>(value).Reflect(visitor); // Reflect is non-const because readers share it
    } else {
        static_assert(sizeof(T) == 0, "This type cannot be serialised: give it a Reflect(visitor) member or "
                                      "specialise engine::JsonCodec<T>.");
    }
}

template <class T> void ReadJsonValue(const JsonValue& in, T& value, JsonContext& ctx) {
    if constexpr (HasJsonCodec<T>) {
        JsonCodec<T>::Read(in, value, ctx);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!in.is_boolean()) {
            ThrowJsonTypeError(ctx, "boolean", in);
        }
        value = in.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
        if constexpr (NamedEnum<T>) {
            if (in.is_string()) {
                if (!EnumFromString(in.get_ref<const std::string&>(), value)) {
                    throw JsonError("'" + ctx.path + "': unknown enumerator \"" + in.get<std::string>() +
                                    "\"");
                }
                return;
            }
        }
        using U = std::underlying_type_t<T>;
        value = static_cast<T>(detail::ReadInteger<U>(in, ctx));
    } else if constexpr (std::is_integral_v<T>) {
        value = detail::ReadInteger<T>(in, ctx);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!in.is_number()) {
            ThrowJsonTypeError(ctx, "number", in);
        }
        const double d = in.get<double>();
        if constexpr (std::is_same_v<T, float>) {
            // Beyond float's range (1e39) the cast is undefined; the nearest float is an infinity.
            if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
                constexpr float infinity = std::numeric_limits<float>::infinity();
                value = d > 0 ? infinity : -infinity;
                return;
            }
        }
        value = static_cast<T>(d);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!in.is_string()) {
            ThrowJsonTypeError(ctx, "string", in);
        }
        value = in.get<std::string>();
    } else if constexpr (IsOptional<T>::value) {
        if (in.is_null()) {
            value.reset();
        } else {
            typename T::value_type inner{};
            ReadJsonValue(in, inner, ctx);
            value = std::move(inner);
        }
    } else if constexpr (IsVector<T>::value) {
        if (!in.is_array()) {
            ThrowJsonTypeError(ctx, "array", in);
        }
        // Elements are read in place: reference fields inside them register their address with the
        // context, and moving the finished vector keeps its buffer.
        T result(in.size());
        const std::size_t mark = ctx.path.size();
        for (std::size_t i = 0; i < in.size(); ++i) {
            ctx.path += '[' + std::to_string(i) + ']';
            if constexpr (std::is_same_v<typename T::value_type, bool>) {
                bool flag = false;
                ReadJsonValue(in[i], flag, ctx);
                result[i] = flag;
            } else {
                ReadJsonValue(in[i], result[i], ctx);
            }
            ctx.path.resize(mark);
        }
        value = std::move(result);
    } else if constexpr (Reflectable<T>) {
        if (!in.is_object()) {
            ThrowJsonTypeError(ctx, "object", in);
        }
        detail::JsonReadVisitor visitor{in, ctx};
        value.Reflect(visitor);
    } else {
        static_assert(sizeof(T) == 0,
                      "This type cannot be deserialised: give it a Reflect(visitor) member or "
                      "specialise engine::JsonCodec<T>.");
    }
}

// glm vectors and quaternions travel as arrays of numbers.
template <glm::length_t N> struct JsonCodec<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static void Write(const V& v, JsonValue& out, JsonContext&) {
        out = JsonValue::array();
        for (glm::length_t i = 0; i < N; ++i) {
            out.push_back(FloatToJsonNumber(v[i]));
        }
    }
    static void Read(const JsonValue& in, V& v, JsonContext& ctx) {
        if (!in.is_array() || in.size() != static_cast<std::size_t>(N)) {
            ThrowJsonTypeError(ctx, "array of " + std::to_string(N) + " numbers", in);
        }
        V result{};
        for (glm::length_t i = 0; i < N; ++i) {
            ReadJsonValue(in[static_cast<std::size_t>(i)], result[i], ctx);
        }
        v = result;
    }
};

template <> struct JsonCodec<glm::quat> {
    static void Write(const glm::quat& q, JsonValue& out, JsonContext&);
    static void Read(const JsonValue& in, glm::quat& q, JsonContext& ctx);
};

namespace Json {

template <class T> std::string ToJson(const T& value, bool pretty = false) {
    JsonContext ctx;
    JsonValue out;
    WriteJsonValue(value, out, ctx);
    return DumpJson(out, pretty ? 4 : -1);
}

template <class T> void FromJsonOverwrite(std::string_view text, T& record) {
    const JsonValue parsed = ParseJson(text);
    JsonContext ctx;
    if constexpr (std::is_copy_constructible_v<T>) {
        // Read into a copy so that a wrong member half-way through leaves the record as it was.
        T staged = record;
        ReadJsonValue(parsed, staged, ctx);
        record = std::move(staged);
    } else {
        ReadJsonValue(parsed, record, ctx);
    }
}

template <class T> T FromJson(std::string_view text) {
    T record{};
    FromJsonOverwrite(text, record);
    return record;
}

} // namespace Json
} // namespace engine
