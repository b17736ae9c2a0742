#include "game/foundation/Lumo_SaveSystem.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/WorldStatic.h"
#include "engine/data/Json.h"
#include "engine/digest/Sha256Hex.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/BoundedFile.h"
#include "game/foundation/SaveData.h"
#include "game/foundation/SharedUtils.h"

namespace {

// Contents: the live record; reading and checking a file; the hold on saves after a failed read.

// The live record; screens may call a save before anything created it, which is a wiring fault.
SaveData* Live(std::string_view operation) {
    SaveData* record = SaveData::Instance.Get().get();
    if (record == nullptr) {
        engine::Debug::LogError(std::string("Lumo_SaveSystem.") + std::string(operation) +
                                ": there is no progress record (GameManager::InitializeGame not called yet)");
    }
    return record;
}

// The digest of a record's progress members, as SaveObjectJSON computes it for the live record.
std::string DigestOf(const SaveData& record) {
    const SaveData hashed(record.Level, record.Coins, record.PlayersData, record.TesselAdsCounter,
                          record.TesselAdsConditionalCounter);
    return engine::Sha256Hex(engine::Json::ToJson(hashed, true));
}

// Volumes are outside the digest, so an edited or overflowing one says nothing about the progress:
// a non-finite volume becomes the default and the progress stays.
void KeepVolumesFinite(SaveData& record, std::string_view where) {
    const SaveData defaults;
    auto keep = [&](float& volume, float fallback, std::string_view name) {
        if (!std::isfinite(volume)) {
            engine::Debug::LogWarning("Lumo_SaveSystem: " + std::string(name) + " " + std::string(where) +
                                      " is not a finite number; using " + std::to_string(fallback));
            volume = fallback;
        }
    };
    keep(record.MusicVolume, defaults.MusicVolume, "MusicVolume");
    keep(record.SFXVolume, defaults.SFXVolume, "SFXVolume");
}

enum class FileState { Absent, Valid, Invalid, Unreadable };

struct Examined {
    FileState state = FileState::Unreadable;
    engine::BoundedRead read;
    SaveData record; // the file over the live record's values, when Valid
};

// Reads the file whole and checks it, over a copy of `base` (members absent from the file keep
// base's values). Only a file read whole can be Invalid; anything short of that is Unreadable.
Examined Examine(const std::string& path, const SaveData& base) {
    Examined result;
    result.read = engine::ReadFileBounded(path);
    if (result.read.status == engine::BoundedReadStatus::NotFound) {
        result.state = FileState::Absent;
        return result;
    }
    if (!result.read.Ok()) {
        result.state = FileState::Unreadable;
        return result;
    }
    result.record = base;
    try {
        engine::Json::FromJsonOverwrite(result.read.content, result.record);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the file.
        result.read.status = engine::BoundedReadStatus::Failed;
        result.read.errorNumber = ENOMEM;
        result.read.reason = "'" + path + "' could not be parsed: out of memory";
        result.state = FileState::Unreadable;
        return result;
    } catch (const std::exception&) {
        result.state = FileState::Invalid;
        return result;
    }
    KeepVolumesFinite(result.record, "in the save file");
    // An absent digest stays empty and so never matches.
    result.state =
        DigestOf(result.record) == result.record.hashOfSaveData ? FileState::Valid : FileState::Invalid;
    return result;
}

// Set when the start-up read failed: saves are held back as the header describes.
struct SaveHold {
    bool active = false;
    engine::BoundedRead failure; // the read failure the next attempt compares with
    int32_t freshLevel = 0;      // the fresh record the run started with
    int32_t freshCoins = 0;
    bool toldWaiting = false;
};
engine::WorldStatic<SaveHold> hold{};

// True when the save may go ahead; false when the file on disk must stay as it is.
bool MayReplaceUnreadFile(SaveData& record, const std::string& path) {
    SaveHold& h = hold.Get();
    // Progress is what the player earns: a level or coins. The splash filling in the player records
    // and the ad counters moving are no progress, and write nothing over the unread file.
    if (record.Level == h.freshLevel && record.Coins == h.freshCoins) {
        if (!h.toldWaiting) {
            h.toldWaiting = true;
            engine::Debug::Log("Lumo_SaveSystem: not saving over the unread save file while there is no "
                               "progress to keep");
        }
        return false;
    }
    Examined again = Examine(path, record);
    switch (again.state) {
    case FileState::Unreadable:
        if (!again.read.SameFailure(h.failure)) {
            engine::Debug::LogWarning("Lumo_SaveSystem: the save file still could not be read, now because " +
                                      again.read.reason +
                                      "; it is kept until a read fails the same way twice");
            h.failure = std::move(again.read);
            return false;
        }
        engine::Debug::LogWarning("Lumo_SaveSystem: the save file again could not be read (" +
                                  again.read.reason + "); this run's progress replaces it");
        break;
    case FileState::Valid: {
        // The file came back: its progress is what the player has; this run's is dropped.
        engine::Debug::LogWarning("Lumo_SaveSystem: the save file can be read again; its progress replaces "
                                  "the fresh progress of this run");
        again.record.MusicVolume = record.MusicVolume;
        again.record.SFXVolume = record.SFXVolume;
        record = std::move(again.record);
        break;
    }
    case FileState::Invalid:
        engine::Debug::LogWarning("Lumo_SaveSystem: the save file can be read now but is not a valid save; "
                                  "this run's progress replaces it");
        break;
    case FileState::Absent:
        break;
    }
    h.active = false;
    return true;
}

} // namespace

