/*
 * Fills the scene's player records from a shared JSON text. Load reads the file whole and hands it
 * to Parse, which either returns the complete list or gives up at the first bad entry; ApplyTo
 * then copies entries onto players by index. A failed load therefore leaves the scene's records
 * untouched, not half filled.
 */
#include "game/gameplay/PlayerRoster.h"

#include <fstream>
#include <sstream>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Reflect.h"
#include "game/gameplay/LevelData.h"

std::optional<std::vector<RosterEntry>> PlayerRoster::Load() {
    const std::filesystem::path file = engine::World::Require().ContentRoot() / "Resources" / ResourcePath;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        engine::Debug::LogError("Player roster '" + file.string() +
                                "' not found; the scene's player texts are kept");
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file.string());
}

std::optional<std::vector<RosterEntry>> PlayerRoster::Parse(const std::string& text,
                                                            const std::string& label) {
    // Logs and yields the empty result in one expression, so a failing check needs just one
    // return.
    const auto fail = [&label](const std::string& why) {
        engine::Debug::LogError("Player roster '" + label + "': " + why);
        return std::optional<std::vector<RosterEntry>>{};
    };
    engine::JsonValue doc;
    try {
        doc = engine::ParseJson(text);
    } catch (const std::exception& e) {
        return fail(std::string("not readable JSON (") + e.what() + ")");
    }
    if (!doc.is_object() || !doc.contains("Players") || !doc["Players"].is_array()) {
        return fail("expected an object with a \"Players\" array");
    }
    std::vector<RosterEntry> entries;
    for (const engine::JsonValue& item : doc["Players"]) {
        // One bad entry rejects the whole roster: entries are matched to players by position, so
        // skipping one would shift the later ones onto the wrong players.
        if (!item.is_object()) {
            return fail("every entry of \"Players\" must be an object");
        }
        RosterEntry entry;
        try {
            entry.PlayerName = item.value("PlayerName", std::string());
            entry.PlayerInfo = item.value("PlayerInfo", std::string());
            // Without this key the list stays empty, and ApplyTo copies that empty list over the
            // scene's values.
            if (auto a = item.find("Attributes"); a != item.end()) {
                entry.Attributes = a->get<std::vector<int32_t>>();
            }
            const std::string purchase = item.value("PurchaseType", std::string("None"));
            if (!engine::EnumFromString(purchase, entry.PurchaseType)) {
                // The entry is not in the list yet, hence the + 1: after two good entries the
                // message names entry 3.
                return fail("entry " + std::to_string(entries.size() + 1) + ": unknown PurchaseType '" +
                            purchase + "'");
            }
            entry.VirtualItemPrice = item.value("VirtualItemPrice", 0);
            entry.LevelRequired = item.value("LevelRequired", 0);
        } catch (const std::exception& e) {
            return fail("entry " + std::to_string(entries.size() + 1) + ": " + e.what());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void PlayerRoster::ApplyTo(std::vector<PlayerAttributes>& players) {
    // Leaving before Load means a scene without players neither reads the file nor logs that it is
    // missing.
    if (players.empty()) {
        return;
    }
    const std::optional<std::vector<RosterEntry>> roster = Load();
    if (!roster) {
        return;
    }
    if (roster->size() < players.size()) {
        engine::Debug::LogWarning("The player roster lists " + std::to_string(roster->size()) +
                                  " players, the scene " + std::to_string(players.size()) +
                                  "; the others keep their scene texts");
    }
    // The shorter list sets the limit: with 3 players and 2 entries, indices 0 and 1 are
    // overwritten and index 2 is left alone; surplus entries are ignored.
    for (std::size_t i = 0; i < players.size() && i < roster->size(); ++i) {
        const RosterEntry& entry = (*roster)[i];
        PlayerAttributes& player = players[i];
        player.PlayerName = entry.PlayerName;
        player.PlayerInfo = entry.PlayerInfo;
        player.Attributes = entry.Attributes;
        player.PurchaseType = entry.PurchaseType;
        player.VirtualItemPrice = entry.VirtualItemPrice;
        player.LevelRequired = entry.LevelRequired;
    }
}
