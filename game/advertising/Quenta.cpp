/*
 * Drives the ads of the game: consent first, then the server's keys, then the mediation SDK, house
 * ads and analytics. Initialize adds the consent component, whose HideConsent calls
 * StartMediation; the fetch then leads to InitializeMediation whatever its outcome, and
 * LoadConsentView makes the first ad requests. After that, SDK events keep the loaded flags
 * current, and the show and availability methods read those flags and request a new ad when one is
 * lacking. Interstitials, network and house alike, also wait for canShowAd, which a numbered timer
 * window opens.
 */
#include "game/advertising/Quenta.h"

#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/core/WorldStatic.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Json.h"
#include "engine/web/WebRequest.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Qu_GameAnalytics.h"
#include "game/advertising/Qu_PrivacyConsent.h"
#include "game/foundation/IHouseAdController.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"
#include "platform/mediation/MediationAgent.h"

ENGINE_REGISTER_COMPONENT(Quenta)

namespace {

engine::PersistentSingleton<Quenta> singleton;
// These signals are reached through static methods, so listeners can subscribe without having a
// controller at hand.
engine::WorldStatic<Quenta::Signal> mediationInitialized{};
engine::WorldStatic<Quenta::Signal> bannerAdLoaded{};
engine::WorldStatic<Quenta::Signal> rewardedVideoCompleted{};

// The cross-promotion manager's registered name: advertising adds it without naming its type.
constexpr std::string_view kHouseAdsComponent = "TesselAds";

platform::MediationAgent& Sdk() {
    return platform::MediationAgent::Get();
}

} // namespace

Quenta* Quenta::Instance() {
    return singleton.Get();
}

Quenta::Signal& Quenta::OnMediationInitialized() {
    return mediationInitialized.Get();
}

Quenta::Signal& Quenta::OnBannerAdLoaded() {
    return bannerAdLoaded.Get();
}

Quenta::Signal& Quenta::OnRewardedVideoCompleted() {
    return rewardedVideoCompleted.Get();
}

void Quenta::Awake() {
    // A second controller stops here: it is not published and starts no timer.
    if (!singleton.Claim(*this)) {
        return;
    }
    IAdController::Publish(*this);
    // Read before the timer starts, because AdTimerTask waits for the length held in this member.
    // With a value of 20, interstitials are barred for the first 20 real seconds.
    adTimer = QuSettings::Instance().TimerValue;
    if (QuSettings::IsAdTimerEnabled()) {
        canShowAd = false;
        StartCoroutine(AdTimerTask(++adTimerWindow));
    } else {
        canShowAd = true;
    }
}

void Quenta::OnDestroy() {
    // Takes this object's handlers off the SDK, which would otherwise keep calling a destroyed
    // controller.
    Unsubscribe();
}

void Quenta::OnApplicationPause(bool paused) {
    if (IsInitialized) {
        Sdk().OnApplicationPause(paused);
    }
}

// --- start-up --------------------------------------------------------------------------------------

void Quenta::Initialize() {
    // The consent component doubles as the mark that start-up has begun, so repeated calls change
    // nothing.
    if (gameObject().GetComponent<Qu_PrivacyConsent>() != nullptr) {
        return;
    }
    Qu_PrivacyConsent* privacy = gameObject().AddComponent<Qu_PrivacyConsent>();
    _Privacy = privacy;
    privacy->InitializePrivacy();
}

void Quenta::StartMediation() {
    // Consent hides its dialogue more than once (and the facade retries Initialize while not
    // ready): the keys are fetched and the SDK initialised once per run.
    if (mediationStarted) {
        return;
    }
    // Set before the coroutine starts and not cleared here, so a failed fetch is not repeated by
    // later calls.
    mediationStarted = true;
    SharedUtils::ShowMessage_Qu("Initializing Mediation!");
    StartCoroutine(FetchMediationData());
}

