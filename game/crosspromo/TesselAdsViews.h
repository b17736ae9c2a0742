// The seven house-ad views. Each view template (content/Resources/Quorvane/Quenta/TesselAds/Views/
// Landscape|Portrait) carries one of these components and the widgets it fills; the manager
// (TesselAds) creates or reuses the view and hands it the campaign: name, promo text, store link,
// decoded pictures or a cached video file (with its decoder opened ahead, when the manager has one:
// the view's player then starts without opening the file in the frame). A view shows them, draws a rating,
// turns a tap into opening the store page, runs its own timers and plays its video, and reports every display
// and every tap to the mediation controller (IAdController).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/CoroutineScheduler.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoPlayer.h"
#include "game/foundation/Enums.h"

class TesselAds;

// The widgets of the banner, interstitial, interstitial video, native and native video views.
struct TesselAdData {
    engine::Ref<engine::Text> Name;
    engine::Ref<engine::Text> PromoText;
    engine::Ref<engine::RawImage> Icon;
    engine::Ref<engine::RawImage> AdBG;
    engine::Ref<engine::RawImage> AdImage;
    engine::Ref<engine::Image> RateStarsFill;
    engine::Ref<engine::Text> RateStarsValue;
    engine::Ref<engine::Button> CloseBtn;
    engine::Ref<engine::Image> CloseFill;
    engine::Ref<engine::Button> DownloadBtn;

    template <class V> void Reflect(V& v) {
        v.Field("Name", Name);
        v.Field("PromoText", PromoText);
        v.Field("Icon", Icon);
        v.Field("AdBG", AdBG);
        v.Field("AdImage", AdImage);
        v.Field("RateStarsFill", RateStarsFill);
        v.Field("RateStarsValue", RateStarsValue);
        v.Field("CloseBtn", CloseBtn);
        v.Field("CloseFill", CloseFill);
        v.Field("DownloadBtn", DownloadBtn);
    }
};

// The widgets of the icon view.
struct IconData {
    engine::Ref<engine::Text> Name;
    engine::Ref<engine::RawImage> Icon;
    engine::Ref<engine::Image> RateStarsFill;
    engine::Ref<engine::Text> RateStarsValue;
    engine::Ref<engine::Button> DownloadBtn;

    template <class V> void Reflect(V& v) {
        v.Field("Name", Name);
        v.Field("Icon", Icon);
        v.Field("RateStarsFill", RateStarsFill);
        v.Field("RateStarsValue", RateStarsValue);
        v.Field("DownloadBtn", DownloadBtn);
    }
};

// What every view shares: the store link and name it was filled with, and the one tap action.
class TesselAdsView : public engine::Behaviour {
public:
    std::string appURL;
    std::string appName;
    // Opens the store page (an http(s) or store address only) and reports one click.
    void OpenURL();
    // The kind this view reports its displays and taps as.
    virtual AdTypes ReportKind() const = 0;

protected:
    void Rate(engine::Image* fill, engine::Text* value);
    void BindDownload(engine::Button* button);
    void ReportDisplay();
    static void Show(engine::RawImage* image, engine::Texture* texture);
    static void SetText(engine::Text* label, const std::string& text);
};

class TesselAdsIcon final : public TesselAdsView {
public:
    IconData Components;
    float IconTime = 12.0f;
    engine::Ref<TesselAds> _tesselAds;

    template <class V> void Reflect(V& v) {
        v.Field("Components", Components);
        v.Field("IconTime", IconTime);
        v.Method("OpenURL", static_cast<void (TesselAdsIcon::*)()>(&TesselAdsView::OpenURL));
    }
    void CreateAd(TesselAds* tesselAds, const std::string& name, const std::string& url);
    AdTypes ReportKind() const override { return AdTypes::ICON; }

private:
    engine::Coroutine IconTimer();
    engine::CoroutineHandle timer{};
};

class TesselAdsBanner final : public TesselAdsView {
public:
    TesselAdData Components;

    template <class V> void Reflect(V& v) {
        v.Field("Components", Components);
        v.Method("OpenURL", static_cast<void (TesselAdsBanner::*)()>(&TesselAdsView::OpenURL));
        v.Method("CloseInterstitial", &TesselAdsBanner::CloseInterstitial);
    }
    void CreateAd(engine::Texture* adIcon, const std::string& name, const std::string& promo,
                  const std::string& url);
    // Removes the banner's own object.
    void CloseInterstitial();
    AdTypes ReportKind() const override { return AdTypes::BANNER; }
};

class TesselAdsInterstitial final : public TesselAdsView {
public:
    TesselAdData Components;
    float Timer = 0.0f;
    engine::Ref<TesselAds> _tesselAds;
    bool adStarted = false;

    template <class V> void Reflect(V& v) {
        v.Field("Components", Components);
        v.Method("OpenURL", static_cast<void (TesselAdsInterstitial::*)()>(&TesselAdsView::OpenURL));
        v.Method("CloseInterstitial", &TesselAdsInterstitial::CloseInterstitial);
    }
    void CreateAd(const std::string& name, const std::string& promo, const std::string& url,
                  TesselAds* tesselAds);
    void CloseInterstitial();
    AdTypes ReportKind() const override { return AdTypes::INTERSTITIAL; }

private:
    engine::Coroutine CloseCountdown();
};

