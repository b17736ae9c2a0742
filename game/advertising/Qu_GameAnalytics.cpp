/*
 * Forwards game-flow and house-ad events to the analytics SDK through one shared agent, and writes
 * a log line for each whether or not it was sent. InitializeAnalytics has to succeed first: it
 * instantiates the set-up prefab under this object, starts the agent from the copy and raises the
 * ready flag that the event methods test. Until then events are logged but not queued, so anything
 * reported early never reaches the SDK. Ad events take one extra step, in which the house-ad kind
 * is mapped to an SDK kind and to a network name.
 */
#include "game/advertising/Qu_GameAnalytics.h"

#include <cctype>
#include <optional>

#include "engine/core/Debug.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Instantiate.h"
#include "engine/data/Resources.h"
#include "game/foundation/SharedUtils.h"
#include "platform/analytics/AnalyticsAgent.h"
#include "platform/analytics/AnalyticsSetup.h"

ENGINE_REGISTER_COMPONENT(Qu_GameAnalytics)

namespace {

// The SDK's kind of each house-ad kind; rewarded house ads have none.
std::optional<platform::AdKind> KindOf(AdTypes adType) {
    // Several house kinds share one SDK kind, so the exact kind survives only in the network name:
    // ICON and BANNER both go out as Banner, but under different names from NetworkName. There is
    // no default label, which lets a compiler warn when a new AdTypes value is left out.
    switch (adType) {
    case AdTypes::ICON:
    case AdTypes::BANNER:
        return platform::AdKind::Banner;
    case AdTypes::INTERSTITIAL:
    case AdTypes::INTERSTITIALVIDEO:
        return platform::AdKind::Interstitial;
    case AdTypes::NATIVE:
    case AdTypes::NATIVEVIDEO:
        return platform::AdKind::OfferWall;
    case AdTypes::VIDEO:
        return platform::AdKind::Video;
    case AdTypes::REWARDED:
        return std::nullopt;
    }
    // Reached only by a value outside the enumeration, which is then treated like a kind without
    // an SDK counterpart.
    return std::nullopt;
}

} // namespace

// Makes at most one attempt per component. A missing resource is not retried, and ready then stays
// false.
void Qu_GameAnalytics::InitializeAnalytics() {
    SharedUtils::ShowMessage_Qu("Setting up GameAnalytics !");
    if (setupTried) {
        return; // set up, or already told that it cannot be
    }
    // Set before the resource is looked up, so a failed attempt counts too and the warning below
    // appears once.
    setupTried = true;
    engine::GameObject* prefab = engine::Resources::Load<engine::GameObject>(kSetupResource);
    // The component is checked on the prefab before anything is instantiated, so a prefab without
    // it leaves no stray copy in the scene, and the copy's component can be dereferenced below
    // without another test.
    platform::AnalyticsSetup* setupTemplate =
        prefab != nullptr ? prefab->GetComponent<platform::AnalyticsSetup>() : nullptr;
    if (setupTemplate == nullptr) {
        engine::Debug::LogWarning(std::string("Qu_GameAnalytics: the analytics set-up resource ") +
                                  kSetupResource + " is missing; no analytics events are sent in this run");
        return;
    }
    engine::GameObject* copy = engine::Instantiate(*prefab, &gameObject().transform());
    GASetupObject = copy;
    platform::AnalyticsAgent& agent = platform::AnalyticsAgent::Get();
    // A collector (when the set-up names one) is the studio's back end: it knows the project by its
    // number and credential.
    agent.SetCollectorFields({{"ProjectId", std::to_string(SharedUtils::ProjectID.Get())},
                              {"Signature", SharedUtils::Signature.Get()}});
    agent.Initialize(*copy->GetComponent<platform::AnalyticsSetup>());
    // Raised last, so no event method calls the agent before it has its collector fields and its
    // set-up.
    ready = true;
}

std::string Qu_GameAnalytics::NetworkName(AdTypes adType) {
    std::string name = "tesselad";
    for (const char c : engine::EnumToString(adType)) {
        // The cast to unsigned char is required because tolower is undefined for negative char
        // values.
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

void Qu_GameAnalytics::SceneLoadEvent(const std::string& LevelName) {
    if (ready) {
        platform::AnalyticsAgent::Get().AddProgressionEvent(platform::ProgressionStatus::Start, LevelName);
    }
    SharedUtils::ShowMessage_Qu("GameAnalytics: Scene Started -> Scene Name : " + LevelName);
}

// Sends the name and the index as two separate progression parts: level "Harbour" with index 7
// goes out as "Harbour" and "7".
void Qu_GameAnalytics::SceneLoadEvent(const std::string& LevelName, int LevelIndex) {
    const std::string index = std::to_string(LevelIndex);
    if (ready) {
        platform::AnalyticsAgent::Get().AddProgressionEvent(platform::ProgressionStatus::Start, LevelName,
                                                            index);
    }
    SharedUtils::ShowMessage_Qu("GameAnalytics: Scene Started -> Scene Name : " + LevelName +
                                " | Level : " + index);
}

void Qu_GameAnalytics::LevelStartEvent(const std::string& LevelIndex) {
    if (ready) {
        platform::AnalyticsAgent::Get().AddProgressionEvent(platform::ProgressionStatus::Start, LevelIndex);
    }
    SharedUtils::ShowMessage_Qu("GameAnalytics: Level Start -> Level : " + LevelIndex);
}

void Qu_GameAnalytics::LevelWinEvent(const std::string& LevelIndex) {
    if (ready) {
        platform::AnalyticsAgent::Get().AddProgressionEvent(platform::ProgressionStatus::Complete,
                                                            LevelIndex);
    }
    SharedUtils::ShowMessage_Qu("GameAnalytics: Level Win -> Level : " + LevelIndex);
}

void Qu_GameAnalytics::LevelFailedEvent(const std::string& LevelIndex) {
    if (ready) {
        platform::AnalyticsAgent::Get().AddProgressionEvent(platform::ProgressionStatus::Fail, LevelIndex);
    }
    SharedUtils::ShowMessage_Qu("GameAnalytics: Level Fail -> Level : " + LevelIndex);
}

void Qu_GameAnalytics::CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName) {
    AdEvent(false, adType, ApplicationName);
}

void Qu_GameAnalytics::CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName) {
    AdEvent(true, adType, ApplicationName);
}

// Shared by both ad events; click chooses the action sent and the word logged. A rewarded ad has
// no SDK kind, so it is logged but not sent even when the agent is ready.
void Qu_GameAnalytics::AdEvent(bool click, AdTypes adType, const std::string& applicationName) {
    const auto kind = KindOf(adType);
    if (ready && kind) {
        platform::AnalyticsAgent::Get().AddAdEvent(click ? platform::AdAction::Click
                                                         : platform::AdAction::Show,
                                                   *kind, NetworkName(adType), applicationName);
    }
    SharedUtils::ShowMessage_Qu(
        "GameAnalytics: TesselAds [" + std::string(engine::EnumToString(adType)) +
        "] : " + (click ? "Clicked" : "Displayed") + " -> Application Name : " + applicationName +
        " Platform: " + std::string(engine::EnumToString(SharedUtils::Platform.Get())));
}
