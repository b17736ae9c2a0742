// Lumo_SaveSystem: writes SaveData::Instance to "SavedGame.json" in the persistent data folder and
// reads it back at start-up. Each save stores a SHA-256 digest of the progress members inside the
// file; a load whose recomputed digest differs throws the progress away and starts afresh.
//
// The file is replaced atomically (temporary file in the same folder, flushed, renamed over the
// old one, folder flushed), so a crash or a full disk in the middle of a save leaves the previous
// save whole; temporary files left by a killed process are removed at the next start-up.
//
// What a load does with the file:
// - none there: the default record is written (and "created" logged only when that worked);
// - read whole and a valid save with a matching digest: loaded;
// - read whole but not a save record, or its digest differs: progress reset (tampering);
// - not read whole (no permission, an I/O error, a folder, FIFO or device, beyond the size cap):
//   the run goes on with a fresh record in memory and the file is left alone. A later save writes
//   only once there is progress to keep (the level or the coins differ from the fresh record's;
//   player records filled in at start-up, ad counters and volumes are no progress), and only
//   after the file was read a second time and failed the same way (same kind, same system error):
//   a fault that lasts is taken as the file being lost; a file that fails differently is kept and
//   its new failure becomes the one the next attempt compares with. If the second read finds a
//   valid save, that save is taken into memory in place of this run's progress and nothing is lost
//   on disk; if it finds a file read whole but invalid, this run's progress replaces it.
#pragma once

#include <string>
#include <string_view>

// What LoadProgress did; the log says the same for people.
enum class SaveLoadResult {
    Loaded,       // the file's progress is in SaveData::Instance
    Created,      // no file: the default record was written
    CreateFailed, // no file, and writing the default record failed (the error is logged)
    Reset,        // the file was invalid or tampered with: progress reset and saved afresh
    Unreadable,   // the file could not be read: fresh progress in memory, the file left alone
};

class Lumo_SaveSystem {
public:
    // Stores the digest of the hashed copy in the live record, then writes the live record. True
    // when the file now holds it; false when the write failed (logged as an error) or was held back
    // because the file on disk could not be read at start-up (see above).
    static bool SaveProgress();
    // The pretty-printed JSON of the hashed copy, by the same writer as the file.
    static std::string SaveObjectJSON();
    // SHA-256 over the UTF-8 bytes, 64 lower-case hex digits.
    static std::string HashGenerator(std::string_view saveContent);
    // Loads, verifies or creates the save file into SaveData::Instance. Also removes temporary files
    // of interrupted writes from the persistent data folder.
    static SaveLoadResult LoadProgress();
    static void DeleteProgress();

private:
    static std::string GetSavePath();
};
