/*
 * Keeps typed key/value settings in memory and mirrors them to a JSON file. The static PlayerPrefs
 * calls go through Store(), which fetches the world's PrefsStore and loads the file on first use,
 * so a world has to exist before a call. Setters and deletes change the map and set a dirty flag;
 * EndFrame and Shutdown write the file when that flag is set, and Save writes at once. An entry
 * keeps the type it was stored with, and reading it as another type gives the caller's default.
 */
#include "engine/data/PlayerPrefs.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <variant>

#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/BoundedFile.h"

namespace engine {

namespace {

using PrefValue = std::variant<int, float, std::string>;

class PrefsStore final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Storage;
    // The transparent comparator lets find and count take a string_view without building a
    // std::string.
    std::map<std::string, PrefValue, std::less<>> values;
    bool loaded = false;
    // True while the map holds changes that no successful write has covered.
    bool dirty = false;

    std::filesystem::path File() const { return World::Require().PersistentDataPath() / "PlayerPrefs.json"; }

    void EnsureLoaded() {
        if (loaded) {
            return;
        }
        // Set before the read, so a missing or broken file is tried once and not again on each
        // access.
        loaded = true;
        const BoundedRead read = ReadFileBounded(File());
        if (read.status == BoundedReadStatus::NotFound) {
            return;
        }
        if (!read.Ok()) {
            Debug::LogWarning("PlayerPrefs: ignoring an unreadable file: " + read.reason);
            return;
        }
        try {
            const JsonValue doc = ParseJson(read.content);
            if (!doc.is_object()) {
                throw JsonError(std::string("expected an object of entries, got ") + doc.type_name());
            }
            for (const auto& [key, entry] : doc.items()) {
                // A malformed entry is dropped on its own and the rest still load. It is not in
                // the map, so the next write leaves it out of the file.
                if (!ReadEntry(key, entry)) {
                    Debug::LogWarning("PlayerPrefs: skipping the malformed entry '" + key +
                                      "' (it needs a \"type\" of int, float or string and a \"value\" of "
                                      "that type)");
                }
            }
        } catch (const std::exception& e) {
            // An unreadable store starts empty rather than stopping the game.
            Debug::LogWarning(std::string("PlayerPrefs: ignoring an unreadable file: ") + e.what());
            // Drops the entries stored before the exception, so the store is not left half loaded.
            values.clear();
        }
    }

    // One entry, {"type": "int", "value": 3}; false (and nothing stored) when it is not one.
    bool ReadEntry(const std::string& key, const JsonValue& entry) {
        if (!entry.is_object()) {
            return false;
        }
        const auto type = entry.find("type");
        const auto value = entry.find("value");
        if (type == entry.end() || value == entry.end() || !type->is_string()) {
            return false;
        }
        const std::string& name = type->get_ref<const std::string&>();
        // The range is checked before get<int>, which would narrow a larger number without an
        // error.
        if (name == "int" && value->is_number_integer() && IntFits(*value)) {
            values[key] = value->get<int>();
        } else if (name == "float" && value->is_number() && FloatFits(value->get<double>())) {
            // is_number covers integers too, so a hand-written 3 loads as 3.0f.
            values[key] = static_cast<float>(value->get<double>());
        } else if (name == "string" && value->is_string()) {
            values[key] = value->get<std::string>();
        } else {
            return false;
        }
        return true;
    }

    // Refuses a double with no finite float near it: 1e39 fails, since the largest float is about
    // 3.4e38.
    static bool FloatFits(double d) {
        return std::isfinite(d) && std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max());
    }

    // The parser keeps non-negative integers as unsigned, and those are compared as uint64:
    // 3000000000 exceeds 2147483647 and is refused. Read as int64, a value of 2^63 or more would
    // turn negative. Negative numbers take the second branch.
    static bool IntFits(const JsonValue& v) {
        if (v.is_number_unsigned()) {
            return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
        }
        const auto i = v.get<std::int64_t>();
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    }

    // Rebuilds the whole document from the map, whether or not dirty is set.
    bool Write() {
        JsonValue doc = JsonValue::object();
        for (const auto& [key, value] : values) {
            JsonValue entry = JsonValue::object();
            if (const int* i = std::get_if<int>(&value)) {
                entry["type"] = "int";
                entry["value"] = *i;
            } else if (const float* f = std::get_if<float>(&value)) {
                entry["type"] = "float";
                entry["value"] = FloatToJsonNumber(*f);
            } else {
                entry["type"] = "string";
                entry["value"] = std::get<std::string>(value);
            }
            doc[key] = std::move(entry);
        }
        std::string error;
        // A failure leaves dirty as it was, so after a change the next EndFrame tries again.
        if (!WriteFileAtomic(File(), DumpJson(doc, 2), &error)) {
            Debug::LogError("PlayerPrefs: could not be saved: " + error);
            return false;
        }
        dirty = false;
        return true;
    }

    void EndFrame() override {
        if (dirty) {
            Write();
        }
    }
    void Shutdown() override { EndFrame(); }
};

PrefsStore& Store() {
    PrefsStore& store = World::Require().Service<PrefsStore>();
    store.EnsureLoaded();
    return store;
}

// get_if does not convert between types: after SetInt("n", 3), GetFloat("n", 1) returns 1, not 3.
template <class T> T Read(std::string_view key, T fallback) {
    PrefsStore& store = Store();
    auto it = store.values.find(key);
    if (it == store.values.end()) {
        return fallback;
    }
    if (const T* value = std::get_if<T>(&it->second)) {
        return *value;
    }
    return fallback; // asked as another type than stored
}

// Replaces the old value together with its type, and marks the store dirty even if the value is
// the same.
void Put(std::string_view key, PrefValue value) {
    PrefsStore& store = Store();
    store.values[std::string(key)] = std::move(value);
    store.dirty = true;
}

} // namespace

void PlayerPrefs::SetInt(std::string_view key, int value) {
    Put(key, value);
}
int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    return Read<int>(key, defaultValue);
}
void PlayerPrefs::SetFloat(std::string_view key, float value) {
    // The store is JSON, which has no infinity or NaN; such a value is a fault of the caller.
    if (!std::isfinite(value)) {
        Debug::LogError("PlayerPrefs.SetFloat: '" + std::string(key) +
                        "' is not a finite number; not stored");
        return;
    }
    Put(key, value);
}
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    return Read<float>(key, defaultValue);
}
void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    Put(key, std::string(value));
}
std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Read<std::string>(key, std::string(defaultValue));
}
bool PlayerPrefs::HasKey(std::string_view key) {
    return Store().values.count(key) != 0;
}
void PlayerPrefs::DeleteKey(std::string_view key) {
    PrefsStore& store = Store();
    // Deleting an absent key leaves dirty alone and so causes no write.
    if (auto it = store.values.find(key); it != store.values.end()) {
        store.values.erase(it);
        store.dirty = true;
    }
}
void PlayerPrefs::DeleteAll() {
    PrefsStore& store = Store();
    store.values.clear();
    // The next write stores an empty object; the file itself is not removed.
    store.dirty = true;
}
bool PlayerPrefs::Save() {
    return Store().Write();
}

} // namespace engine
