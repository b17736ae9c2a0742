// Lumo_SaveSystem: writes SaveData::Instance to "SavedGame.json" in the persistent data folder and
// reads it back at start-up. Each save stores a SHA-256 digest of the progress members inside the
// file; a load whose recomputed digest differs throws the progress away and starts afresh.
//
// The file is replaced atomically (temporary file in the same folder, flushed, renamed over the
// old one, folder flushed), so a crash or a full disk in the middle of a save leaves the previous
// save whole. A file that is not readable JSON takes the same reset road as a tampered one.
#pragma once

#include <string>
#include <string_view>

class Lumo_SaveSystem {
public:
    // Stores the digest of the hashed copy in the live record, then writes the live record.
    static void SaveProgress();
    // The pretty-printed JSON of the hashed copy, by the same writer as the file.
    static std::string SaveObjectJSON();
    // SHA-256 over the UTF-8 bytes, 64 lower-case hex digits.
    static std::string HashGenerator(std::string_view saveContent);
    // Loads, verifies or creates the save file into SaveData::Instance.
    static void LoadProgress();
    static void DeleteProgress();

private:
    static std::string GetSavePath();
};
