// TesselAds: the cross-promotion manager. It fetches the catalogue of the studio's other games from
// the back end (the project list, then the ad files of those projects), keeps their files in a cache
// of one folder per promoted project in the persistent data folder (fresh for 168 hours, by our own
// download record), picks the next campaign of each of the seven house-ad kinds in a seeded,
// repeatable order, and prepares each kind's next campaign: once its files are cached, their pictures
// are decoded on a worker thread (TesselPictures), and only then is the kind ready. A show hands the
// ready pixels to its textures and fills a view; it never decodes, never waits. A kind whose pictures
// are still decoding reports not ready (Is...AdReady false, a show returns false with its "not ready"
// line) exactly as while its files download.
//
// One instance per process (engine::PersistentSingleton), published as IHouseAdController: the
// mediation controller starts it with Initialize() and calls the shows through that interface.
//
// Halves: TesselAds.cpp holds the start-up, the catalogue and the cache; TesselAdsRotation.cpp the
// rotation, the requests, the shows and DestroyAd.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"
#include "engine/net/WWWForm.h"
#include "engine/texture/Texture.h"
#include "game/crosspromo/AdData.h"
#include "game/crosspromo/TesselCache.h"
#include "game/crosspromo/TesselPictures.h"
#include "game/crosspromo/TesselWireRecords.h"
#include "game/foundation/Enums.h"
#include "game/foundation/IHouseAdController.h"

class TesselAdsIcon;
class TesselAdsBanner;
class TesselAdsInterstitial;
class TesselAdsInterstitialVideo;
class TesselAdsNative;
class TesselAdsNativeVideo;
class TesselAdsVideo;

class TesselAds final : public engine::Behaviour, public IHouseAdController {
public:
    static constexpr const char* kProjectListPath = "/tesselads/scripts/fetchcpproject.php";
    static constexpr const char* kAdFilesPath = "/tesselads/scripts/fetchcpadurl.php";
    static constexpr const char* kTemplateFolder = "Quorvane/Quenta/TesselAds/Views";

    // --- rotation state -----------------------------------------------------------------------------
    int32_t currentIcon = -1;
    int32_t currentBanner = -1;
    int32_t currentInterstitial = -1;
    int32_t currentInterstitialVideo = -1;
    int32_t currentVideo = -1;
    int32_t currentNative = -1;
    int32_t currentNativeVideo = -1;
    int32_t seedValue = -1;

    bool isIconAdReady = false;
    bool isBannerAdReady = false;
    bool isInterstitialAdReady = false;
    bool isInterstitialVideoAdReady = false;
    bool isVideoAdReady = false;
    bool isNativeAdReady = false;
    bool isNativeVideoAdReady = false;

    std::vector<int32_t> IconAds;
    std::vector<int32_t> BannerAds;
    std::vector<int32_t> InterstitialAds;
    std::vector<int32_t> InterstitialVideoAds;
    std::vector<int32_t> VideoAds;
    std::vector<int32_t> NativeAds;
    std::vector<int32_t> NativeVideoAds;

    std::vector<int32_t> projects;
    std::vector<AdData> adData;

    // --- pictures of the ads on display (owned here, released by every show and DestroyAd) ---------
    std::unique_ptr<engine::Texture2D> icon;
    std::unique_ptr<engine::Texture2D> bannerIcon;
    std::unique_ptr<engine::Texture2D> interstitialIcon;
    std::unique_ptr<engine::Texture2D> interstitialAdImage;
    std::unique_ptr<engine::Texture2D> nativeIcon;
    std::unique_ptr<engine::Texture2D> nativeAdImage;

    // --- view templates and live views -------------------------------------------------------------
    engine::Ref<engine::GameObject> IconAdTemplate;
    engine::Ref<engine::GameObject> BannerAdTemplate;
    engine::Ref<engine::GameObject> InterstitialAdTemplate;
    engine::Ref<engine::GameObject> InterstitialVideoAdTemplate;
    engine::Ref<engine::GameObject> NativeAdTemplate;
    engine::Ref<engine::GameObject> NativeVideoAdTemplate;
    engine::Ref<engine::GameObject> VideoAdTemplate;

    engine::Ref<TesselAdsIcon> iconAdView;
    engine::Ref<TesselAdsBanner> bannerAdView;
    engine::Ref<TesselAdsInterstitial> interstitialAdView;
    engine::Ref<TesselAdsInterstitialVideo> interstitialVideoAdView;
    engine::Ref<TesselAdsNative> nativeAdView;
    engine::Ref<TesselAdsNativeVideo> nativeVideoAdView;
    engine::Ref<TesselAdsVideo> videoView;

