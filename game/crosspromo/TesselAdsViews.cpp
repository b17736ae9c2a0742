/*
 * Fills the cross-promo ad views with an app's name, link, pictures or video, and handles what
 * happens to them afterwards. A CreateAd call stores the link and name, fills the widgets that are
 * present, binds the download button and reports the display, using helpers from the shared base.
 * The icon timer and the ends of the native and plain videos ask the TesselAds manager for the
 * next ad. The two interstitials hold back their close button for a while, then ask the manager to
 * destroy them. Views with a video take their player in Awake, so Awake has to run before CreateAd
 * for the video to play.
 */
#include "game/crosspromo/TesselAdsViews.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Application.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/util/TextFormat.h"
#include "game/crosspromo/TesselAds.h"
#include "game/crosspromo/TesselUtils.h"
#include "game/foundation/IAdController.h"

ENGINE_REGISTER_COMPONENT(TesselAdsIcon)
ENGINE_REGISTER_COMPONENT(TesselAdsBanner)
ENGINE_REGISTER_COMPONENT(TesselAdsInterstitial)
ENGINE_REGISTER_COMPONENT(TesselAdsInterstitialVideo)
ENGINE_REGISTER_COMPONENT(TesselAdsNative)
ENGINE_REGISTER_COMPONENT(TesselAdsNativeVideo)
ENGINE_REGISTER_COMPONENT(TesselAdsVideo)

// --- shared -----------------------------------------------------------------------------------------

void TesselAdsView::OpenURL() {
    // The link comes from the server: only a web or store address is handed to the platform.
    if (TesselUtils::IsOpenableStoreLink(appURL)) {
        engine::Application::OpenURL(appURL);
    }
    // The click is reported whether or not the link passed the check above, so the count follows
    // taps and not opened pages. Without a controller the tap still works and nothing is reported.
    if (IAdController* ads = IAdController::Instance()) {
        ads->CrossPromoAdClicked(ReportKind(), appName);
    }
}

// The bar and the number are independent: a layout may have either, both or neither, and a null
// one is skipped. The values come from TesselUtils and not from the ad data passed to CreateAd.
void TesselAdsView::Rate(engine::Image* fill, engine::Text* value) {
    if (fill != nullptr) {
        fill->SetFillAmount(TesselUtils::GetAppRatingFill());
    }
    if (value != nullptr) {
        value->SetText(TesselUtils::GetAppRatingValue());
    }
}

// Clearing the button also drops handlers that other code has put on it, so an extra click handler
// has to be added after CreateAd, and again after each refill.
void TesselAdsView::BindDownload(engine::Button* button) {
    if (button == nullptr) {
        return;
    }
    // One action per refill: a view filled many times still opens the page once per tap.
    button->onClick.RemoveAllListeners();
    // OpenURL reads appURL when the tap arrives, so the button follows the latest refill without a
    // link being captured here.
    button->onClick.AddListener(this, &TesselAdsView::OpenURL);
}

// Needs appName to be set already, so the filling methods call it as their last step. The event is
// raised even when there is no controller, so its listeners do not depend on one.
void TesselAdsView::ReportDisplay() {
    if (IAdController* ads = IAdController::Instance()) {
        ads->CrossPromoAdDisplayed(ReportKind(), appName);
    }
    TesselAds::OnAdDisplayed().Invoke(ReportKind());
}

// Only a missing image is skipped. A null texture is still assigned, which clears the previous
// ad's picture instead of leaving it beside the new ad's name.
void TesselAdsView::Show(engine::RawImage* image, engine::Texture* texture) {
    if (image != nullptr) {
        image->texture = engine::Ref<engine::Texture>(texture);
    }
}

void TesselAdsView::SetText(engine::Text* label, const std::string& text) {
    if (label != nullptr) {
        label->SetText(text);
    }
}

