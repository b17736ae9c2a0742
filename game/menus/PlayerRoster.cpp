/*
 * Turns the roster's JSON file into typed player entries. Load reads the file and passes its text
 * to Parse, which checks the outer shape and then fills the entries through Reflect. Either step
 * can fail, and the caller then gets nullopt instead of an exception from the parser.
 */
#include "game/menus/PlayerRoster.h"

#include <exception>
#include <filesystem>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/util/AtomicFile.h"

namespace menus {

std::optional<PlayerRoster> PlayerRoster::Parse(std::string_view text, std::string* error) {
    try {
        const engine::JsonValue parsed = engine::ParseJson(text);
        // The order matters: "Players" is looked up only once the value is known to be an object
        // that contains it.
        if (!parsed.is_object() || !parsed.contains("Players") || !parsed["Players"].is_array()) {
            if (error != nullptr) {
                *error = "it is not an object with a \"Players\" array";
            }
            return std::nullopt;
        }
        engine::JsonContext ctx;
        // PurchaseType is written in the file as an enumerator name such as "None", not as a
        // number.
        ctx.enumsAsNames = true;
        PlayerRoster roster;
        engine::ReadJsonValue(parsed, roster, ctx);
        return roster;
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
}

std::optional<PlayerRoster> PlayerRoster::Load() {
    const std::filesystem::path path =
        engine::World::Require().ContentRoot() / "Resources" / (std::string(ResourcePath) + ".json");
    const std::optional<std::string> text = engine::ReadFile(path);
    if (!text) {
        engine::Debug::LogError("PlayerRoster: " + path.string() + " cannot be read");
        return std::nullopt;
    }
    std::string why;
    std::optional<PlayerRoster> roster = Parse(*text, &why);
    if (!roster) {
        engine::Debug::LogError("PlayerRoster: " + path.string() + ": " + why);
    }
    return roster;
}

} // namespace menus
