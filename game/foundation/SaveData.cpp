/*
 * Copies the progress members into a fresh record. Four of the five constructor arguments are
 * int32_t, so swapping two of them would still compile.
 */
#include "game/foundation/SaveData.h"

#include <utility>

SaveData::SaveData(int32_t level, int32_t coins, std::vector<PlayerData> playersData,
                   int32_t tesselAdsCounter, int32_t tesselAdsConditionalCounter)
    : Level(level), Coins(coins), PlayersData(std::move(playersData)), TesselAdsCounter(tesselAdsCounter),
      TesselAdsConditionalCounter(tesselAdsConditionalCounter) {}

SaveData SaveData::SaveObjectCreator() const {
    // Without a live record (nothing initialised yet) this record stands in for it.
    const SaveData& live = Instance.Get() ? *Instance.Get() : *this;
    // A progress member added later stays outside the digest until it is passed here too.
    return SaveData(live.Level, live.Coins, live.PlayersData, live.TesselAdsCounter,
                    live.TesselAdsConditionalCounter);
}
