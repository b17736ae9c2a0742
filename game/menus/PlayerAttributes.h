// PlayerAttributes: one player of the selection screen. The scene gives its model (PlayerObject);
// the rest comes from the player roster file at load (PlayerRoster), the same file the gameplay
// screen reads, so the two can never describe different players.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

struct PlayerAttributes {
    std::string PlayerName;
    engine::Ref<engine::GameObject> PlayerObject; // the model shown while selected
    std::string PlayerInfo;                       // how to unlock it, shown while locked
    std::vector<int32_t> Attributes;              // percent, one per fill bar
    ItemPurchaseTypes PurchaseType = ItemPurchaseTypes::None;
    int32_t VirtualItemPrice = 0;
    int32_t LevelRequired = 0;

    template <class V> void Reflect(V& v) {
        v.Field("PlayerName", PlayerName);
        v.Field("PlayerObject", PlayerObject);
        v.Field("PlayerInfo", PlayerInfo);
        v.Field("Attributes", Attributes);
        v.Field("PurchaseType", PurchaseType);
        v.Field("VirtualItemPrice", VirtualItemPrice);
        v.Field("LevelRequired", LevelRequired);
    }
};
