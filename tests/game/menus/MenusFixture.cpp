/*
 * Prepares a scratch content folder for a menu test, starts a test world on it and reads back what
 * happened. Scene text has to be in the folder before the world is made from its options, so the
 * constructor fills the content first and creates the world last. Loading, pressing and the active
 * scene go through the engine's static SceneManager and UIInput, and the call readers filter the
 * one NativeServices record.
 */
#include "tests/game/menus/MenusFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/data/SceneManager.h"
#include "engine/ui/UIInput.h"
#include "platform/native/NativeServices.h"

namespace menustest {

// A file that cannot be opened gives an empty string; no failure is raised here.
std::string ShippedSceneText(std::string_view name) {
    std::ifstream in(engine::testkit::SourcePath("content/scenes/" + std::string(name) + ".scene.json"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares whole lines, so a fragment of a message does not match.
bool Contains(const std::vector<std::string>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line == text; });
}

MenuWorld::MenuWorld(std::vector<std::pair<std::string, std::string>> scenes) {
    for (const char* shipped : {"MainMenu", "LevelSelection", "PlayerSelection"}) {
        content.Scene(shipped, ShippedSceneText(shipped));
    }
    content.EmptyScene("GamePlay");
    content.EmptyScene("LoadingScreen");
    // Added after the defaults so that an entry with one of their names replaces it; a new name
    // such as "Shop" is an extra scene.
    for (const auto& [name, json] : scenes) {
        content.Scene(name, json);
    }
    world = std::make_unique<engine::testkit::TestWorld>(content.Options());
}

void MenuWorld::Load(std::string_view scene) {
    // When a load is refused, the logged errors become test failures, so the cause appears in the
    // test's own output.
    if (!engine::SceneManager::LoadSceneNow(std::string(scene))) {
        for (const auto& entry : world->logs().Entries()) {
            if (entry.level == engine::LogLevel::Error) {
                ADD_FAILURE() << entry.message;
            }
        }
    }
    world->Step();
}

bool MenuWorld::RunToScene(std::string_view scene, double seconds) {
    return world->RunUntil([&] { return engine::SceneManager::GetActiveScene().name() == scene; }, seconds);
}

bool MenuWorld::Press(std::string_view path) {
    return engine::UIInput::PressButton(path);
}

std::string MenuWorld::ActiveScene() const {
    return engine::SceneManager::GetActiveScene().name();
}

std::vector<std::string> MenuWorld::Calls(std::string_view service, std::string_view operation) {
    std::vector<std::string> found;
    for (const platform::NativeCall& call : platform::NativeServices::Get().Calls()) {
        if (call.Service == service && call.Operation == operation) {
            found.push_back(call.Detail);
        }
    }
    return found;
}

std::vector<std::string> MenuWorld::Alerts() {
    return Calls("Alerts", "Show");
}

std::vector<std::string> MenuWorld::AlertAnswers() {
    return Calls("Alerts", "Answer");
}

std::vector<std::string> MenuWorld::OpenedAddresses() {
    return Calls("Application", "OpenURL");
}

} // namespace menustest
