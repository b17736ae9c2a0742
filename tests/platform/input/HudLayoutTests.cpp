// The gameplay screen's heads-up display and touch controls, as shipped, laid out on a phone held
// either way and on a wide one: everything on screen, the controls thumb-sized and below the top
// row's texts, and nothing covering anything else (the objective line once lay over the pause
// button in portrait).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Records.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UILayout.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// The shipped gameplay canvas alone, with only its user-interface components (the game's own are
// not linked here and place nothing), in a content folder of its own.
struct HudContent {
    fs::path root;

    HudContent() {
        // One folder per process: CI runs the suite in two build trees at once.
        root = fs::temp_directory_path() / ("lumo-hud-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        fs::create_directory_symlink(testkit::SourcePath("content/Resources"), root / "Resources");
        std::ifstream in(testkit::SourcePath("content/scenes/GamePlay.scene.json"));
        const nlohmann::ordered_json scene = nlohmann::ordered_json::parse(in);
        const std::set<std::string> kept{"Canvas",        "CanvasGroup",     "Image",       "Text",
                                         "VirtualButton", "VirtualJoystick", "VirtualPedal"};
        std::set<std::string> inCanvas{"canvas"};
        nlohmann::ordered_json objects = nlohmann::ordered_json::array();
        for (nlohmann::ordered_json object : scene.at("objects")) { // parents come before children
            const std::string id = object.value("id", "");
            if (id != "canvas" && inCanvas.count(object.value("parent", "")) == 0) {
                continue;
            }
            if (object.contains("prefab")) {
                continue; // a panel of the game's own (settings), not the display's
            }
            inCanvas.insert(id);
            nlohmann::ordered_json components = nlohmann::ordered_json::array();
            for (const auto& component : object.value("components", nlohmann::ordered_json::array())) {
                if (kept.count(component.value("type", "")) != 0) {
                    components.push_back(component);
                }
            }
            object["components"] = components;
            objects.push_back(object);
        }
        std::ofstream(root / "scenes" / "Hud.scene.json")
            << nlohmann::ordered_json{{"objects", objects}}.dump();
    }
    ~HudContent() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

UIRect ScreenRect(const std::string& path) {
    GameObject* object = GameObject::Find(path);
    if (object == nullptr) {
        ADD_FAILURE() << "no " << path;
        return {};
    }
    const UIPlacement p = UILayout::GetPlacement(*object);
    const glm::vec2 a = p.NormalizedToScreen({0.0f, 0.0f});
    const glm::vec2 b = p.NormalizedToScreen({1.0f, 1.0f});
    return {glm::min(a, b), glm::max(a, b)};
}

bool Overlap(const UIRect& a, const UIRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

} // namespace

TEST(HudLayout, NothingOverlapsAndTheControlsAreThumbSizedInLandscapeAndPortrait) {
    HudContent content;
    testkit::TestWorld::Options options;
    options.contentRoot = content.root;
    testkit::TestWorld t(options);
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hud")) << [&] {
        std::string all;
        for (const auto& entry : t.logs().Entries())
            all += entry.message + "\n";
        return all;
    }();
    // Both panels shown at once: each is checked against the top row on its own below.
    GameObject* controls = GameObject::Find("GamePlayCanvas/TouchControls");
    ASSERT_NE(controls, nullptr);
    Transform* truckPanel = controls->transform().Find("TruckControls");
    ASSERT_NE(truckPanel, nullptr);
    truckPanel->gameObject().SetActive(true);
    const std::string hud = "GamePlayCanvas/HUD/";
    const std::string touch = "GamePlayCanvas/TouchControls/";
    const std::vector<std::string> top{hud + "PauseButton", hud + "ObjectiveLine", hud + "GameTimer"};
    struct Panel {
        const char* name;
        std::vector<std::string> controls;
    };
    const Panel panels[] = {
        {"on foot",
         {touch + "PlayerControls/MoveStick", touch + "PlayerControls/PickButton",
          touch + "PlayerControls/RampButton", touch + "PlayerControls/UseButton"}},
        {"in the truck",
         {touch + "TruckControls/SteerLeft", touch + "TruckControls/SteerRight",
          touch + "TruckControls/GasPedal", touch + "TruckControls/BrakePedal",
          touch + "TruckControls/GetOutButton"}},
    };
    for (const glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(720, 1280), glm::ivec2(2400, 1080)}) {
        Screen::SetResolution(size.x, size.y);
        const UIRect screen{{0.0f, 0.0f}, glm::vec2(size)};
        const float thumb = 0.15f * static_cast<float>(std::min(size.x, size.y));
        float topRowBottom = static_cast<float>(size.y);
        for (const std::string& path : top) {
            topRowBottom = std::min(topRowBottom, ScreenRect(path).min.y);
        }
        for (const Panel& panel : panels) {
            std::vector<std::string> all = top;
            all.insert(all.end(), panel.controls.begin(), panel.controls.end());
            for (std::size_t i = 0; i < all.size(); ++i) {
                SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y) + " " + panel.name + ": " +
                             all[i]);
                const UIRect r = ScreenRect(all[i]);
                EXPECT_TRUE(screen.Contains(r.min) && screen.Contains(r.max)) << "on screen";
                for (std::size_t j = i + 1; j < all.size(); ++j) {
                    EXPECT_FALSE(Overlap(r, ScreenRect(all[j]))) << "covers " << all[j];
                }
                if (i >= top.size()) {
                    EXPECT_GE(std::min(r.width(), r.height()), thumb) << "thumb-sized";
                    EXPECT_LT(r.max.y, topRowBottom) << "below the top row's texts";
                }
            }
        }
    }
}