std::string Lumo_SaveSystem::GetSavePath() {
    return (std::filesystem::path(engine::Application::persistentDataPath()) / "SavedGame.json").string();
}

std::string Lumo_SaveSystem::SaveObjectJSON() {
    const SaveData* record = Live("SaveObjectJSON");
    if (record == nullptr) {
        return {};
    }
    return engine::Json::ToJson(record->SaveObjectCreator(), true);
}

std::string Lumo_SaveSystem::HashGenerator(std::string_view saveContent) {
    return engine::Sha256Hex(saveContent);
}

namespace {

// Writes the live record. `durability` is Durable for every save but the first one of a new file,
// which holds only the defaults: should a power cut take that one, the next start finds no file (or
// an empty one, a reset) and writes the same defaults again, and the splash's save of the player
// records follows at once, durably.
bool WriteProgress(SaveData* record, const std::string& path, engine::WriteDurability durability) {
    if (record == nullptr) {
        return false;
    }
    if (hold.Get().active && !MayReplaceUnreadFile(*record, path)) {
        return false;
    }
    KeepVolumesFinite(*record, "to be saved");
    record->hashOfSaveData = Lumo_SaveSystem::HashGenerator(Lumo_SaveSystem::SaveObjectJSON());
    std::string error;
    try {
        if (engine::WriteFileAtomic(path, engine::Json::ToJson(*record, true), &error, durability)) {
            return true;
        }
    } catch (const engine::JsonError& e) {
        error = e.what();
    }
    // The previous file (if any) is still whole; the next save tries again.
    engine::Debug::LogError("Lumo_SaveSystem: the progress could not be saved: " + error);
    return false;
}

} // namespace

bool Lumo_SaveSystem::SaveProgress() {
    return WriteProgress(Live("SaveProgress"), GetSavePath(), engine::WriteDurability::Durable);
}

SaveLoadResult Lumo_SaveSystem::LoadProgress() {
    SaveData* record = Live("LoadProgress");
    if (record == nullptr) {
        return SaveLoadResult::CreateFailed;
    }
    const std::string path = GetSavePath();
    std::vector<std::string> removed;
    engine::RemoveStaleTempFiles(std::filesystem::path(path).parent_path(), &removed);
    for (const std::string& name : removed) {
        engine::Debug::Log("Lumo_SaveSystem: removed " + name + ", left by an interrupted write");
    }
    hold = SaveHold{};

    Examined file = Examine(path, *record);
    switch (file.state) {
    case FileState::Absent:
        if (!WriteProgress(record, path, engine::WriteDurability::AtomicOnly)) {
            return SaveLoadResult::CreateFailed;
        }
        SharedUtils::ShowMessage_Lumo("Game save file successfully created at: " + path);
        return SaveLoadResult::Created;
    case FileState::Valid:
        *record = std::move(file.record);
        SharedUtils::ShowMessage_Lumo("Game save file successfully loaded from: " + path);
        return SaveLoadResult::Loaded;
    case FileState::Invalid:
        SaveData::Instance = std::make_unique<SaveData>();
        DeleteProgress();
        SaveProgress();
        engine::Debug::LogWarning("Save file modification detected, Resetting your progress !");
        return SaveLoadResult::Reset;
    case FileState::Unreadable:
        break;
    }
    SaveData::Instance = std::make_unique<SaveData>();
    SaveHold& h = hold.Get();
    h.active = true;
    h.freshLevel = SaveData::Instance.Get()->Level;
    h.freshCoins = SaveData::Instance.Get()->Coins;
    engine::Debug::LogWarning("Lumo_SaveSystem: the save file could not be read (" + file.read.reason +
                              "); playing on with fresh progress in memory, the file is left as it is");
    h.failure = std::move(file.read);
    return SaveLoadResult::Unreadable;
}

void Lumo_SaveSystem::DeleteProgress() {
    std::error_code ec;
    std::filesystem::remove(GetSavePath(), ec);
}