namespace {

// Sets z to 0 and removes any rotation: glm::quat takes w first, so 1, 0, 0, 0 is the identity.
// Depth or tilt the object had before is overwritten.
void Place(engine::GameObject& object, float x, float y) {
    object.transform().SetPositionAndRotation(glm::vec3(x, y, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

} // namespace

// --- icon -------------------------------------------------------------------------------------------

void TesselAdsIcon::CreateAd(TesselAds* tesselAds, const std::string& name, const std::string& url) {
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    appURL = url;
    appName = name;
    Show(Components.Icon.Get(), tesselAds != nullptr ? tesselAds->icon.get() : nullptr);
    SetText(Components.Name.Get(), name);
    Rate(Components.RateStarsFill.Get(), Components.RateStarsValue.Get());
    // A refill restarts the wait. If the old timer kept running, two of them would each call
    // ShowIconAd, and the new icon could be replaced before its full time was up.
    if (timer) {
        StopCoroutine(timer);
    }
    timer = StartCoroutine(IconTimer());
    BindDownload(Components.DownloadBtn.Get());
    ReportDisplay();
}

engine::Coroutine TesselAdsIcon::IconTimer() {
    co_await engine::WaitForSeconds(IconTime); // game time: a paused game keeps its icon
    // The handle is cleared before the manager is called. If ShowIconAd leads back into CreateAd
    // on this view, CreateAd then finds no timer to stop and does not cancel the coroutine that is
    // still executing here.
    timer = {};
    if (TesselAds* manager = _tesselAds.Get()) {
        manager->ShowIconAd();
    }
}

// --- banner -----------------------------------------------------------------------------------------

void TesselAdsBanner::CreateAd(engine::Texture* adIcon, const std::string& name, const std::string& promo,
                               const std::string& url) {
    appURL = url;
    appName = name;
    Show(Components.Icon.Get(), adIcon);
    SetText(Components.Name.Get(), name);
    SetText(Components.PromoText.Get(), promo);
    Rate(Components.RateStarsFill.Get(), Components.RateStarsValue.Get());
    BindDownload(Components.DownloadBtn.Get());
    // The banner can be closed at once: unlike the interstitials it has no countdown, and this
    // button is bound without being disabled first.
    if (engine::Button* close = Components.CloseBtn.Get()) {
        close->onClick.RemoveAllListeners();
        close->onClick.AddListener(this, &TesselAdsBanner::CloseInterstitial);
    }
    ReportDisplay();
}

// The banner keeps no reference to the manager, so it removes its own object directly and leaves
// the controller's ad timer alone.
void TesselAdsBanner::CloseInterstitial() {
    engine::Object::Destroy(&gameObject());
}

// --- interstitial -----------------------------------------------------------------------------------

void TesselAdsInterstitial::CreateAd(const std::string& name, const std::string& promo,
                                     const std::string& url, TesselAds* tesselAds) {
    appName = name;
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    appURL = url;
    Show(Components.Icon.Get(), tesselAds != nullptr ? tesselAds->interstitialIcon.get() : nullptr);
    engine::Texture* image = tesselAds != nullptr ? tesselAds->interstitialAdImage.get() : nullptr;
    // The same picture serves as background and as foreground, so both change together on a
    // refill.
    Show(Components.AdBG.Get(), image);
    Show(Components.AdImage.Get(), image);
    SetText(Components.Name.Get(), name);
    SetText(Components.PromoText.Get(), promo);
    // The close button starts disabled and its ring empty; CloseCountdown fills the ring and
    // enables the button after five ticks.
    if (engine::Button* close = Components.CloseBtn.Get()) {
        close->SetInteractable(false);
    }
    if (engine::Image* ring = Components.CloseFill.Get()) {
        ring->SetFillAmount(0.0f);
    }
    // Both values must be set before the coroutine starts. With adStarted false its loop would end
    // at once and the close button would stay disabled; with an old Timer of 5 it would open after
    // a single tick.
    Timer = 0.0f;
    adStarted = true;
    Rate(Components.RateStarsFill.Get(), Components.RateStarsValue.Get());
    BindDownload(Components.DownloadBtn.Get());
    if (engine::Button* close = Components.CloseBtn.Get()) {
        close->onClick.RemoveAllListeners();
        close->onClick.AddListener(this, &TesselAdsInterstitial::CloseInterstitial);
    }
    // Ends the countdown of an earlier fill. Two loops would both add to Timer, so the five
    // seconds would pass in about half the time.
    StopAllCoroutines();
    StartCoroutine(CloseCountdown());
    ReportDisplay();
}

// Counts whole seconds up to five. After the first tick Timer is 1 and the ring is at 0.2, after
// the fourth it is at 0.8; the fifth sets it to 1, enables the close button and clears adStarted,
// which ends the loop.
engine::Coroutine TesselAdsInterstitial::CloseCountdown() {
    while (adStarted) {
        co_await engine::WaitForSecondsRealtime(1.0); // real time: also while the game is paused
        Timer += 1.0f;
        if (engine::Image* ring = Components.CloseFill.Get()) {
            ring->SetFillAmount(Timer / 5.0f);
        }
        if (Timer >= 5.0f) {
            if (engine::Image* ring = Components.CloseFill.Get()) {
                ring->SetFillAmount(1.0f);
            }
            if (engine::Button* close = Components.CloseBtn.Get()) {
                close->SetInteractable(true);
            }
            adStarted = false;
        }
    }
}

// The ad timer is reset before the view goes away. Removal normally goes through the manager; if
// that is gone, the view destroys its own object so the player can still leave the ad.
void TesselAdsInterstitial::CloseInterstitial() {
    if (IAdController* ads = IAdController::Instance()) {
        ads->ResetAdTimer();
    }
    if (TesselAds* manager = _tesselAds.Get()) {
        manager->DestroyAd(AdTypes::INTERSTITIAL);
    } else {
        engine::Object::Destroy(&gameObject());
    }
}

// --- interstitial video -----------------------------------------------------------------------------

void TesselAdsInterstitialVideo::Awake() {
    player = engine::Ref<engine::VideoPlayer>(GetComponent<engine::VideoPlayer>());
}

void TesselAdsInterstitialVideo::CreateAd(const std::string& name, const std::string& promo,
                                          const std::string& url, const std::string& videoURL,
                                          TesselAds* tesselAds,
                                          std::unique_ptr<engine::VideoDecoder> opened) {
    // The parameter opened is owned by this call. It passes to the player in PrepareWith; if there
    // is no player, it is released when the call returns.
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    // Remembers the texture AdImage holds on entry. OnVideoEnded puts a still picture over it, and
    // ReplayVideo shows the remembered one again.
    if (engine::RawImage* picture = Components.AdImage.Get()) {
        InterstitialVideoTex = picture->texture;
    }
    if (engine::GameObject* loader = LoaderPanel.Get()) {
        loader->SetActive(true);
    }
    if (engine::GameObject* replay = ReplayButton.Get()) {
        replay->SetActive(false);
    }
    appURL = url;
    appName = name;
    Show(Components.Icon.Get(), tesselAds != nullptr ? tesselAds->interstitialIcon.get() : nullptr);
    // Stops both the countdown and the close fallback of an earlier fill, so an old fallback
    // cannot reveal the close button early for the new ad. The countdown handle is cleared too,
    // because OnVideoLoaded would otherwise try to stop a coroutine that has already ended.
    StopAllCoroutines();
    countdown = {};
    adStarted = false;
    CloseTimer = -1.0f;
    if (engine::VideoPlayer* video = player.Get()) {
        // Both handlers are taken off before the new video is prepared, so a reused player does
        // not keep subscriptions from the last ad. The end handler is added again only once the
        // video has loaded.
        video->prepareCompleted.Remove(this, &TesselAdsInterstitialVideo::OnVideoLoaded);
        video->loopPointReached.Remove(this, &TesselAdsInterstitialVideo::OnVideoEnded);
        video->url = videoURL;
        video->PrepareWith(std::move(opened));
        video->prepareCompleted.Add(this, &TesselAdsInterstitialVideo::OnVideoLoaded);
    }
    SetText(Components.Name.Get(), name);
    SetText(Components.PromoText.Get(), promo);
    // Here the whole button is hidden, not just disabled. ShowClose brings it back from whichever
    // comes first: the countdown, the end of the video or the fallback.
    if (engine::Button* close = Components.CloseBtn.Get()) {
        close->gameObject().SetActive(false);
    }
    Rate(Components.RateStarsFill.Get(), Components.RateStarsValue.Get());
    BindDownload(Components.DownloadBtn.Get());
    if (engine::Button* close = Components.CloseBtn.Get()) {
        close->onClick.RemoveAllListeners();
        close->onClick.AddListener(this, &TesselAdsInterstitialVideo::CloseInterstitial);
    }
    // A video that never prepares, or is shorter than the countdown, must not trap the player.
    fallback = StartCoroutine(CloseFallback());
    ReportDisplay();
}

// Runs once per preparation, since it unsubscribes itself first. The countdown starts here and not
// in CreateAd because the video's length is read now, and loading time should not count towards
// the five seconds.
void TesselAdsInterstitialVideo::OnVideoLoaded(engine::VideoPlayer& source) {
    source.prepareCompleted.Remove(this, &TesselAdsInterstitialVideo::OnVideoLoaded);
    if (engine::GameObject* loader = LoaderPanel.Get()) {
        loader->SetActive(false);
    }
    source.Play();
    if (engine::GameObject* replay = ReplayButton.Get()) {
        replay->SetActive(false);
    }
    source.loopPointReached.Remove(this, &TesselAdsInterstitialVideo::OnVideoEnded);
    source.loopPointReached.Add(this, &TesselAdsInterstitialVideo::OnVideoEnded);
    CloseTimer = 0.0f;
    videoTimer = videoMaxTimer = source.length();
    SetText(VideoTimer.Get(), engine::Format("{0:0}", videoTimer));
    adStarted = true;
    if (countdown) {
        StopCoroutine(countdown);
    }
    countdown = StartCoroutine(VideoCountdown());
}

// Ticks once per real second and keeps two clocks: CloseTimer for the close button and videoTimer
// for the time left. With a 12-second video at position 3, videoTimer is 9, the label shows 9 and
// the ring is at 0.75. ShowClose is called from the fifth tick on, and repeating it changes
// nothing.
engine::Coroutine TesselAdsInterstitialVideo::VideoCountdown() {
    while (adStarted) {
        co_await engine::WaitForSecondsRealtime(1.0);
        CloseTimer += 1.0f;
        if (CloseTimer >= 5.0f) {
            ShowClose();
        }
        engine::VideoPlayer* video = player.Get();
        // The loop stops one tick after the time left reaches zero, or on the tick that finds no
        // player. A 3-second video whose position keeps pace ends the loop on the fourth tick,
        // before CloseTimer reaches 5, so the close button then has to come from OnVideoEnded or
        // CloseFallback.
        if (videoTimer > 0.0 && video != nullptr) {
            videoTimer = videoMaxTimer - video->time();
            if (engine::Image* ring = Components.CloseFill.Get()) {
                ring->SetFillAmount(videoMaxTimer > 0.0 ? static_cast<float>(videoTimer / videoMaxTimer)
                                                        : 0.0f);
            }
            SetText(VideoTimer.Get(), engine::Format("{0:0}", videoTimer));
        } else {
            videoTimer = 0.0;
            adStarted = false;
        }
    }
}

// Started in CreateAd and independent of the player, so it also works when the video never loads.
// It is not restarted by a replay.
engine::Coroutine TesselAdsInterstitialVideo::CloseFallback() {
    co_await engine::WaitForSecondsRealtime(CloseFallbackTime);
    ShowClose();
}

void TesselAdsInterstitialVideo::ShowClose() {
    if (engine::Button* close = Components.CloseBtn.Get()) {
        close->gameObject().SetActive(true);
        close->SetInteractable(true);
    }
}

// True only when the button can really be pressed: an inactive parent or a disabled button both
// count as not shown.
bool TesselAdsInterstitialVideo::IsCloseShown() const {
    const engine::Button* close = Components.CloseBtn.Get();
    return close != nullptr && close->gameObject().activeInHierarchy() && close->interactable;
}

// Unsubscribes itself so the end is handled once per playback; ReplayVideo subscribes again.
// Without a manager the still is null and both pictures are cleared.
void TesselAdsInterstitialVideo::OnVideoEnded(engine::VideoPlayer& source) {
    source.loopPointReached.Remove(this, &TesselAdsInterstitialVideo::OnVideoEnded);
    if (engine::Text* label = VideoTimer.Get()) {
        label->gameObject().SetActive(false);
    }
    TesselAds* manager = _tesselAds.Get();
    engine::Texture* still = manager != nullptr ? manager->interstitialAdImage.get() : nullptr;
    Show(Components.AdBG.Get(), still);
    Show(Components.AdImage.Get(), still);
    if (engine::GameObject* replay = ReplayButton.Get()) {
        replay->SetActive(true);
    }
    // The end of a short video closes the countdown's gap: the ad can always be left now.
    ShowClose();
}

void TesselAdsInterstitialVideo::ReplayVideo() {
    engine::VideoPlayer* video = player.Get();
    if (video == nullptr) {
        return;
    }
    // The old loop may still be waiting for its next tick when replay is pressed. Left running, it
    // would see adStarted true again and advance CloseTimer alongside the new loop.
    if (countdown) {
        StopCoroutine(countdown); // one countdown at a time
        countdown = {};
    }
    video->Play();
    // The clocks start over, but the close button is not hidden again: once the first playback has
    // ended, the player can leave at any point in the replay.
    CloseTimer = 0.0f;
    videoTimer = videoMaxTimer = video->length();
    if (engine::GameObject* replay = ReplayButton.Get()) {
        replay->SetActive(false);
    }
    if (engine::Text* label = VideoTimer.Get()) {
        label->gameObject().SetActive(true);
    }
    Show(Components.AdBG.Get(), InterstitialVideoTex.Get());
    Show(Components.AdImage.Get(), InterstitialVideoTex.Get());
    adStarted = true;
    countdown = StartCoroutine(VideoCountdown());
    video->loopPointReached.Remove(this, &TesselAdsInterstitialVideo::OnVideoEnded);
    video->loopPointReached.Add(this, &TesselAdsInterstitialVideo::OnVideoEnded);
}

void TesselAdsInterstitialVideo::CloseInterstitial() {
    if (IAdController* ads = IAdController::Instance()) {
        ads->ResetAdTimer();
    }
    // The render texture is released while the player is still reachable, before the destroy call
    // below removes the view.
    if (engine::VideoPlayer* video = player.Get()) {
        if (engine::RenderTexture* target = video->targetTexture.Get()) {
            target->Release();
        }
    }
    if (TesselAds* manager = _tesselAds.Get()) {
        manager->DestroyAd(AdTypes::INTERSTITIALVIDEO);
    } else {
        engine::Object::Destroy(&gameObject());
    }
}

// --- native -----------------------------------------------------------------------------------------

void TesselAdsNative::CreateAd(TesselAds* tesselAds, const std::string& name, const std::string& promo,
                               const std::string& url) {
    // The manager has to be stored before BuildAd, which reads the icon and the picture from it; a
    // null manager leaves both pictures empty.
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    BuildAd(name, promo, url);
}

void TesselAdsNative::CreateAdWithPosition(TesselAds* tesselAds, float PosX, float PosY,
                                           const std::string& name, const std::string& promo,
                                           const std::string& url) {
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    BuildAd(name, promo, url);
    NativeObject = engine::Ref<engine::RectTransform>(gameObject().rectTransform());
    // Position is applied after the content, and it replaces the object's rotation as well.
    Place(gameObject(), PosX, PosY);
}

void TesselAdsNative::BuildAd(const std::string& name, const std::string& promo, const std::string& url) {
    appURL = url;
    appName = name;
    TesselAds* manager = _tesselAds.Get();
    Show(Components.Icon.Get(), manager != nullptr ? manager->nativeIcon.get() : nullptr);
    Show(Components.AdImage.Get(), manager != nullptr ? manager->nativeAdImage.get() : nullptr);
    SetText(Components.Name.Get(), name);
    SetText(Components.PromoText.Get(), promo);
    Rate(Components.RateStarsFill.Get(), Components.RateStarsValue.Get());
    BindDownload(Components.DownloadBtn.Get());
    ReportDisplay();
}

// --- native video -----------------------------------------------------------------------------------

void TesselAdsNativeVideo::Awake() {
    player = engine::Ref<engine::VideoPlayer>(GetComponent<engine::VideoPlayer>());
}

void TesselAdsNativeVideo::CreateAd(TesselAds* tesselAds, const std::string& name, const std::string& promo,
                                    const std::string& videoURL, const std::string& url,
                                    std::unique_ptr<engine::VideoDecoder> opened) {
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    // CreateAd takes the video address before the store link, while BuildAd takes them the other
    // way round. All are strings, so a swap would compile and send the video address to the
    // download button.
    BuildAd(name, promo, url, videoURL, std::move(opened));
}

void TesselAdsNativeVideo::CreateAdWithPosition(TesselAds* tesselAds, float PosX, float PosY,
                                                const std::string& name, const std::string& promo,
                                                const std::string& videoURL, const std::string& url,
                                                std::unique_ptr<engine::VideoDecoder> opened) {
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    BuildAd(name, promo, url, videoURL, std::move(opened));
    NativeObject = engine::Ref<engine::RectTransform>(gameObject().rectTransform());
    Place(gameObject(), PosX, PosY);
}

// Shows the loader until OnVideoLoaded hides it, and hands the opened decoder to the player. Name,
// texts and download button are filled at once, so the ad can be tapped while the video is still
// loading.
void TesselAdsNativeVideo::BuildAd(const std::string& name, const std::string& promo, const std::string& url,
                                   const std::string& videoURL,
                                   std::unique_ptr<engine::VideoDecoder> opened) {
    if (engine::GameObject* loader = LoaderPanel.Get()) {
        loader->SetActive(true);
    }
    appURL = url;
    appName = name;
    TesselAds* manager = _tesselAds.Get();
    Show(Components.Icon.Get(), manager != nullptr ? manager->nativeIcon.get() : nullptr);
    SetText(Components.Name.Get(), name);
    SetText(Components.PromoText.Get(), promo);
    if (engine::VideoPlayer* video = player.Get()) {
        video->prepareCompleted.Remove(this, &TesselAdsNativeVideo::OnVideoLoaded);
        video->loopPointReached.Remove(this, &TesselAdsNativeVideo::OnVideoEnded);
        video->url = videoURL;
        video->PrepareWith(std::move(opened));
        video->prepareCompleted.Add(this, &TesselAdsNativeVideo::OnVideoLoaded);
    }
    Rate(Components.RateStarsFill.Get(), Components.RateStarsValue.Get());
    BindDownload(Components.DownloadBtn.Get());
    ReportDisplay();
}

void TesselAdsNativeVideo::OnVideoLoaded(engine::VideoPlayer& source) {
    source.prepareCompleted.Remove(this, &TesselAdsNativeVideo::OnVideoLoaded);
    if (engine::GameObject* loader = LoaderPanel.Get()) {
        loader->SetActive(false);
    }
    source.Play();
    source.loopPointReached.Remove(this, &TesselAdsNativeVideo::OnVideoEnded);
    source.loopPointReached.Add(this, &TesselAdsNativeVideo::OnVideoEnded);
}

// The end of one video triggers the request for the next. Unsubscribing first means this playback
// asks only once, even if the player signals its end again; the next load subscribes anew.
void TesselAdsNativeVideo::OnVideoEnded(engine::VideoPlayer& source) {
    source.loopPointReached.Remove(this, &TesselAdsNativeVideo::OnVideoEnded);
    if (TesselAds* manager = _tesselAds.Get()) {
        manager->TryShowNativeVideoAd();
    }
}

// --- video ------------------------------------------------------------------------------------------

void TesselAdsVideo::Awake() {
    player = engine::Ref<engine::VideoPlayer>(GetComponent<engine::VideoPlayer>());
}

// The subscription follows the enabled state, so a disabled view does not ask for another ad.
// Removing before adding keeps a single subscription, as two would request two ads for each ended
// video.
void TesselAdsVideo::OnEnable() {
    if (engine::VideoPlayer* video = player.Get()) {
        video->loopPointReached.Remove(this, &TesselAdsVideo::OnVideoComplete);
        video->loopPointReached.Add(this, &TesselAdsVideo::OnVideoComplete);
    }
}

void TesselAdsVideo::OnDisable() {
    if (engine::VideoPlayer* video = player.Get()) {
        video->loopPointReached.Remove(this, &TesselAdsVideo::OnVideoComplete);
    }
}

void TesselAdsVideo::CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl,
                              TesselAds* tesselAds, std::unique_ptr<engine::VideoDecoder> opened) {
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    // Set on each fill, so a view once used with a position does not keep that mode when it is
    // refilled without one.
    withPosition = false;
    BuildAd(videoUrl, name, appurl, std::move(opened));
}

void TesselAdsVideo::CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl,
                                          const std::string& name, const std::string& appurl,
                                          TesselAds* tesselAds,
                                          std::unique_ptr<engine::VideoDecoder> opened) {
    _tesselAds = engine::Ref<TesselAds>(tesselAds);
    withPosition = true;
    BuildAd(videoUrl, name, appurl, std::move(opened));
    // Kept so that OnVideoComplete can ask for the next video at the same place: an ad created at
    // 2, 3 leads to ShowVideoWithPosition(2, 3).
    Pos = glm::vec2(PosX, PosY);
    VideoObject = engine::Ref<engine::RectTransform>(gameObject().rectTransform());
    Place(gameObject(), PosX, PosY);
}

void TesselAdsVideo::BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl,
                             std::unique_ptr<engine::VideoDecoder> opened) {
    appURL = appurl;
    appName = name;
    if (engine::VideoPlayer* video = player.Get()) {
        video->url = videoUrl;
        video->PrepareWith(std::move(opened));
        // Play is called straight after preparation begins; this view has no loader and does not
        // wait for prepareCompleted.
        video->Play();
    }
    SetText(AppName.Get(), name);
    // The button is looked up among the object and its children instead of coming from a field. If
    // none is found, BindDownload gets null and the ad simply has no tap action.
    BindDownload(gameObject().GetComponentInChildren<engine::Button>());
    ReportDisplay();
}

// Stays subscribed after it runs, unlike the end handlers of the other video views, because
// OnEnable and OnDisable manage the subscription. Without a manager nothing follows and the view
// stays as it is.
void TesselAdsVideo::OnVideoComplete(engine::VideoPlayer& /*vPlayer*/) {
    TesselAds* manager = _tesselAds.Get();
    if (manager == nullptr) {
        return;
    }
    if (withPosition) {
        manager->ShowVideoWithPosition(Pos.x, Pos.y);
    } else {
        manager->ShowVideoAd();
    }
}
