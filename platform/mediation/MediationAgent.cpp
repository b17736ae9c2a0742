/*
 * Imitates an ad network inside the game. Requests are recorded, and their outcomes are queued
 * with After and delivered by EarlyFrame once due, so load results never arrive inside the load
 * call. Those deliveries set the loaded and available flags and raise the events the game listens
 * to; showing an interstitial or rewarded video spends its flag. Ads are panels on their own high
 * canvases, and the references to them double as the record of what is on screen.
 */
#include "platform/mediation/MediationAgent.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIFactory.h"
#include "engine/util/Rng.h"
#include "platform/mediation/SimulatedNetworkSettings.h"

namespace platform {

namespace {

// Above every screen of the game, so what the network shows is what a press reaches.
constexpr int kBannerOrder = 30000;
// One above the banner, so a full-screen ad covers the strip too.
constexpr int kFullScreenOrder = 30001;

std::string SizeText(const BannerSize& size) {
    switch (size.kind) {
    case BannerSize::Kind::Banner:
        return "BANNER";
    case BannerSize::Kind::Large:
        return "LARGE";
    case BannerSize::Kind::Rectangle:
        return "RECTANGLE";
    case BannerSize::Kind::Adaptive:
        return "SMART";
    }
    return "SMART";
}

// The anchors are fractions of the parent and sizeDelta is zero, so the object fills just that
// part: {0.1, 0.55} to {0.9, 0.75} is 80% of the width and 20% of the height.
engine::RectTransform* Stretch(engine::GameObject* object, glm::vec2 min, glm::vec2 max) {
    engine::RectTransform* rect = object->rectTransform();
    rect->anchorMin = min;
    rect->anchorMax = max;
    rect->sizeDelta = {0.0f, 0.0f};
    rect->anchoredPosition = {0.0f, 0.0f};
    return rect;
}

void Label(engine::GameObject* parent, const std::string& name, const std::string& text, int size,
           glm::vec2 min, glm::vec2 max, glm::vec4 colour) {
    engine::GameObject* object = engine::UIFactory::CreateObject(name, &parent->transform());
    Stretch(object, min, max);
    auto* label = object->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = size;
    label->alignment = engine::TextAnchor::MiddleCenter;
    label->color = colour;
    // Text lets presses through, so the X on the close button does not catch the press meant for
    // the button under it.
    label->raycastTarget = false;
}

} // namespace

MediationAgent& MediationAgent::Get() {
    return engine::World::Require().Service<MediationAgent>();
}

void MediationAgent::Record(std::string name, std::string argument) {
    // A person sees what the SDK was told in the game's log; tests read Calls().
    engine::Debug::Log("MediationAgent: " + name + (argument.empty() ? "" : " " + argument));
    calls.push_back({std::move(name), std::move(argument)});
}

int MediationAgent::Count(std::string_view name) const {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

// Searches from the newest call back. An empty result means either no such call or one without an
// argument; Count tells the two apart.
std::string MediationAgent::Last(std::string_view name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->name == name) {
            return it->argument;
        }
    }
    return {};
}

// The delivery time is in real seconds since start-up. Even a delay of 0 waits for an EarlyFrame
// pass, so the caller finishes before deliver runs.
void MediationAgent::After(double seconds, std::function<void()> deliver) {
    pending.push_back({engine::Time::realtimeSinceStartup() + seconds, std::move(deliver)});
}

// Each call uses up one draw, and banner and interstitial loads share the count: with Seed 7 the
// first three draws seed the generator with 7, 8 and 9.
bool MediationAgent::Fails() {
    const SimulatedNetworkSettings& network = SimulatedNetworkSettings::Instance();
    // A fresh generator per draw count keeps the outcome of the n-th load fixed by the seed alone.
    engine::Rng rng(network.Seed + static_cast<int32_t>(draws++));
    return rng.Value() < network.FailureRate;
}

void MediationAgent::EarlyFrame() {
    const double now = engine::Time::realtimeSinceStartup();
    // Deliveries may queue new ones: take the due ones first, then run them.
    std::vector<std::function<void()>> due;
    // Due entries leave in queue order, not by due time. With entries due at 1, 3 and 2 and now at
    // 2, the first and third run and the second stays.
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->due <= now) {
            due.push_back(std::move(it->deliver));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& deliver : due) {
        // Whatever a delivery queues here waits for a later pass, even with no delay.
        deliver();
    }
}

void MediationAgent::Shutdown() {
    // The queued callbacks capture this, so none may be left to run after shutdown.
    pending.clear();
}

// --- calls of the game -------------------------------------------------------------------------------

void MediationAgent::SetConsent(bool value) {
    Record("SetConsent", value ? "true" : "false");
    consent = value;
}

void MediationAgent::SetMetaData(std::string_view key, std::string_view value) {
    Record("SetMetaData", std::string(key) + "=" + std::string(value));
}

void MediationAgent::ValidateIntegration() {
    Record("ValidateIntegration");
}

