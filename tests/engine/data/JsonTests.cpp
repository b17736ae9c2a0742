/*
 * Pins the JSON form of reflected records: what text they become, what text they accept, and what
 * happens to a target when reading fails. Most tests start from a Record with its in-class
 * defaults, change a few members and compare the outcome after a trip through Json::ToJson and
 * Json::FromJson. Others go below that level to ParseJson, DumpJson and the
 * WriteJsonValue/ReadJsonValue pair, where values never become text. Refusals are expected as
 * JsonError, and where the message is checked it must name the offending member.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "engine/data/Json.h"

using namespace engine;

namespace {

// The gap between 1 and 7 lets a test tell the stored value of Auto from its position, which would
// be 2.
enum class Mode { Off = 0, On = 1, Auto = 7 };

struct Inner {
    std::int32_t Level = 1;
    bool Unlocked = false;
    // One template serves both directions: Field receives a reference, so a writing visitor can
    // read the member and a reading one can assign it.
    template <class V> void Reflect(V& v) {
        v.Field("Level", Level);
        v.Field("Unlocked", Unlocked);
    }
    bool operator==(const Inner&) const = default;
};

// The defaults are test data too: 0.1f and 1.0 / 3.0 have no exact binary form, so digits lost on
// the way would break operator==.
struct Record {
    std::int32_t Coins = 100;
    float Volume = 0.1f;
    double Precise = 1.0 / 3.0;
    std::string Name = "default";
    std::optional<std::string> Nick;
    Mode State = Mode::On;
    std::vector<Inner> Players;
    std::vector<std::string> Tags;
    template <class V> void Reflect(V& v) {
        v.Field("Coins", Coins);
        v.Field("Volume", Volume);
        v.Field("Precise", Precise);
        v.Field("Name", Name);
        v.Field("Nick", Nick);
        v.Field("State", State);
        v.Field("Players", Players);
        v.Field("Tags", Tags);
    }
    bool operator==(const Record&) const = default;
};

} // namespace

TEST(Json, MembersInDeclarationOrderAndExactRoundTrip) {
    Record r;
    r.Coins = -5;
    r.Volume = -80.0f;
    r.Name = "Grüße \"quoted\"\n";
    r.Nick = "n";
    r.State = Mode::Auto;
    r.Players = {{1, true}, {2, false}};
    r.Tags = {"a", ""};
    const std::string text = Json::ToJson(r);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check, and it pins the order of the first two members.
    EXPECT_EQ(text.rfind("{\"Coins\":-5,\"Volume\":-80.0,", 0), 0u) << text;
    EXPECT_NE(text.find("\"State\":7"), std::string::npos) << "enums travel as integers";
    EXPECT_EQ(Json::FromJson<Record>(text), r);
    EXPECT_EQ(Json::ToJson(Json::FromJson<Record>(text)), text);
    // Widened to double, 0.1f is about 0.10000000149; the trailing comma in the pattern catches
    // those extra digits.
    EXPECT_NE(Json::ToJson(Record{}).find("\"Volume\":0.1,"), std::string::npos) << "floats print shortest";
    EXPECT_EQ(Json::ToJson(r, true), Json::ToJson(Json::FromJson<Record>(Json::ToJson(r, true)), true));
}

TEST(Json, AbsentMembersKeepValuesUnknownOnesAreIgnored) {
    Record r = Json::FromJson<Record>(R"({"Name":"x","Unknown":{"deep":[1,2]}})");
    EXPECT_EQ(r.Name, "x");
    EXPECT_EQ(r.Coins, 100);
    Record over;
    over.Coins = 5;
    // The target already holds 5, so keeping 5 rather than the default 100 shows that overwriting
    // does not reset it first.
    Json::FromJsonOverwrite(R"({"Tags":["t"]})", over);
    EXPECT_EQ(over.Coins, 5);
    EXPECT_EQ(over.Tags, (std::vector<std::string>{"t"}));
}

TEST(Json, MalformedTextAndWrongTypesThrow) {
    // Broken syntax, a root that is no object, and members of the wrong type. 4294967296 is 2^32,
    // which would wrap to 0 if it were cut to 32 bits.
    const char* bad[] = {
        "",
        "{",
        "{\"Coins\":1,}",
        "[1,2]",
        "{\"Coins\":\"5\"}",
        "{\"Coins\":1.5}",
        "{\"Coins\":4294967296}",
        "{\"Name\":5}",
        "{\"Players\":{}}",
        "{\"Players\":[{\"Unlocked\":1}]}",
        "{\"Volume\":true}",
        "{\"Tags\":[null]}",
        "\x01\x02garbage",
    };
    for (const char* text : bad) {
        Record r;
        // 42 is neither the default nor a value in the texts, so both a reset and a partial write
        // would show.
        r.Coins = 42;
        EXPECT_THROW(Json::FromJsonOverwrite(text, r), JsonError) << text;
        EXPECT_EQ(r.Coins, 42) << "a failed read leaves the record as it was: " << text;
    }
    EXPECT_EQ(Json::FromJson<Record>("{\"Coins\":5.0}").Coins, 5) << "an integral number is an integer";
}

TEST(Json, NestingBeyondTheLimitIsRefused) {
    std::string deep(200, '[');
    deep += std::string(200, ']');
    EXPECT_THROW(ParseJson(deep), JsonError);
    // One object around 100 arrays is 101 levels and must pass, while 200 must not; the limit may
    // lie anywhere from 101 to 199.
    std::string ok = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_NO_THROW(ParseJson(ok));
    // Brackets inside strings do not count.
    EXPECT_NO_THROW(ParseJson("{\"s\":\"" + std::string(500, '[') + "\"}"));
}

TEST(Json, ErrorsNameTheMember) {
    try {
        // The first player is valid, so the index 1 in the path has to come from counting
        // elements.
        Json::FromJson<Record>(R"({"Players":[{"Level":1},{"Level":"two"}]})");
        FAIL() << "expected a JsonError";
    } catch (const JsonError& e) {
        EXPECT_NE(std::string(e.what()).find("Players[1].Level"), std::string::npos) << e.what();
    }
}

// The library writes an infinity or a NaN as null, which reads back as no number at all: the writer
// refuses such a record instead, naming the member. In memory the value passes as it is.
TEST(Json, NonFiniteNumbersAreRefusedByTheWriter) {
    struct Case {
        const char* name;
        std::function<void(Record&)> change;
        const char* where;
    };
    const Case cases[] = {
        {"float infinity", [](Record& r) { r.Volume = std::numeric_limits<float>::infinity(); }, "'Volume'"},
        {"double NaN", [](Record& r) { r.Precise = std::nan(""); }, "'Precise'"},
        {"double -infinity", [](Record& r) { r.Precise = -std::numeric_limits<double>::infinity(); },
         "'Precise'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        c.change(r);
        for (bool pretty : {false, true}) {
            try {
                const std::string text = Json::ToJson(r, pretty);
                // Reached only if no exception came; being non-fatal, it lets the other layout and
                // the remaining cases still run.
                ADD_FAILURE() << "written as " << text;
            } catch (const JsonError& e) {
                EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
            }
        }
        JsonContext ctx;
        JsonValue inMemory;
        WriteJsonValue(r, inMemory, ctx);
        Record back;
        ReadJsonValue(inMemory, back, ctx);
        // NaN is unequal even to itself, so operator== on the records could not be used for that
        // case.
        EXPECT_EQ(std::isnan(back.Precise), std::isnan(r.Precise));
    }
    JsonValue nested = JsonValue::parse(R"({"a":[1,{"b":2.5}]})");
    // The value sits in an object inside an array inside an object, so the check has to walk the
    // whole tree.
    nested["a"][1]["b"] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(DumpJson(nested), JsonError);
    nested["a"][1]["b"] = 2.5;
    EXPECT_EQ(DumpJson(nested), R"({"a":[1,{"b":2.5}]})");
}
