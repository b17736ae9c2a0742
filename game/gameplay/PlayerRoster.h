// PlayerRoster: the one list of the game's playable characters and vehicles that the gameplay scene
// and player selection share ("Quorvane/Lumoworks/PlayerRoster.json" under the content's
// Resources). Entry i describes player i + 1: name, info, attribute bars, how it is unlocked and for
// what. Scene records keep only their scene references; the rest is filled from here at load.
//
//     {"Players":[{"PlayerName":"Rowan","PlayerInfo":"...","Attributes":[80,60,40],
//                  "PurchaseType":"None","VirtualItemPrice":0,"LevelRequired":0}, ...]}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/foundation/Enums.h"

struct PlayerAttributes;

struct RosterEntry {
    std::string PlayerName;
    std::string PlayerInfo;
    std::vector<int32_t> Attributes;
    ItemPurchaseTypes PurchaseType = ItemPurchaseTypes::None;
    int32_t VirtualItemPrice = 0;
    int32_t LevelRequired = 0;
};

class PlayerRoster {
public:
    static constexpr const char* ResourcePath = "Quorvane/Lumoworks/PlayerRoster.json";

    // The roster of the content in force; nothing (with an engine error saying why) when the file
    // is missing or malformed.
    static std::optional<std::vector<RosterEntry>> Load();
    // Parses a roster text; an engine error naming `label` and nothing when it is malformed.
    static std::optional<std::vector<RosterEntry>> Parse(const std::string& text, const std::string& label);
    // Fills the descriptive fields of each scene player from the roster entry of the same number;
    // players beyond the roster keep their scene values (with a warning).
    static void ApplyTo(std::vector<PlayerAttributes>& players);
};