    bool isInitialized = false;

    int32_t iconFilesCounter = 0;
    int32_t bannerFilesCounter = 0;
    int32_t interstitialFilesCounter = 0;
    int32_t interstitialVideoFilesCounter = 0;
    int32_t videoFilesCounter = 0;
    int32_t nativeFilesCounter = 0;
    int32_t nativeVideoFilesCounter = 0;

    template <class V> void Reflect(V& /*v*/) {}

    // --- static events (per world) -----------------------------------------------------------------
    static engine::Event<void()>& OnAdsInitialized();
    static engine::Event<void()>& OnVideoAdReady();
    static engine::Event<void()>& OnAdsInitializeFailed();
    static engine::Event<void(AdTypes)>& OnAdDisplayed();

    // The live manager, or null.
    static TesselAds* Instance();

    // --- start-up and catalogue --------------------------------------------------------------------
    void Initialize() override;
    bool IsInitialized() const override { return isInitialized; }
    // True while the catalogue requests are in flight (a second Initialize then does nothing).
    bool IsFetching() const { return fetching; }
    void CacheAdTemplates();
    static std::vector<std::string> GetLinks(int32_t project, int32_t adType,
                                             const std::vector<CrossPromoURL>& url);
    static std::optional<std::vector<std::string>> GetPromoMessages(int32_t project,
                                                                    const std::vector<PromoText>& promoText);
    void CleanExtraAds();
    // The project-list reply read: line 1 the campaigns ("Id" renamed "Project"), line 2 the promo
    // texts. `outcome` says why nothing came out of it.
    struct ProjectList {
        enum class Outcome { Read, Refused, NoPromo, Short, Unreadable } outcome = Outcome::Read;
        std::vector<int32_t> projects;
        std::vector<PromoText> promos;
        std::string error;
    };
    static ProjectList ParseProjectList(const std::string& body);
    static bool IsFileFresh(double hours) { return hours < TesselCache::kFreshHours; }
    static bool FileExists(const std::filesystem::path& path);
    void AdRequestCompleted(AdTypes adType, int32_t TotalFiles);
    // The cache root (the persistent data folder) and its download record.
    std::filesystem::path CacheRoot() const;
    TesselCache& Cache();

    // --- rotation and requests ---------------------------------------------------------------------
    void ShuffleAdCounters();
    void RequestIconAd();
    void RequestBanneAd();
    void RequestInterstitialAd();
    void RequestInterstitialVideoAd();
    void RequestVideoAd();
    void RequestNativeAd();
    void RequestNativeVideoAd();
    void SetNextAdCounter(AdTypes adType);
    std::string GetPromoText(int32_t adIndex) const;

    // --- shows -------------------------------------------------------------------------------------
    bool IsInterstitialAdReady() const override { return isInterstitialAdReady; }
    bool IsInterstitialVideoAdReady() const override { return isInterstitialVideoAdReady; }
    bool IsNativeAdReady() const override { return isNativeAdReady; }
    bool IsNativeVideoAdReady() const override { return isNativeVideoAdReady; }
    void ShowIconAd() override;
    void ShowBannerAd() override;
    void ShowVideoAd() override;
    void ShowVideoWithPosition(float PosX, float PosY) override;
    // The interface's shows ignore the outcome; these say whether the ad was shown.
    bool TryShowInterstitialAd();
    bool TryShowInterstitialVideoAd();
    bool TryShowNativeAd();
    bool TryShowNativeAdWithPosition(float PosX, float PosY);
    bool TryShowNativeVideoAd();
    void ShowInterstitialAd() override { TryShowInterstitialAd(); }
    void ShowInterstitialVideoAd() override { TryShowInterstitialVideoAd(); }
    void ShowNativeAd() override { TryShowNativeAd(); }
    void ShowNativeAdWithPosition(float PosX, float PosY) override {
        TryShowNativeAdWithPosition(PosX, PosY);
    }
    void ShowNativeVideoAd() override { TryShowNativeVideoAd(); }
    void DestroyAd(AdTypes adType) override;
    void OnSceneChanged(engine::Scene current, engine::Scene next);
    // True while a video show waits for its files.
    bool IsVideoShowPending() const { return videoShowPending; }
    // Bytes received by file downloads in this run (the benchmark reads it).
    std::int64_t DownloadedBytes() const { return downloadedBytes; }
    // Stale files the server confirmed unchanged (304) in this run.
    int32_t NotModifiedCount() const { return notModified; }
    // The decoder of the prepared pictures, made on first use (a worker thread); tests may give
    // their own before the first campaign is prepared.
    TesselPictures& Pictures();
    void UsePictures(std::unique_ptr<TesselPictures> decoder);
    // The pictures a kind has decoded and waiting for its next show (0 when none, or not yet done).
    std::size_t PreparedPictureCount(AdTypes adType) const;
    // True while a kind holds the video of its next show opened ahead.
    bool HasPreparedVideo(AdTypes adType) const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // The per-kind state of one cross-promotion kind; null members for other AdTypes values.
    struct Kind {
        std::vector<int32_t>* list = nullptr;
        int32_t* position = nullptr;
        bool* ready = nullptr;
        int32_t* filesCounter = nullptr;
        bool (*enabled)() = nullptr;
        const char* name = "";
        explicit operator bool() const { return list != nullptr; }
    };
    Kind KindOf(AdTypes adType);

