// The cross-promotion tests' world: a TestWorld on the shipped content, the studio's back end started
// in-process on loopback with a catalogue the test describes (real PNG, JPEG and video files in its
// files folder), the game's settings pointed at it, a recording mediation controller, and the
// manager on an object of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "backend/Server.h"
#include "backend/SqliteStore.h"
#include "engine/core/Behaviour.h"
#include "engine/testing/TestWorld.h"
#include "game/crosspromo/TesselAds.h"
#include "game/foundation/IAdController.h"

namespace crosspromotest {

constexpr int32_t kGame = 1001;
inline const std::string kSignature = "demo-signature-of-the-crosspromo-tests-0001";

// One file of a promoted game: its ad kind (an AdTypes value) and link; `make` says what to put in
// the back end's files folder at that link ("png", "jpg", "video", "" for nothing).
struct File {
    int32_t adType;
    std::string link;
    std::string make;
};

struct Game {
    int32_t id;
    std::string name;
    std::vector<std::string> promos;
    std::vector<File> files;
    std::string store = "https://play.google.com/store/apps/details?id=com.demo.game";
};

// Three games with every kind: an icon, two pictures, a video and an interstitial video each.
std::vector<Game> FullCatalogue();

// Records what the views and shows report, with the kind.
class Recorder final : public engine::Behaviour, public IAdController {
public:
    std::vector<std::string> calls;
    bool adTimerOver = true;

    bool IsMediationInitialized() const override { return true; }
    void Initialize() override {}
    bool IsAdTimerOver() const override { return adTimerOver; }
    void ResetAdTimer() override { calls.push_back("ResetAdTimer"); }
    bool ShowInterstitial() override { return false; }
    void ShowBanner() override {}
    void HideBanner() override {}
    bool IsRewardedVideoAvailable() override { return false; }
    void ShowRewardedVideo() override {}
    IHouseAdController* HouseAds() const override { return nullptr; }
    bool ShowCrosspromoInterstitialVideo() override { return false; }
    bool ShowCrosspromoInterstitial() override { return false; }
    bool ShowCrosspromoNativeVideoAd() override { return false; }
    bool ShowCrosspromoNativeAd() override { return false; }
    void HideCrosspromoNativeAd() override {}
    void ShowCrosspromoVideo() override {}
    void ShowConsentDialogue() override {}
    void SceneLoadEvent(const std::string&) override {}
    void LevelStartEvent(int) override {}
    void LevelWinEvent(int) override {}
    void LevelFailedEvent(int) override {}
    void CrossPromoAdDisplayed(AdTypes adType, const std::string& name) override {
        calls.push_back("Displayed " + std::to_string(static_cast<int>(adType)) + " " + name);
    }
    void CrossPromoAdClicked(AdTypes adType, const std::string& name) override {
        calls.push_back("Clicked " + std::to_string(static_cast<int>(adType)) + " " + name);
    }
    int Count(const std::string& prefix) const;

protected:
    void Awake() override { IAdController::Publish(*this); }
};

class CrossPromoTest : public ::testing::Test {
protected:
    CrossPromoTest();
    ~CrossPromoTest() override;

    // Seeds the back end with these games (replacing earlier ones) and starts it when needed.
    void Serve(const std::vector<Game>& games);
    // Removes the manager, as the end of a run of the game does; the next Manager() is a new launch
    // on the same cache.
    void NewLaunch();
    // The manager, created on first use (its Awake publishes it).
    TesselAds& Manager();
    // Initialize() and run until the fetch is over; true when the catalogue is set up.
    bool Start();
    // Steps frames (with short real pauses, the server answers on its own threads) until `done`.
    bool RunUntil(const std::function<bool()>& done, double wallSeconds = 10.0);
    // All seven kinds ready.
    bool AllReady() const;
    bool LogHas(const std::string& text) const;
    std::filesystem::path Cached(const std::string& link) const { return world.dataFolder() / link; }
    // Sets the calendar clock used for file ages, in hours from now.
    void ShiftClock(double hours);
    std::filesystem::path FilesFolder() const { return backendDir / "files"; }
    std::string BaseUrl() const { return server ? server->BaseUrl() : std::string(); }

    engine::testkit::TestWorld world;
    Recorder* ads = nullptr;
    std::filesystem::path backendDir;
    std::unique_ptr<backend::Server> server;
    double clockShift = 0.0;

private:
    TesselAds* manager = nullptr;
};

} // namespace crosspromotest