class TesselAdsInterstitialVideo final : public TesselAdsView {
public:
    TesselAdData Components;
    engine::Ref<engine::GameObject> LoaderPanel;
    engine::Ref<engine::GameObject> ReplayButton;
    engine::Ref<engine::Text> VideoTimer;
    // Seconds of real time after the fill at which the close button shows even when the video never
    // got going (it could not be prepared, or it stalls).
    float CloseFallbackTime = 8.0f;
    engine::Ref<TesselAds> _tesselAds;
    engine::Ref<engine::VideoPlayer> player;
    engine::Ref<engine::Texture> InterstitialVideoTex;
    float CloseTimer = -1.0f;
    double videoTimer = 0.0;
    double videoMaxTimer = 0.0;
    bool adStarted = false;

    template <class V> void Reflect(V& v) {
        v.Field("Components", Components);
        v.Field("LoaderPanel", LoaderPanel);
        v.Field("ReplayButton", ReplayButton);
        v.Field("VideoTimer", VideoTimer);
        v.Field("CloseFallbackTime", CloseFallbackTime);
        v.Method("OpenURL", static_cast<void (TesselAdsInterstitialVideo::*)()>(&TesselAdsView::OpenURL));
        v.Method("CloseInterstitial", &TesselAdsInterstitialVideo::CloseInterstitial);
        v.Method("ReplayVideo", &TesselAdsInterstitialVideo::ReplayVideo);
    }
    void CreateAd(const std::string& name, const std::string& promo, const std::string& url,
                  const std::string& videoURL, TesselAds* tesselAds,
                  std::unique_ptr<engine::VideoDecoder> opened = nullptr);
    void ReplayVideo();
    void CloseInterstitial();
    void OnVideoLoaded(engine::VideoPlayer& source);
    void OnVideoEnded(engine::VideoPlayer& source);
    bool IsCloseShown() const;
    AdTypes ReportKind() const override { return AdTypes::INTERSTITIALVIDEO; }

protected:
    void Awake() override;

private:
    engine::Coroutine VideoCountdown();
    engine::Coroutine CloseFallback();
    void ShowClose();
    engine::CoroutineHandle countdown{};
    engine::CoroutineHandle fallback{};
};

class TesselAdsNative final : public TesselAdsView {
public:
    TesselAdData Components;
    engine::Ref<engine::RectTransform> NativeObject;
    engine::Ref<TesselAds> _tesselAds;

    template <class V> void Reflect(V& v) {
        v.Field("Components", Components);
        v.Method("OpenURL", static_cast<void (TesselAdsNative::*)()>(&TesselAdsView::OpenURL));
    }
    void CreateAd(TesselAds* tesselAds, const std::string& name, const std::string& promo,
                  const std::string& url);
    void CreateAdWithPosition(TesselAds* tesselAds, float PosX, float PosY, const std::string& name,
                              const std::string& promo, const std::string& url);
    void BuildAd(const std::string& name, const std::string& promo, const std::string& url);
    AdTypes ReportKind() const override { return AdTypes::NATIVE; }
};

class TesselAdsNativeVideo final : public TesselAdsView {
public:
    TesselAdData Components;
    engine::Ref<engine::RectTransform> NativeObject;
    engine::Ref<engine::GameObject> LoaderPanel;
    engine::Ref<TesselAds> _tesselAds;
    engine::Ref<engine::VideoPlayer> player;

    template <class V> void Reflect(V& v) {
        v.Field("Components", Components);
        v.Field("LoaderPanel", LoaderPanel);
        v.Method("OpenURL", static_cast<void (TesselAdsNativeVideo::*)()>(&TesselAdsView::OpenURL));
    }
    void CreateAd(TesselAds* tesselAds, const std::string& name, const std::string& promo,
                  const std::string& videoURL, const std::string& url,
                  std::unique_ptr<engine::VideoDecoder> opened = nullptr);
    void CreateAdWithPosition(TesselAds* tesselAds, float PosX, float PosY, const std::string& name,
                              const std::string& promo, const std::string& videoURL, const std::string& url,
                              std::unique_ptr<engine::VideoDecoder> opened = nullptr);
    void BuildAd(const std::string& name, const std::string& promo, const std::string& url,
                 const std::string& videoURL, std::unique_ptr<engine::VideoDecoder> opened = nullptr);
    void OnVideoLoaded(engine::VideoPlayer& source);
    void OnVideoEnded(engine::VideoPlayer& source);
    // Displays and taps of the native video view count as native ads.
    AdTypes ReportKind() const override { return AdTypes::NATIVE; }

protected:
    void Awake() override;
};

class TesselAdsVideo final : public TesselAdsView {
public:
    engine::Ref<engine::Text> AppName;
    engine::Ref<engine::VideoPlayer> player;
    engine::Ref<engine::RectTransform> VideoObject;
    bool withPosition = false;
    glm::vec2 Pos{0.0f, 0.0f};
    engine::Ref<TesselAds> _tesselAds;

    template <class V> void Reflect(V& v) {
        v.Field("AppName", AppName);
        v.Method("OpenURL", static_cast<void (TesselAdsVideo::*)()>(&TesselAdsView::OpenURL));
    }
    void CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl,
                  TesselAds* tesselAds, std::unique_ptr<engine::VideoDecoder> opened = nullptr);
    void CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                              const std::string& appurl, TesselAds* tesselAds,
                              std::unique_ptr<engine::VideoDecoder> opened = nullptr);
    void BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl,
                 std::unique_ptr<engine::VideoDecoder> opened = nullptr);
    void OnVideoComplete(engine::VideoPlayer& vPlayer);
    AdTypes ReportKind() const override { return AdTypes::VIDEO; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};
