/*
 * Plays the shipped game from the splash screen into a level by pressing the menu buttons, with
 * every scene that becomes active written to a list. Each leg waits for the next scene by name,
 * lets it run a little and presses on. The log is checked twice, strictly after the menus and for
 * errors only once the level is up.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Text.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/SaveData.h"
#include "game/menus/Lumo_StoreManager.h"
#include "tests/game/menus/MenusFixture.h"

using engine::LogLevel;

namespace {

// Warnings and errors, less the ad layer's own reports that it is a stand-in in this build.
std::vector<std::string> Complaints(const engine::CaptureLogSink& logs) {
    std::vector<std::string> found;
    for (const auto& entry : logs.Entries()) {
        const bool complaint = entry.level == LogLevel::Warning || entry.level == LogLevel::Error;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A message that mentions the prefix further on still counts as a complaint.
        if (complaint && entry.message.rfind("Quenta.", 0) != 0) {
            found.push_back(entry.message);
        }
    }
    return found;
}

} // namespace

// The game as it ships: from the splash to the main menu, and through the menus, without a
// complaint of our own.
TEST(ShippedMenus, TheGameBootsFromTheSplashThroughTheMenusIntoALevel) {
    // Made without the menu fixture's scratch content, so LoadingScreen and GamePlay are real
    // scenes here and the loading screen does move on.
    engine::testkit::TestWorld t;
    std::vector<std::string> scenes;
    // Added before the first load, so that SplashScreen itself is the first entry.
    engine::SceneManager::activeSceneChanged().Add(
        [&](engine::Scene, engine::Scene to) { scenes.push_back(to.name()); });
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScreen"));
    t.RunFor(5.0);
    EXPECT_EQ(scenes, (std::vector<std::string>{"SplashScreen", "MainMenu"}));
    EXPECT_TRUE(std::filesystem::exists(t.dataFolder() / "SavedGame.json"));
    EXPECT_TRUE(std::filesystem::exists(t.dataFolder() / "LocalNotifications.json"));
    EXPECT_EQ(SaveData::Instance.Get()->PlayersData.size(), 3u);
    const engine::GameObject* title = engine::GameObject::Find("MainMenuCanvas/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetComponent<engine::Text>()->text, "Lumo Truck Delivery");
    EXPECT_NE(Lumo_StoreManager::Instance(), nullptr);

    ASSERT_TRUE(menustest::MenuWorld::Press("MainMenuCanvas/PlayButton"));
    ASSERT_TRUE(
        t.RunUntil([] { return engine::SceneManager::GetActiveScene().name() == "LevelSelection"; }, 2.0));
    // The wait ends when the scene becomes active; the extra frames let its objects start before a
    // button is pressed.
    t.Step(2);
    ASSERT_TRUE(menustest::MenuWorld::Press("LevelSelectionCanvas/NextButton"));
    ASSERT_TRUE(
        t.RunUntil([] { return engine::SceneManager::GetActiveScene().name() == "PlayerSelection"; }, 10.0));
    // Has to come before the level loads, since warnings count here and the level is held only to
    // having no errors.
    EXPECT_EQ(Complaints(t.logs()), std::vector<std::string>{}) << "through the menus";
    t.Step(2);
    ASSERT_TRUE(menustest::MenuWorld::Press("PlayerSelectionCanvas/PlayButton"));
    ASSERT_TRUE(t.RunUntil([] { return engine::SceneManager::GetActiveScene().name() == "GamePlay"; }, 10.0));
    EXPECT_EQ(GameManager::Instance().CurrentPlayer, 1);
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 1);
    // LoadingScreen appears twice, before player selection and before the level. The step from the
    // main menu to level selection goes directly.
    EXPECT_EQ(scenes, (std::vector<std::string>{"SplashScreen", "MainMenu", "LevelSelection", "LoadingScreen",
                                                "PlayerSelection", "LoadingScreen", "GamePlay"}));
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0) << "and into the level";
}
