#include "engine/data/PlayerPrefs.h"

#include <map>
#include <variant>

#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/util/AtomicFile.h"

namespace engine {

namespace {

using PrefValue = std::variant<int, float, std::string>;

class PrefsStore final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Storage;
    std::map<std::string, PrefValue, std::less<>> values;
    bool loaded = false;
    bool dirty = false;

    std::filesystem::path File() const { return World::Require().PersistentDataPath() / "PlayerPrefs.json"; }

    void EnsureLoaded() {
        if (loaded) {
            return;
        }
        loaded = true;
        const auto text = ReadFile(File());
        if (!text) {
            return;
        }
        try {
            const JsonValue doc = ParseJson(*text);
            for (const auto& [key, entry] : doc.items()) {
                const std::string type = entry.value("type", "");
                const JsonValue& v = entry["value"];
                if (type == "int" && v.is_number_integer()) {
                    values[key] = v.get<int>();
                } else if (type == "float" && v.is_number()) {
                    values[key] = v.get<float>();
                } else if (type == "string" && v.is_string()) {
                    values[key] = v.get<std::string>();
                }
            }
        } catch (const std::exception& e) {
            // An unreadable store starts empty rather than stopping the game.
            Debug::LogWarning(std::string("PlayerPrefs: ignoring an unreadable file: ") + e.what());
            values.clear();
        }
    }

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
        if (!WriteFileAtomic(File(), doc.dump(2), &error)) {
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
    if (auto it = store.values.find(key); it != store.values.end()) {
        store.values.erase(it);
        store.dirty = true;
    }
}
void PlayerPrefs::DeleteAll() {
    PrefsStore& store = Store();
    store.values.clear();
    store.dirty = true;
}
bool PlayerPrefs::Save() {
    return Store().Write();
}

} // namespace engine