engine::Coroutine Quenta::FetchMediationData() {
    SharedUtils::ShowMessage_Qu("Fetching mediation data from server !");
    engine::WWWForm form;
    // A missing signature is sent as an empty field rather than left out.
    form.AddField("Signature", QuSettings::GetSignature().value_or(""));
    form.AddField("ProjectId", std::to_string(SharedUtils::ProjectID.Get()));
    form.AddField("Platform", std::string(engine::EnumToString(QuSettings::GetPlatform())));
    auto request = engine::WebRequest::Post(LumoSettings::GetBackendURL() + "/qu/fetchServerAdIds.php", form);
    co_await request.Send();
    // Errors on this path are only reported. The settings then keep the keys they already hold,
    // and start-up goes on with those.
    if (request.result() != engine::WebResult::Success) {
        SharedUtils::ShowError_Qu(request.error());
    } else {
        const std::string& body = request.text();
        // Refusals arrive as plain text in a successful reply, so they are sorted out before
        // parsing. The match is case-sensitive and looks anywhere in the body.
        if (body.find("Failed") != std::string::npos || body.find("Invalid") != std::string::npos) {
            SharedUtils::ShowError_Qu(body);
        } else if (body.find("No Data") != std::string::npos) {
            SharedUtils::ShowError_Qu("Mediation data is not available on the server for this project!");
        } else {
            ApplyMediationData(body);
        }
    }
    // Comes after the body has been used, since body may refer to text owned by the request.
    request.Dispose();
    InitializeMediation();
}

void Quenta::ApplyMediationData(const std::string& body) {
    // A success body that is not two readable lines must not stop the start-up: the stored keys
    // stay in force and mediation, cross-promotion and analytics still start.
    try {
        const std::size_t nl = body.find('\n');
        if (nl == std::string::npos) {
            throw engine::JsonError("expected two lines (banner records, key records)");
        }
        // The second line ends at the next line break or, without one, at the end of the body. For
        // "A\nB\n" nl is 1 and end is 3, so the second part starts at 2 with length 3 - 1 - 1 = 1,
        // which is "B".
        const std::size_t end = body.find('\n', nl + 1);
        const auto banners = JsonHelper::FromJson<BannerData>(std::string_view(body).substr(0, nl));
        const auto keys = JsonHelper::FromJson<AdIdData>(std::string_view(body).substr(
            nl + 1, end == std::string::npos ? std::string::npos : end - nl - 1));
        // Both lines are parsed before the settings are touched, so an unreadable second line
        // cannot leave new banners beside old keys.
        QuSettings::SetMediationDataFromServer(banners, keys);
        // Applies from the next window on; a wait already under way keeps its old length.
        adTimer = QuSettings::GetAdTimer();
        SharedUtils::ShowMessage_Qu("Mediation data fetched from server !");
    } catch (const engine::JsonError& e) {
        SharedUtils::ShowError_Qu(std::string("Mediation data from server could not be read: ") + e.what());
    }
}

void Quenta::SetMediationKey() {
    const std::optional<std::string>& key = QuSettings::GetPlatform() == Platforms::Apple
                                                ? QuSettings::Instance().MEDKEY_Apple
                                                : QuSettings::Instance().MEDKEY_Google;
    // An absent key becomes empty text, which InitializeMediation takes as "do not start the SDK".
    MED_KEY = key.value_or("");
}

void Quenta::InitializeMediation() {
    SetMediationKey();
    if (MED_KEY.empty()) {
        IsInitialized = false;
        SharedUtils::ShowError_Qu("Mediation key is empty. Aborting initialization !");
    } else {
        // Set before the signal, so listeners already see an initialised controller. They run
        // before the consent values and the key reach the SDK.
        IsInitialized = true;
        OnMediationInitialized().Invoke();
        // Reads the preference again, because the player may have decided while the keys were
        // being fetched.
        SetGDPRConsent();
        platform::MediationAgent& sdk = Sdk();
        // Consent and the metadata flags go in before Init so that the SDK starts with them. The
        // sale flag is the opposite of consent: given sends "false", undecided sends "true".
        sdk.SetConsent(ConsentGiven);
        sdk.SetMetaData("do_not_sell", ConsentGiven ? "false" : "true");
        sdk.SetMetaData("is_child_directed", "false");
        sdk.SetMetaData("AdColony_COPPA", "false");
        sdk.SetMetaData("AppLovin_AgeRestrictedUser", "false");
        if (QuSettings::GetValidation()) {
            sdk.ValidateIntegration();
        }
        sdk.Init(MED_KEY);
        Subscribe();
    }
    // House ads and analytics do not depend on the mediation key, so both start on either branch.
    StartCrosspromo();
    StartCoroutine(LoadConsentView());
}

