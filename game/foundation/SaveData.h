// SaveData: the player's progress, the one record written to "SavedGame.json". Every screen that
// changes progress changes SaveData::Instance directly and then calls Lumo_SaveSystem::SaveProgress().
// Members are listed in their order in the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "game/foundation/PlayerData.h"

class SaveData {
public:
    float MusicVolume = 1.0f;
    float SFXVolume = 1.0f;
    int32_t Level = 1; // highest level unlocked, counted from 1
    int32_t Coins = 0;
    std::vector<PlayerData> PlayersData;
    int32_t TesselAdsCounter = 0;
    int32_t TesselAdsConditionalCounter = 0;
    std::string hashOfSaveData; // lower-case hex SHA-256 of the hashed copy

    // The one live record; empty until the first GameManager::InitializeGame() of the run. Not part
    // of the file.
    static inline engine::WorldStatic<std::unique_ptr<SaveData>> Instance{};

    SaveData() = default;
    // The defaults, then these five. (The list is copied: the copy is only ever serialised, so
    // sharing it would make no difference.)
    SaveData(int32_t level, int32_t coins, std::vector<PlayerData> playersData, int32_t tesselAdsCounter,
             int32_t tesselAdsConditionalCounter);

    // The hashed copy: the progress members of SaveData::Instance (whatever record this is called
    // on) in a new record, so its volumes are the defaults and its digest is empty. The digest
    // therefore protects level, coins, players and the two counters, and not the volumes.
    SaveData SaveObjectCreator() const;

    template <class V> void Reflect(V& v) {
        v.Field("MusicVolume", MusicVolume);
        v.Field("SFXVolume", SFXVolume);
        v.Field("Level", Level);
        v.Field("Coins", Coins);
        v.Field("PlayersData", PlayersData);
        v.Field("TesselAdsCounter", TesselAdsCounter);
        v.Field("TesselAdsConditionalCounter", TesselAdsConditionalCounter);
        v.Field("hashOfSaveData", hashOfSaveData);
    }
};
