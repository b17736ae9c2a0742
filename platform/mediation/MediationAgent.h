// MediationAgent: the ad-mediation SDK as the game drives it (one agent per world), shipped with a
// simulated ad network. It takes the consent flag, metadata, the app key, banner and interstitial
// loads and shows, rewarded videos and the app's pause state, and answers with the SDK's events,
// always delivered on the main thread at the start of a frame (never from inside the call that
// caused them). Loads are answered after the network's fill latency, with failures drawn at its
// failure rate (SimulatedNetworkSettings).
//
// What a person sees: a shown interstitial is a full-screen panel over the game with a close
// button ("MediationInterstitial/Close"), a displayed banner is a strip at its position
// ("MediationBanner"), a rewarded video is a full-screen panel that rewards when it has played.
// What was told: every call, in order, in Calls() and as a line of the engine log
// ("MediationAgent: Init <key>"), and the agent's state.
//
// Sections: calls of the game; events; what was told; the simulated user.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "platform/sdk/BannerSize.h"

namespace engine {
class GameObject;
}

namespace platform {

// Banner position codes of the SDK.
inline constexpr int32_t kBannerTop = 1;
inline constexpr int32_t kBannerBottom = 2;

class MediationAgent final : public engine::WorldService {
public:
    // Its events and file work belong with the other platform stand-ins' callbacks, early in a frame.
    static constexpr engine::ServiceSlot kSlot = engine::ServiceSlot::Platform;

    // The agent of the world in force (created on first use).
    static MediationAgent& Get();

    // --- calls of the game -------------------------------------------------------------------------
    void SetConsent(bool consent);
    void SetMetaData(std::string_view key, std::string_view value);
    void ValidateIntegration();
    void Init(std::string_view appKey);
    void LoadBanner(BannerSize size, int32_t position);
    void DisplayBanner();
    void HideBanner();
    void DestroyBanner();
    void LoadInterstitial();
    void ShowInterstitial();
    bool IsRewardedVideoAvailable() const;
    void ShowRewardedVideo();
    void OnApplicationPause(bool paused);

    // --- events (main thread, early in a frame) ------------------------------------------------------
    engine::Event<void()> BannerLoaded;
    engine::Event<void(const std::string&)> BannerLoadFailed; // the error's text
    engine::Event<void()> InterstitialReady;
    engine::Event<void(const std::string&)> InterstitialLoadFailed;
    engine::Event<void()> InterstitialClosed;
    engine::Event<void(bool)> RewardedVideoAvailabilityChanged;
    engine::Event<void(const std::string&)> RewardedVideoRewarded; // the placement's name

    // --- what was told -------------------------------------------------------------------------------
    struct Call {
        std::string name;     // the operation, e.g. "Init", "SetMetaData"
        std::string argument; // its arguments as text ("do_not_sell=true"), or empty
        bool operator==(const Call&) const = default;
    };
    const std::vector<Call>& Calls() const { return calls; }
    int Count(std::string_view name) const;
    // The last argument given to that operation, or empty.
    std::string Last(std::string_view name) const;
    bool IsInitialized() const { return initialized; }
    const std::string& AppKey() const { return appKey; }
    bool Consent() const { return consent; }
    bool IsBannerLoaded() const { return bannerLoaded; }
    bool IsBannerVisible() const;
    bool IsInterstitialLoaded() const { return interstitialLoaded; }
    bool IsInterstitialShowing() const;
    bool IsRewardedVideoShowing() const;

    // --- the simulated user --------------------------------------------------------------------------
    // The close button of the interstitial (also bound to its on-screen button).
    void CloseInterstitial();

    void EarlyFrame() override;
    void Shutdown() override;

private:
    struct Pending {
        double due = 0.0; // real time of delivery
        std::function<void()> deliver;
    };
    void Record(std::string name, std::string argument = {});
    void After(double seconds, std::function<void()> deliver);
    bool Fails();
    engine::GameObject* BuildPanel(const std::string& name, int sortingOrder);
    void ShowBannerStrip(bool visible);
    void EndRewardedVideo();

    std::vector<Call> calls;
    std::deque<Pending> pending;
    std::uint32_t draws = 0;
    bool initialized = false;
    bool consent = false;
    bool paused = false;
    std::string appKey;
    bool bannerLoaded = false;
    bool bannerRequested = false;
    bool bannerDisplayed = false;
    BannerSize bannerSize;
    int32_t bannerPosition = kBannerBottom;
    bool interstitialLoaded = false;
    bool rewardedAvailable = false;
    engine::Ref<engine::GameObject> interstitial;
    engine::Ref<engine::GameObject> banner;
    engine::Ref<engine::GameObject> rewarded;
};

} // namespace platform