void Quenta::Subscribe() {
    if (subscribed) {
        return; // one handler per event: a second set would request and reset twice per close
    }
    subscribed = true;
    platform::MediationAgent& sdk = Sdk();
    sdk.BannerLoaded.Add(this, &Quenta::OnBannerLoaded);
    sdk.BannerLoadFailed.Add(this, &Quenta::OnBannerLoadFailed);
    sdk.InterstitialReady.Add(this, &Quenta::OnInterstitialReady);
    sdk.InterstitialClosed.Add(this, &Quenta::OnInterstitialClosed);
    sdk.RewardedVideoAvailabilityChanged.Add(this, &Quenta::OnRewardedAvailabilityChanged);
    sdk.RewardedVideoRewarded.Add(this, &Quenta::OnRewarded);
}

void Quenta::Unsubscribe() {
    if (!subscribed) {
        return;
    }
    subscribed = false;
    // Looked up directly and allowed to be null: with no SDK service in the world, there are no
    // handlers left to remove.
    platform::MediationAgent* sdk = engine::World::Require().FindService<platform::MediationAgent>();
    if (sdk == nullptr) {
        return;
    }
    sdk->BannerLoaded.Remove(this, &Quenta::OnBannerLoaded);
    sdk->BannerLoadFailed.Remove(this, &Quenta::OnBannerLoadFailed);
    sdk->InterstitialReady.Remove(this, &Quenta::OnInterstitialReady);
    sdk->InterstitialClosed.Remove(this, &Quenta::OnInterstitialClosed);
    sdk->RewardedVideoAvailabilityChanged.Remove(this, &Quenta::OnRewardedAvailabilityChanged);
    sdk->RewardedVideoRewarded.Remove(this, &Quenta::OnRewarded);
}

void Quenta::StartCrosspromo() {
    if (HouseAds() != nullptr) {
        return;
    }
    // Found by its registered name, so this code needs no header of that layer and still builds
    // without it.
    const engine::ComponentType* manager = engine::ComponentRegistry::Get().Find(kHouseAdsComponent);
    if (manager == nullptr || !manager->create) {
        return; // this build has no cross-promotion layer: network ads work without it
    }
    SharedUtils::ShowMessage_Qu("Initializing Crosspromo!");
    engine::AddComponentOfType(gameObject(), *manager);
    // Looked up again rather than taken from the new component: HouseAds returns it only if it is
    // also the published manager.
    if (IHouseAdController* house = HouseAds()) {
        house->Initialize();
    }
}

engine::Coroutine Quenta::LoadConsentView() {
    // Leaves three seconds between initialising the SDK and the first ad requests.
    co_await engine::WaitForSeconds(3.0);
    // Without a key the SDK was never initialised: nothing is asked of it.
    if (IsInitialized) {
        RequestBanner();
        RequestInterstitial();
    }
    if (gameObject().GetComponent<Qu_GameAnalytics>() == nullptr) {
        SharedUtils::ShowMessage_Qu("Initializing Analytics !");
        Qu_GameAnalytics* analytics = gameObject().AddComponent<Qu_GameAnalytics>();
        // From here on the event methods below reach the analytics; before this they find nothing
        // and do nothing.
        _GameAnalytics = analytics;
        analytics->InitializeAnalytics();
    }
}

