// Wire records of the remote project configuration: the project record reply of
// "/lumo/fetchproject.php" and the entries of the placements reply of "/lumo/fetchadplacements.php".
// Read with engine::Json::FromJson<LumoVariables>(body) and JsonHelper::FromJson<AdPlacementsServer>(body).
#pragma once

#include <cstdint>
#include <string>

#include "game/foundation/Enums.h"

// The project record: six members; absent members keep these defaults (note ShowAds = true).
struct LumoVariables {
    bool TestAds = false;
    bool ShowAds = true;
    bool ShowCrossPromo = false;
    bool EnableLog = false;
    ::CampaignType CampaignType = ::CampaignType::LocalCampaign;     // integer on the wire
    ::CampaignType CampaignOverride = ::CampaignType::LocalCampaign; // integer on the wire

    template <class V> void Reflect(V& v) {
        v.Field("TestAds", TestAds);
        v.Field("ShowAds", ShowAds);
        v.Field("ShowCrossPromo", ShowCrossPromo);
        v.Field("EnableLog", EnableLog);
        v.Field("CampaignType", CampaignType);
        v.Field("CampaignOverride", CampaignOverride);
    }
};

// One entry of the placements reply. "Placement" and "PlacementType" are enumerator names of
// PlacementNames and PlacementTypes (parse them with engine::EnumFromString); "Use" 0 is off,
// any other value on.
struct AdPlacementsServer {
    std::string Placement;
    std::string PlacementType;
    int32_t Use = 0;

    template <class V> void Reflect(V& v) {
        v.Field("Placement", Placement);
        v.Field("PlacementType", PlacementType);
        v.Field("Use", Use);
    }
};