void MediationAgent::Init(std::string_view key) {
    Record("Init", std::string(key));
    if (initialized) {
        return; // a second init of a real SDK is ignored too
    }
    // An empty key leaves the agent uninitialised, so a later Init with a key still takes effect.
    initialized = !key.empty();
    appKey = key;
    // A rewarded video needs no load request; the first becomes available by itself after
    // FillLatency.
    if (initialized && SimulatedNetworkSettings::Instance().RewardedAvailable) {
        After(SimulatedNetworkSettings::Instance().FillLatency, [this] {
            rewardedAvailable = true;
            RewardedVideoAvailabilityChanged.Invoke(true);
        });
    }
}

void MediationAgent::LoadBanner(BannerSize size, int32_t position) {
    Record("LoadBanner", SizeText(size) + "@" + std::to_string(position));
    bannerSize = size;
    bannerPosition = position;
    bannerRequested = true;
    // Decided at the call, not at delivery, so an Init in between does not rescue the load.
    // Without initialisation the || skips Fails() and no draw is used.
    const bool fails = !initialized || Fails();
    After(SimulatedNetworkSettings::Instance().FillLatency, [this, fails] {
        // DestroyBanner leaves the delivery queued and clears this flag instead. Two loads before
        // the first delivery also share it: the first to arrive clears it and the other raises no
        // event.
        if (!bannerRequested) {
            return; // destroyed before it arrived
        }
        bannerRequested = false;
        if (fails) {
            BannerLoadFailed.Invoke(initialized ? "No fill" : "SDK not initialised");
            return;
        }
        bannerLoaded = true;
        // A loaded banner shows at once, as the real SDK's do: the game hides it if it wants.
        bannerDisplayed = true;
        // The strip must exist before listeners run, so that a HideBanner called from BannerLoaded
        // really hides it.
        ShowBannerStrip(true);
        BannerLoaded.Invoke();
    });
}

void MediationAgent::DisplayBanner() {
    Record("DisplayBanner");
    bannerDisplayed = true;
    ShowBannerStrip(bannerLoaded);
}

void MediationAgent::HideBanner() {
    Record("HideBanner");
    bannerDisplayed = false;
    ShowBannerStrip(false);
}

void MediationAgent::DestroyBanner() {
    Record("DestroyBanner");
    bannerLoaded = false;
    bannerRequested = false;
    bannerDisplayed = false;
    if (engine::GameObject* strip = banner.Get()) {
        engine::Object::Destroy(strip);
    }
    banner = {};
}

void MediationAgent::LoadInterstitial() {
    Record("LoadInterstitial");
    const bool fails = !initialized || Fails();
    After(SimulatedNetworkSettings::Instance().FillLatency, [this, fails] {
        if (fails) {
            InterstitialLoadFailed.Invoke(initialized ? "No fill" : "SDK not initialised");
            return;
        }
        interstitialLoaded = true;
        InterstitialReady.Invoke();
    });
}

void MediationAgent::ShowInterstitial() {
    Record("ShowInterstitial");
    // Showing spends the load, so each show needs a completed load of its own. An ad loaded while
    // another is open stays loaded for a later show.
    if (!interstitialLoaded || IsInterstitialShowing()) {
        return;
    }
    interstitialLoaded = false;
    engine::GameObject* panel = BuildPanel("MediationInterstitial", kFullScreenOrder);
    Label(panel, "Title", "Test Interstitial", 56, {0.1f, 0.55f}, {0.9f, 0.75f}, {1, 1, 1, 1});
    Label(panel, "Network", "Simulated ad network - app key " + appKey, 24, {0.1f, 0.42f}, {0.9f, 0.52f},
          {0.8f, 0.85f, 0.95f, 1});
    engine::GameObject* close = engine::UIFactory::CreateObject("Close", &panel->transform());
    engine::RectTransform* rect = close->rectTransform();
    // Anchored and pivoted at the top right corner, the 96 unit square spans 24 to 120 units in
    // from both edges.
    rect->anchorMin = rect->anchorMax = {1.0f, 1.0f};
    rect->pivot = {1.0f, 1.0f};
    rect->anchoredPosition = {-24.0f, -24.0f};
    rect->sizeDelta = {96.0f, 96.0f};
    close->AddComponent<engine::Image>()->color = {0.92f, 0.3f, 0.25f, 1.0f};
    close->AddComponent<engine::Button>()->onClick.AddListener([this] { CloseInterstitial(); });
    Label(close, "X", "X", 48, {0, 0}, {1, 1}, {1, 1, 1, 1});
    interstitial = engine::Ref<engine::GameObject>(panel);
}

bool MediationAgent::IsRewardedVideoAvailable() const {
    return rewardedAvailable && !IsRewardedVideoShowing();
}

void MediationAgent::ShowRewardedVideo() {
    Record("ShowRewardedVideo");
    if (!IsRewardedVideoAvailable()) {
        return;
    }
    engine::GameObject* panel = BuildPanel("MediationRewardedVideo", kFullScreenOrder);
    Label(panel, "Title", "Test Rewarded Video", 56, {0.1f, 0.45f}, {0.9f, 0.65f}, {1, 1, 1, 1});
    rewarded = engine::Ref<engine::GameObject>(panel);
    // Reference and flag are both updated before the event, so a listener that asks
    // IsRewardedVideoAvailable gets false.
    rewardedAvailable = false;
    RewardedVideoAvailabilityChanged.Invoke(false);
    // The panel has no close button; this timer ends it.
    After(SimulatedNetworkSettings::Instance().RewardedLength, [this] { EndRewardedVideo(); });
}