void Quenta::SetGDPRConsent() {
    // Strict comparison: 1 gives true, while 2 (undecided) and 0 (nothing stored) give false.
    ConsentGiven = Qu_PrivacyConsent::StoredDecision() == 1;
}

// --- ad timer --------------------------------------------------------------------------------------

bool Quenta::CanShowAd() {
    // Without a live controller the answer is false, so callers need no null test of their own.
    const Quenta* live = Instance();
    return live != nullptr && live->canShowAd;
}

// Each wait carries the number of the window it belongs to, because a reset does not cancel older
// waits.
engine::Coroutine Quenta::AdTimerTask(std::uint64_t window) {
    // Real time: a paused game (time scale 0.01) must not stretch the window.
    co_await engine::WaitForSecondsRealtime(adTimer);
    // Only the newest window may lift the bar. With a length of 20, a reset at second 15 starts
    // window 2; window 1 ends at second 20, finds 1 != 2 and does nothing, and ads are allowed
    // again at second 35.
    if (window == adTimerWindow) {
        canShowAd = true;
    }
}

// Call after an ad that should hold back the next one. With the timer disabled, canShowAd keeps
// its value.
void Quenta::ResetAdTimer() {
    if (!QuSettings::IsAdTimerEnabled()) {
        return;
    }
    canShowAd = false;
    StartCoroutine(AdTimerTask(++adTimerWindow));
}

// --- network ads -----------------------------------------------------------------------------------

void Quenta::RequestBanner() {
    if (!IsInitialized) {
        return; // an SDK that was never initialised is asked for nothing
    }
    // The old banner no longer counts once a new one is asked for. The requested flag stays up
    // until the SDK reports success or failure, and ShowBanner uses it to avoid a duplicate
    // request.
    isBannerLoaded = false;
    isBannerRequested = true;
    SharedUtils::ShowMessage_Qu("Requesting Banner.");
    // Size and position are read at each request, so values from the server answer apply to the
    // next banner without a restart.
    Sdk().LoadBanner(QuSettings::GetBannerSize(), QuSettings::Instance().BannerPosition);
}

void Quenta::OnBannerLoaded() {
    SharedUtils::ShowMessage_Qu("Banner Loaded.");
    isBannerLoaded = true;
    isBannerRequested = false;
    // A loaded banner stays hidden until a screen asks for it.
    Sdk().HideBanner();
    // Raised after the hide, so a listener that calls ShowBanner from here gets a visible banner;
    // in the reverse order it would be hidden again at once.
    OnBannerAdLoaded().Invoke();
}

// There is no automatic retry; the next ShowBanner or IsBannerAvailable call asks again.
void Quenta::OnBannerLoadFailed(const std::string& error) {
    isBannerRequested = false;
    SharedUtils::ShowMessage_Qu("Banner Failed to load: " + error);
}

// Not a pure query: a "no" also requests a banner, so polling it every frame would send a request
// each time.
bool Quenta::IsBannerAvailable() {
    if (isBannerLoaded) {
        return true;
    }
    RequestBanner();
    return false;
}

// While a banner is still loading this does nothing and the wish is not remembered. A screen that
// wants it must call again after OnBannerAdLoaded.
void Quenta::ShowBanner() {
    if (isBannerLoaded) {
        SharedUtils::ShowMessage_Qu("Showing Banner.");
        Sdk().DisplayBanner();
    } else if (!isBannerRequested) {
        RequestBanner();
    }
}

void Quenta::HideBanner() {
    if (!IsInitialized) {
        return;
    }
    SharedUtils::ShowMessage_Qu("Destroying Banner.");
    Sdk().DestroyBanner();
    // Requests the successor at once, which also clears the loaded flag of the destroyed banner.
    // The new one stays hidden until ShowBanner.
    RequestBanner();
}

void Quenta::RequestInterstitial() {
    if (!IsInitialized) {
        return;
    }
    isInterstitialLoaded = false;
    SharedUtils::ShowMessage_Qu("Requesting Interstitial.");
    Sdk().LoadInterstitial();
}

