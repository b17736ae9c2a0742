// The engine's JSON reader: any text is parsed or refused with JsonError; what parses writes out,
// reads back and writes out again to the same text; a typed record read from the text writes out
// something the reader takes back as the same record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

struct Inner {
    int32_t Count = 0;
    std::string Label;
    template <class V> void Reflect(V& v) {
        v.Field("Count", Count);
        v.Field("Label", Label);
    }
};

// One member of each kind the game's records use.
struct Record {
    bool Flag = false;
    int32_t Number = 0;
    int64_t Big = 0;
    float Ratio = 0.0f;
    double Precise = 0.0;
    std::string Text;
    std::optional<std::string> Maybe;
    std::vector<int32_t> Numbers;
    std::vector<Inner> Items;
    template <class V> void Reflect(V& v) {
        v.Field("Flag", Flag);
        v.Field("Number", Number);
        v.Field("Big", Big);
        v.Field("Ratio", Ratio);
        v.Field("Precise", Precise);
        v.Field("Text", Text);
        v.Field("Maybe", Maybe);
        v.Field("Numbers", Numbers);
        v.Field("Items", Items);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::JsonValue first;
    try {
        first = engine::ParseJson(text);
    } catch (const engine::JsonError&) {
        return 0;
    }
    // Write, read, write: the two written texts are the same.
    const std::string written = first.dump(-1, ' ', false, engine::JsonValue::error_handler_t::replace);
    engine::JsonValue second;
    try {
        second = engine::ParseJson(written);
    } catch (const engine::JsonError& e) {
        fuzz::Fail(std::string("the reader refuses what the writer wrote: ") + e.what());
    }
    fuzz::Check(second.dump(-1, ' ', false, engine::JsonValue::error_handler_t::replace) == written,
                "write-read-write changed the text");

    // A typed record: what is read is written so that it reads back the same.
    Record record;
    try {
        record = engine::Json::FromJson<Record>(text);
    } catch (const engine::JsonError&) {
        return 0;
    }
    std::string recordText;
    try {
        recordText = engine::Json::ToJson(record);
    } catch (const engine::JsonError&) {
        return 0; // the writer may refuse (a non-finite number), but never write what it cannot read
    }
    Record again;
    try {
        again = engine::Json::FromJson<Record>(recordText);
    } catch (const engine::JsonError& e) {
        fuzz::Fail(std::string("the record reader refuses what the record writer wrote: ") + e.what() + "\n" +
                   recordText);
    }
    fuzz::Check(engine::Json::ToJson(again) == recordText, "record write-read-write changed the text");
    return 0;
}
