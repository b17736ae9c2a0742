// ParseJson builds its values from the library's parse events: the result must be exactly what the
// library's own parser makes, down to member order, repeated keys and number types.
#include <string>

#include <gtest/gtest.h>

#include "engine/data/Json.h"

using engine::JsonError;
using engine::JsonValue;
using engine::ParseJson;

TEST(JsonParse, BuildsWhatTheLibraryBuilds) {
    // Covers the edges where a parser built on events can go wrong: the largest unsigned and
    // smallest signed 64-bit integers, negative zero, empty containers at several depths, and a
    // key whose second value has another type than its first.
    const char* texts[] = {
        "null",
        "true",
        "-0",
        "3",
        "18446744073709551615",
        "-9223372036854775808",
        "1.5e300",
        "\"text with \\u00e9 and \\n\"",
        "[]",
        "{}",
        "[[], {}, [[]], [{}], {\"a\": []}]",
        R"({"z": 1, "a": 2, "m": {"y": [1, 2.5, "x", null, true], "b": {}}})",
        R"({"dup": 1, "other": 2, "dup": {"inner": [3]}})",
        R"({"objects": [{"id": "a", "transform": {"position": [1, 2, 3]}}, {"id": "b", "parent": "a"}]})",
        "  \n\t[1 ,2\n,3 ]  ",
    };
    for (const char* text : texts) {
        const JsonValue ours = ParseJson(text);
        const JsonValue theirs = JsonValue::parse(text);
        EXPECT_EQ(ours, theirs) << text;
        // Equality alone is too weak, since the library treats 3 and 3.0 as equal. The dump shows
        // member order and nested number forms, and type() tells signed from unsigned at the top
        // level.
        EXPECT_EQ(ours.dump(), theirs.dump()) << text;
        EXPECT_EQ(ours.type(), theirs.type()) << text;
    }
}

TEST(JsonParse, MalformedTextThrowsWithTheLibrarysReason) {
    const char* texts[] = {"", "[1, 2", "{\"a\" 1}", "[1] [2]", "{\"a\": tru}", "1e999", "\"\\x\"", "[,]"};
    for (const char* text : texts) {
        std::string reason;
        try {
            // The library is asked first, so the expected reason is its own wording and not a text
            // fixed here.
            const JsonValue parsed = JsonValue::parse(text);
            ADD_FAILURE() << "the library took " << parsed.dump();
        } catch (const nlohmann::json::exception& e) {
            reason = e.what();
        }
        // If the library accepted the text there is no reason to compare with, and the test stops.
        ASSERT_FALSE(reason.empty()) << text;
        try {
            const JsonValue parsed = ParseJson(text);
            ADD_FAILURE() << "no error for " << text << ": " << parsed.dump();
        } catch (const JsonError& e) {
            EXPECT_EQ(std::string(e.what()), "malformed JSON: " + reason) << text;
        }
    }
}
