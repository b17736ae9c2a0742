// JsonHelper: reads the array replies of the back end, which always come wrapped in an object,
// {"Data": [record, record, ...]}, with the engine's JSON reader.
//
//     std::vector<AdPlacementsServer> rows = JsonHelper::FromJson<AdPlacementsServer>(body);
//
// Text that is not a JSON object with a "Data" array throws engine::JsonError, as the engine's
// reader does for malformed text; the callers are waiting routines whose step then ends.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "engine/data/Json.h"

class JsonHelper {
public:
    // The object the back end wraps its arrays in; its single member is "Data".
    template <class T> struct Wrapper {
        std::vector<T> Data;

        template <class V> void Reflect(V& v) { v.Field("Data", Data); }
    };

    template <class T> static std::vector<T> FromJson(std::string_view json) {
        const engine::JsonValue parsed = engine::ParseJson(json);
        // A missing "Data" would otherwise read as an empty array and hide a wrong reply.
        if (!parsed.is_object() || !parsed.contains("Data")) {
            throw engine::JsonError("JsonHelper: expected a JSON object with a \"Data\" array");
        }
        Wrapper<T> wrapper;
        engine::JsonContext ctx;
        engine::ReadJsonValue(parsed, wrapper, ctx);
        return std::move(wrapper.Data);
    }
};