void Quenta::OnInterstitialReady() {
    SharedUtils::ShowMessage_Qu("Interstitial Loaded.");
    isInterstitialLoaded = true;
}

void Quenta::OnInterstitialClosed() {
    // The window runs from the moment the ad closes, not from when it opened, and the next ad
    // loads in the meantime.
    ResetAdTimer();
    RequestInterstitial();
}

// Like its banner counterpart, a negative answer also starts a request.
bool Quenta::IsInterstitialAvailable() {
    if (isInterstitialLoaded) {
        return true;
    }
    RequestInterstitial();
    return false;
}

bool Quenta::ShowInterstitial() {
    // The timer is tested first, so a call inside the window neither uses up the loaded ad nor
    // requests another.
    if (!canShowAd) {
        SharedUtils::ShowMessage_Qu("Cannot show interstitial before 30 seconds !");
        return false;
    }
    if (isInterstitialLoaded) {
        SharedUtils::ShowMessage_Qu("Showing Interstitial.");
        // Cleared before the SDK call, since a loaded ad serves one showing; the flag returns with
        // the next ready event.
        isInterstitialLoaded = false;
        Sdk().ShowInterstitial();
        return true;
    }
    RequestInterstitial();
    return false;
}

void Quenta::OnRewardedAvailabilityChanged(bool available) {
    isRewardedVideoAvailable = available;
    SharedUtils::ShowMessage_Qu("RewardedVideo Loaded.");
}

bool Quenta::IsRewardedVideoAvailable() {
    // Asks the SDK for its current state instead of relying on the flag set by the event. The
    // left-hand test keeps the SDK untouched before initialisation.
    return IsInitialized && Sdk().IsRewardedVideoAvailable();
}

// Rewarded videos are not held back by the ad timer. If none is available the call does nothing,
// so callers should check IsRewardedVideoAvailable before offering one.
void Quenta::ShowRewardedVideo() {
    if (IsRewardedVideoAvailable()) {
        SharedUtils::ShowMessage_Qu("Showing RewardedVideo.");
        Sdk().ShowRewardedVideo();
    }
}

void Quenta::OnRewarded(const std::string& /*placement*/) {
    SharedUtils::ShowMessage_Qu("RewardedVideo completed.");
    // Granting the reward is left to the listeners of this signal; nothing is credited here.
    OnRewardedVideoCompleted().Invoke();
}

// --- cross-promotion -------------------------------------------------------------------------------

IHouseAdController* Quenta::HouseAds() const {
    IHouseAdController* manager = IHouseAdController::Instance();
    if (manager == nullptr) {
        return nullptr;
    }
    // Only the manager this controller started (on its own object) is its to drive.
    for (const auto& component : gameObject().Components()) {
        // The components are held by their base type, so the cast picks out those that implement
        // the interface. The others give null, which cannot match because manager is non-null
        // here.
        if (dynamic_cast<IHouseAdController*>(component.get()) == manager) {
            return manager;
        }
    }
    return nullptr;
}

bool Quenta::IsCrossPromoInitialized() const {
    const IHouseAdController* house = HouseAds();
    return house != nullptr && house->IsInitialized();
}

// Subject to the same timer as network interstitials. True means a ready ad was told to show;
// false lets the caller try something else.
bool Quenta::ShowCrosspromoInterstitialVideo() {
    if (!canShowAd) {
        SharedUtils::ShowMessage_Qu("Cannot show crosspromo interstitial before 30 seconds !");
        return false;
    }
    IHouseAdController* house = HouseAds();
    if (house == nullptr || !house->IsInterstitialVideoAdReady()) {
        return false;
    }
    house->ShowInterstitialVideoAd();
    return true;
}

