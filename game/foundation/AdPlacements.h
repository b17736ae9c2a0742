// AdPlacements: one row of the placement table: whether ads show at a moment of the game flow, and
// by which road (network, house ad, or both by turns).
#pragma once

#include "game/foundation/Enums.h"

class AdPlacements {
public:
    bool Use = false;
    PlacementNames PlacementName = PlacementNames::MainMenu;
    PlacementTypes PlacementType = PlacementTypes::Network;

    AdPlacements() = default;
    AdPlacements(bool use, PlacementNames placementName, PlacementTypes placementType)
        : Use(use), PlacementName(placementName), PlacementType(placementType) {}

    template <class V> void Reflect(V& v) {
        v.Field("Use", Use);
        v.Field("PlacementName", PlacementName);
        v.Field("PlacementType", PlacementType);
    }
};