    // One kind's next campaign as its request chose it: the files it shows, and the pictures decoded
    // from them (in the order of `pictures`: the icon first).
    struct Prepared {
        int32_t adIndex = -1;
        std::vector<std::string> pictures;
        std::string video;
        std::shared_ptr<TesselPictures::Job> job;
    };

    // Posts a catalogue request of the fetch `fetch`; true with the reply's body when it arrived
    // and the fetch is still the one in force. False after reporting a failed request (the fetch is
    // over), or when a newer fetch took over (it owns the flag).
    engine::Task<bool> CatalogueRequest(const char* path, engine::WWWForm form, std::uint64_t fetch,
                                        std::string& body);
    engine::Coroutine FetchProjectsMeta(std::uint64_t fetch);
    engine::Coroutine ConfigureBaseAds(std::vector<int32_t> ids, std::vector<PromoText> promoTxt,
                                       std::uint64_t fetch);
    engine::Coroutine AdDownloadHandler(std::string downloadURL, std::string link,
                                        std::filesystem::path saveURL, AdTypes adType, int32_t totalFiles,
                                        std::uint64_t request, int32_t project);
    void ClearCatalogue();
    void FinishFetch(bool succeeded);
    void AdRequest(AdTypes adType);
    bool AdRequestHandler(AdTypes adType);
    bool TryCampaign(AdTypes adType, int32_t adIndex);
    void OnFileMissing(AdTypes adType, std::string link); // a copy: the request drops what it came from
    // The last file of a kind's request is present: decode its pictures, then mark it ready.
    void PrepareShow(AdTypes adType);
    engine::Coroutine AwaitPictures(AdTypes adType, std::weak_ptr<TesselPictures::Job> watched);
    void PicturesDecoded(AdTypes adType);
    void MarkReady(AdTypes adType);
    // Moves the kind's decoded pictures into `textures` (in the order of Prepared::pictures) for a
    // show of campaign `adIndex`; false (textures left empty, the kind requested again) when they are
    // not the ones prepared for it.
    // The video opened ahead for a show of `file`, moved out; null when there is none for it.
    std::unique_ptr<engine::VideoDecoder> TakeVideo(AdTypes adType, const std::filesystem::path& file);
    bool TakePictures(AdTypes adType, int32_t adIndex,
                      std::initializer_list<std::unique_ptr<engine::Texture2D>*> textures);
    std::optional<std::filesystem::path> PathOf(int32_t adIndex, const std::string& link);
    // The cached file of each of `links`, in order; none (after reporting it) when one is absent or
    // not in the cache.
    std::optional<std::vector<std::filesystem::path>>
    CachedFiles(AdTypes adType, int32_t adIndex, std::initializer_list<const std::string*> links);
    engine::GameObject* NewView(const engine::Ref<engine::GameObject>& prefab, const char* kind);
    void AddPendingVideoShow();
    void RemovePendingVideoShow();
    bool ShowVideo(bool withPosition, float PosX, float PosY);
    void MarkVideoShown();

    std::unique_ptr<TesselCache> cache;
    std::unique_ptr<TesselPictures> pictureDecoder;
    Prepared prepared[9]; // per kind, indexed by AdTypes value
    bool fetching = false;
    std::uint64_t fetchSerial = 0;
    bool sceneSubscribed = false;
    bool videoShowPending = false;
    std::int64_t downloadedBytes = 0;
    int32_t notModified = 0;
    std::set<std::string> downloading; // links with a download in flight
    // Per kind (indexed by AdTypes value): the request in force; downloads of an older request of
    // the same kind no longer count.
    std::uint64_t requestSerial[9] = {};
};