bool Quenta::ShowCrosspromoInterstitial() {
    if (!canShowAd) {
        SharedUtils::ShowMessage_Qu("Cannot show crosspromo interstitial before 30 seconds !");
        return false;
    }
    IHouseAdController* house = HouseAds();
    if (house == nullptr || !house->IsInterstitialAdReady()) {
        return false;
    }
    house->ShowInterstitialAd();
    return true;
}

// Native house ads skip the timer, so they can appear while interstitials are barred.
bool Quenta::ShowCrosspromoNativeVideoAd() {
    IHouseAdController* house = HouseAds();
    if (house == nullptr || !house->IsNativeVideoAdReady()) {
        return false;
    }
    house->ShowNativeVideoAd();
    return true;
}

bool Quenta::ShowCrosspromoNativeAd() {
    IHouseAdController* house = HouseAds();
    if (house == nullptr || !house->IsNativeAdReady()) {
        return false;
    }
    house->ShowNativeAd();
    return true;
}

void Quenta::HideCrosspromoNativeAd() {
    if (IHouseAdController* house = HouseAds()) {
        // Destroys the ad rather than only hiding it, so showing one again goes back through the
        // readiness check.
        house->DestroyAd(AdTypes::NATIVE);
    }
}

void Quenta::ShowCrosspromoVideo() {
    if (IHouseAdController* house = HouseAds()) {
        house->ShowVideoAd();
    }
}

// --- consent ---------------------------------------------------------------------------------------

Qu_PrivacyConsent* Quenta::Privacy() const {
    // Null until Initialize has added the consent component.
    return _Privacy.Get();
}

Qu_GameAnalytics* Quenta::Analytics() const {
    return _GameAnalytics.Get();
}

void Quenta::ShowConsentDialogue() {
    if (Qu_PrivacyConsent* privacy = _Privacy.Get()) {
        // Has no effect until region detection is done, as ShowConsent ignores earlier calls.
        privacy->ShowConsent();
    }
}

void Quenta::HideConsentDialogue() {
    if (Qu_PrivacyConsent* privacy = _Privacy.Get()) {
        // More than a visual change: once detection is done, it also starts mediation if that has
        // not happened yet and refreshes ConsentGiven.
        privacy->HideConsent();
    }
}

// --- analytics -------------------------------------------------------------------------------------

void Quenta::SceneLoadEvent(const std::string& levelName) {
    // Events raised before the analytics component exists are dropped, not stored for later; the
    // same holds for the methods below.
    if (Qu_GameAnalytics* analytics = _GameAnalytics.Get()) {
        analytics->SceneLoadEvent(levelName);
    }
}

void Quenta::SceneLoadEvent(const std::string& levelName, int levelIndex) {
    if (Qu_GameAnalytics* analytics = _GameAnalytics.Get()) {
        analytics->SceneLoadEvent(levelName, levelIndex);
    }
}

void Quenta::LevelStartEvent(int levelIndex) {
    if (Qu_GameAnalytics* analytics = _GameAnalytics.Get()) {
        // The analytics take level names as text, so index 7 is passed on as "7".
        analytics->LevelStartEvent(std::to_string(levelIndex));
    }
}

void Quenta::LevelWinEvent(int levelIndex) {
    if (Qu_GameAnalytics* analytics = _GameAnalytics.Get()) {
        analytics->LevelWinEvent(std::to_string(levelIndex));
    }
}

void Quenta::LevelFailedEvent(int levelIndex) {
    if (Qu_GameAnalytics* analytics = _GameAnalytics.Get()) {
        analytics->LevelFailedEvent(std::to_string(levelIndex));
    }
}

void Quenta::CrossPromoAdDisplayed(AdTypes adType, const std::string& applicationName) {
    if (Qu_GameAnalytics* analytics = _GameAnalytics.Get()) {
        analytics->CrossPromoAdDisplayed(adType, applicationName);
    }
}

void Quenta::CrossPromoAdClicked(AdTypes adType, const std::string& applicationName) {
    if (Qu_GameAnalytics* analytics = _GameAnalytics.Get()) {
        analytics->CrossPromoAdClicked(adType, applicationName);
    }
}
