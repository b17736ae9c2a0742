// PlayerRoster: the game's players as one data file, "Quorvane/Lumoworks/PlayerRoster.json" under
// content/Resources, read by the player selection screen and the gameplay screen alike:
//
//     {"Players":[{"PlayerName":"...","PlayerInfo":"...","Attributes":[80,60,40],
//                  "PurchaseType":"None","VirtualItemPrice":0,"LevelRequired":0}, ...]}
//
// PurchaseType is an ItemPurchaseTypes enumerator name. Scenes keep only their references (the
// model of each player); entry i describes player i + 1. This is the menus' reader of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/foundation/Enums.h"

namespace menus {

struct PlayerRosterEntry {
    std::string PlayerName;
    std::string PlayerInfo;
    std::vector<int32_t> Attributes;
    ItemPurchaseTypes PurchaseType = ItemPurchaseTypes::None;
    int32_t VirtualItemPrice = 0;
    int32_t LevelRequired = 0;

    template <class V> void Reflect(V& v) {
        v.Field("PlayerName", PlayerName);
        v.Field("PlayerInfo", PlayerInfo);
        v.Field("Attributes", Attributes);
        v.Field("PurchaseType", PurchaseType);
        v.Field("VirtualItemPrice", VirtualItemPrice);
        v.Field("LevelRequired", LevelRequired);
    }
};

struct PlayerRoster {
    std::vector<PlayerRosterEntry> Players;

    template <class V> void Reflect(V& v) { v.Field("Players", Players); }

    static constexpr std::string_view ResourcePath = "Quorvane/Lumoworks/PlayerRoster";
    // The roster of the content in force, or none (with an engine error saying why) when the file
    // is missing or unreadable.
    static std::optional<PlayerRoster> Load();
    static std::optional<PlayerRoster> Parse(std::string_view text, std::string* error);
};

} // namespace menus