void MediationAgent::OnApplicationPause(bool value) {
    Record("OnApplicationPause", value ? "true" : "false");
    paused = value;
}

// --- the simulated user -------------------------------------------------------------------------------

void MediationAgent::CloseInterstitial() {
    engine::GameObject* panel = interstitial.Get();
    if (panel == nullptr) {
        return;
    }
    Record("CloseInterstitial");
    engine::Object::Destroy(panel);
    // Cleared at once, so that IsInterstitialShowing is false whether or not Destroy has taken
    // effect yet.
    interstitial = {};
    // The SDK tells the game in its next event pass, as a phone SDK posts to the main thread.
    After(0.0, [this] { InterstitialClosed.Invoke(); });
}

void MediationAgent::EndRewardedVideo() {
    if (engine::GameObject* panel = rewarded.Get()) {
        engine::Object::Destroy(panel);
    }
    rewarded = {};
    // The reference is cleared before the event, so a listener finds no video showing. With a
    // FillLatency of 2 the next video is available about 2 seconds later.
    RewardedVideoRewarded.Invoke("DefaultRewardedVideo");
    if (SimulatedNetworkSettings::Instance().RewardedAvailable) {
        After(SimulatedNetworkSettings::Instance().FillLatency, [this] {
            rewardedAvailable = true;
            RewardedVideoAvailabilityChanged.Invoke(true);
        });
    }
}

bool MediationAgent::IsBannerVisible() const {
    const engine::GameObject* strip = banner.Get();
    return strip != nullptr && strip->activeSelf();
}

bool MediationAgent::IsInterstitialShowing() const {
    return interstitial.Get() != nullptr;
}

bool MediationAgent::IsRewardedVideoShowing() const {
    return rewarded.Get() != nullptr;
}

engine::GameObject* MediationAgent::BuildPanel(const std::string& name, int sortingOrder) {
    engine::GameObject* root = engine::UIFactory::CreateObject(name);
    engine::Object::DontDestroyOnLoad(root);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = sortingOrder;
    canvas->uiScaleMode = engine::CanvasScaleMode::ScaleWithScreenSize;
    canvas->matchWidthOrHeight = 0.5f;
    engine::GameObject* backdrop = engine::UIFactory::CreateObject("Backdrop", &root->transform());
    Stretch(backdrop, {0, 0}, {1, 1});
    // Opaque and a raycast target: the game behind it takes no presses.
    backdrop->AddComponent<engine::Image>()->color = {0.09f, 0.12f, 0.2f, 1.0f};
    return root;
}

void MediationAgent::ShowBannerStrip(bool visible) {
    // The caller's wish counts only for a banner that is loaded and not hidden.
    visible = visible && bannerLoaded && bannerDisplayed;
    engine::GameObject* strip = banner.Get();
    // Built once and then only switched on and off; size and position are read here, so they are
    // fixed until DestroyBanner clears the reference.
    if (strip == nullptr && bannerLoaded) {
        strip = engine::UIFactory::CreateObject("MediationBanner");
        engine::Object::DontDestroyOnLoad(strip);
        auto* canvas = strip->AddComponent<engine::Canvas>();
        canvas->sortingOrder = kBannerOrder;
        canvas->uiScaleMode = engine::CanvasScaleMode::ScaleWithScreenSize;
        canvas->matchWidthOrHeight = 0.5f;
        const bool top = bannerPosition == kBannerTop;
        // A height of 50 gives 80 canvas units; 0 or less falls back to 90.
        const float height = bannerSize.height > 0 ? static_cast<float>(bannerSize.height) * 1.6f : 90.0f;
        engine::GameObject* bar = engine::UIFactory::CreateObject("Strip", &strip->transform());
        engine::RectTransform* rect = bar->rectTransform();
        // A positive width gives a centred strip, 320 becoming 512 units. Otherwise the anchors
        // span the full width from 0 to 1 and the zero sizeDelta adds nothing.
        rect->anchorMin = {bannerSize.width > 0 ? 0.5f : 0.0f, top ? 1.0f : 0.0f};
        rect->anchorMax = {bannerSize.width > 0 ? 0.5f : 1.0f, top ? 1.0f : 0.0f};
        rect->pivot = {0.5f, top ? 1.0f : 0.0f};
        rect->sizeDelta = {bannerSize.width > 0 ? static_cast<float>(bannerSize.width) * 1.6f : 0.0f, height};
        bar->AddComponent<engine::Image>()->color = {0.16f, 0.42f, 0.78f, 1.0f};
        Label(bar, "Label", "Test Banner (" + SizeText(bannerSize) + ")", 28, {0, 0}, {1, 1}, {1, 1, 1, 1});
        banner = engine::Ref<engine::GameObject>(strip);
    }
    if (strip != nullptr) {
        strip->SetActive(visible);
    }
}

} // namespace platform
