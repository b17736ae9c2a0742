// PlayerPrefs: int, float and string values by key, kept in "PlayerPrefs.json" in the persistent
// data folder. Changes are written at the end of the frame in which they happen (and by Save), by
// an atomic replace, so a crash in the middle of a write leaves the previous file intact.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
public:
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes now (normally done at the end of the frame).
    static bool Save();
};

} // namespace engine
