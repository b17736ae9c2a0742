// The menus' test world: a scratch content folder with the shipped menu scenes, the shipped
// resources and empty stand-ins for the scenes the menus lead to, plus readers of what the
// native-services stand-in was asked (alerts, shares, addresses).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/testing/TestWorld.h"
#include "tests/game/support/GameTestSupport.h"

namespace menustest {

class MenuWorld {
public:
    // `scenes` replaces shipped scenes by name (JSON text); `GamePlay` and `LoadingScreen` are empty
    // unless given.
    explicit MenuWorld(std::vector<std::pair<std::string, std::string>> scenes = {});

    engine::testkit::TestWorld& t() { return *world; }

    // Loads the scene now (its objects awake) and steps one frame (their Start runs).
    void Load(std::string_view scene);
    // Steps until `scene` is the active scene; false after `seconds` of game time.
    bool RunToScene(std::string_view scene, double seconds = 5.0);
    // Presses the widget at the object path like a finger; false (with the reason in the log)
    // when nothing pressable is there.
    static bool Press(std::string_view path);
    std::string ActiveScene() const;

    // The details of every alert shown so far ("Title: message [buttons]").
    static std::vector<std::string> Alerts();
    // The titles of the alert buttons the stand-in pressed, in order.
    static std::vector<std::string> AlertAnswers();
    static std::vector<std::string> OpenedAddresses();
    static std::vector<std::string> Calls(std::string_view service, std::string_view operation);

    std::vector<std::string> LumoLines() { return gametest::LumoLines(world->logs()); }
    std::vector<std::string> Warnings() {
        return gametest::Lines(world->logs(), engine::LogLevel::Warning, "");
    }

private:
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> world;
};

// The shipped scene's text.
std::string ShippedSceneText(std::string_view name);
bool Contains(const std::vector<std::string>& lines, std::string_view text);

} // namespace menustest
