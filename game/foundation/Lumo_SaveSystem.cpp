#include "game/foundation/Lumo_SaveSystem.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/data/Json.h"
#include "engine/digest/Sha256Hex.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/SaveData.h"
#include "game/foundation/SharedUtils.h"

namespace {

// The live record; screens may call a save before anything created it, which is a wiring fault.
SaveData* Live(std::string_view operation) {
    SaveData* record = SaveData::Instance.Get().get();
    if (record == nullptr) {
        engine::Debug::LogError(std::string("Lumo_SaveSystem.") + std::string(operation) +
                                ": there is no progress record (GameManager::InitializeGame not called yet)");
    }
    return record;
}

// Reads the file over the live record. False when the file cannot be read or is not a save record
// (truncated, empty, garbage, a wrong member type); the record is then left as it was.
bool ReadInto(const std::string& path, SaveData& record) {
    const std::optional<std::string> text = engine::ReadFile(path);
    if (!text) {
        return false;
    }
    try {
        engine::Json::FromJsonOverwrite(*text, record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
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

void Lumo_SaveSystem::SaveProgress() {
    SaveData* record = Live("SaveProgress");
    if (record == nullptr) {
        return;
    }
    record->hashOfSaveData = HashGenerator(SaveObjectJSON());
    const std::string path = GetSavePath();
    std::string error;
    if (!engine::WriteFileAtomic(path, engine::Json::ToJson(*record, true), &error)) {
        // The previous file (if any) is still whole; the next save tries again.
        engine::Debug::LogError("Lumo_SaveSystem: the progress could not be saved: " + error);
    }
}

void Lumo_SaveSystem::LoadProgress() {
    SaveData* record = Live("LoadProgress");
    if (record == nullptr) {
        return;
    }
    const std::string path = GetSavePath();
    if (!std::filesystem::exists(path)) {
        SaveProgress();
        SharedUtils::ShowMessage_Lumo("Game save file successfully created at: " + path);
        return;
    }
    const bool readable = ReadInto(path, *record);
    // An absent digest stays empty and so never matches.
    if (!readable || HashGenerator(SaveObjectJSON()) != record->hashOfSaveData) {
        SaveData::Instance = std::make_unique<SaveData>();
        DeleteProgress();
        SaveProgress();
        engine::Debug::LogWarning("Save file modification detected, Resetting your progress !");
    }
    SharedUtils::ShowMessage_Lumo("Game save file successfully loaded from: " + path);
}

void Lumo_SaveSystem::DeleteProgress() {
    std::error_code ec;
    std::filesystem::remove(GetSavePath(), ec);
}
