// The second half of TesselAds: which campaign each kind shows next, the requests that make its files
// present and decode its pictures, the shows that fill a view with them, and DestroyAd.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <system_error>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Instantiate.h"
#include "engine/data/SceneManager.h"
#include "engine/util/AtomicFile.h"
#include "engine/video/VideoPlayerService.h"
#include "game/advertising/QuSettings.h"
#include "game/crosspromo/TesselAds.h"
#include "game/crosspromo/TesselAdsViews.h"
#include "game/crosspromo/TesselUtils.h"
#include "game/foundation/IAdController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"

namespace fs = std::filesystem;

namespace {

// The order counts: ShuffleAdCounters hands out seeds along this array. From the initial seedValue
// of -1, ICON is shuffled with 0, BANNER with 1 and so on up to NATIVEVIDEO with 6, so moving an
// entry changes the campaign order that a given seed produces.
constexpr AdTypes kKinds[] = {
    AdTypes::ICON,  AdTypes::BANNER, AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO,
    AdTypes::VIDEO, AdTypes::NATIVE, AdTypes::NATIVEVIDEO};

// Steps a campaign file counter over its array: +1, back to 0 at the end.
void Step(int32_t& counter, std::size_t size) {
    // With 3 files the counter runs 0, 1, 2, 0. A counter of -1 becomes 0, the first file. An
    // empty array also gives 0, which is no valid index, so TryCampaign rejects empty arrays
    // before stepping.
    counter += 1;
    if (counter < 0 || counter >= static_cast<int32_t>(size)) {
        counter = 0;
    }
}

// Returns a pointer into the caller's vector, or null when the index is out of range. It holds
// only as long as that vector is neither changed nor destroyed.
const std::string* At(const std::vector<std::string>& links, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(links.size())) {
        return nullptr;
    }
    return &links[static_cast<std::size_t>(index)];
}

// Gate for the two full-screen interstitial kinds. Without an ad controller the answer is no, so
// neither is shown until one exists.
bool CanShowFullScreen() {
    const IAdController* ads = IAdController::Instance();
    return ads != nullptr && ads->IsAdTimerOver();
}

} // namespace

// --- rotation ---------------------------------------------------------------------------------------

void TesselAds::ShuffleAdCounters() {
    // Each list gets a seed of its own, so two kinds with the same campaigns need not run in the
    // same order. Only the lists are reordered; the positions stay where they are.
    for (const AdTypes t : kKinds) {
        seedValue += 1;
        TesselUtils::Shuffle(*KindOf(t).list, seedValue);
    }
}

// Moves the kind to its next campaign. With three campaigns the position goes 0, 1, 2; the next
// step reaches 3, so the list is shuffled with a new seed and the position returns to 0. The seed
// is shared by the kinds, so the order a kind gets also depends on how often the others have
// wrapped.
void TesselAds::SetNextAdCounter(AdTypes adType) {
    Kind k = KindOf(adType);
    if (!k) {
        return;
    }
    *k.position += 1;
    if (*k.position >= static_cast<int32_t>(k.list->size())) {
        seedValue += 1;
        TesselUtils::Shuffle(*k.list, seedValue);
        *k.position = 0;
    }
}

// This and the request methods below replace whatever the kind had in hand: a request made while
// an earlier one is still downloading or decoding abandons that one and moves the rotation on to
// another step.
void TesselAds::RequestIconAd() {
    AdRequest(AdTypes::ICON);
}
void TesselAds::RequestBanneAd() {
    AdRequest(AdTypes::BANNER);
}
void TesselAds::RequestInterstitialAd() {
    AdRequest(AdTypes::INTERSTITIAL);
}
void TesselAds::RequestInterstitialVideoAd() {
    AdRequest(AdTypes::INTERSTITIALVIDEO);
}
void TesselAds::RequestVideoAd() {
    AdRequest(AdTypes::VIDEO);
}
void TesselAds::RequestNativeAd() {
    AdRequest(AdTypes::NATIVE);
}
void TesselAds::RequestNativeVideoAd() {
    AdRequest(AdTypes::NATIVEVIDEO);
}

void TesselAds::AdRequest(AdTypes adType) {
    Kind k = KindOf(adType);
    // Without a catalogue, or with no campaign of this kind in it, there is nothing to rotate, so
    // the catalogue is fetched instead. While a fetch is already running that call does nothing.
    if (!isInitialized || k.list->empty()) {
        Initialize();
        return;
    }
    *k.ready = false;
    // The ready flag has to be lowered before this call. When the files are fresh and the job is
    // done at once, the kind can become ready again inside it, and clearing the flag afterwards
    // would lose that.
    AdRequestHandler(adType);
}

// Turns a link of a campaign into its place in the cache. There is no path when the index is
// outside adData or when the link does not resolve to a place inside the campaign's folder, so
// callers have to check the result.
std::optional<fs::path> TesselAds::PathOf(int32_t adIndex, const std::string& link) {
    if (adIndex < 0 || adIndex >= static_cast<int32_t>(adData.size())) {
        return std::nullopt;
    }
    return TesselUtils::SafeCachePath(CacheRoot(), adData[static_cast<std::size_t>(adIndex)].project, link);
}

// Picks the next usable campaign and starts getting its files. True means that a campaign was
// chosen, not that its files are present; readiness comes later through PrepareShow and MarkReady.
bool TesselAds::AdRequestHandler(AdTypes adType) {
    Kind k = KindOf(adType);
    // A new request owns the kind's counter: files of an earlier one still in flight no longer count.
    ++requestSerial[static_cast<int>(adType)];
    *k.filesCounter = 0;
    // The campaign it prepared rotates away: its decoded pictures (or the decode in hand) go with it.
    prepared[static_cast<int>(adType)] = Prepared{};
    // A campaign that lacks a file its kind needs (or whose link may not be written) is passed over;
    // after a whole pass without a usable campaign the kind stays not ready.
    const std::size_t tries = k.list->size();
    // The number of attempts is fixed at the list's size, which ends the search even when no
    // campaign is usable. The position stays on the campaign that was accepted, and CampaignOf
    // later reads it from there for the show.
    for (std::size_t attempt = 0; attempt < tries; ++attempt) {
        SetNextAdCounter(adType);
        const int32_t adIndex = (*k.list)[static_cast<std::size_t>(*k.position)];
        if (TryCampaign(adType, adIndex)) {
            return true;
        }
    }
    SharedUtils::ShowWarning_Qu(std::string(k.name) + " Ad: no campaign has the files it needs");
    return false;
}

// Checks one campaign for a kind, records what its show will need and sets its files on their way.
// It returns false before anything is recorded, counted or downloaded, so the caller can simply
// try the next campaign. The file counters stepped on the way stay stepped, though.
bool TesselAds::TryCampaign(AdTypes adType, int32_t adIndex) {
    if (adIndex < 0 || adIndex >= static_cast<int32_t>(adData.size())) {
        return false;
    }
    AdData& c = adData[static_cast<std::size_t>(adIndex)];
    // Holds the files the request waits for. These are pointers into the campaign's own links; the
    // strings are copied further down, before any file is counted or any download starts.
    std::vector<const std::string*> files;
    // Of those, the pictures the show puts on screen (the icon first) and the video it plays.
    std::vector<const std::string*> shown;
    const std::string* video = nullptr;
    switch (adType) {
    case AdTypes::ICON:
    case AdTypes::BANNER:
        files = {&c.iconFileLink};
        shown = files;
        break;
    case AdTypes::INTERSTITIAL:
    case AdTypes::NATIVE:
        if (c.interstitialFileLink.empty()) {
            return false;
        }
        // INTERSTITIAL, NATIVE and INTERSTITIALVIDEO step this same counter of the campaign. If an
        // interstitial request takes image 0, a native request for the same campaign takes image
        // 1. The counter therefore does not tell what a kind prepared, and the shows of these
        // kinds read the links from the kind's Prepared record instead.
        Step(c.interstitialFileCounter, c.interstitialFileLink.size());
        files = {At(c.interstitialFileLink, c.interstitialFileCounter), &c.iconFileLink};
        // The order differs from `files` on purpose: the icon comes first here, because
        // TakePictures fills the textures by position and the shows pass the icon's texture first.
        shown = {files[1], files[0]};
        break;
    case AdTypes::VIDEO:
        if (c.videoFileLink.empty()) {
            return false;
        }
        // Only VIDEO requests move this counter, so ShowVideo can use it to find the file that was
        // prepared.
        Step(c.videoFileCounter, c.videoFileLink.size());
        files = {At(c.videoFileLink, c.videoFileCounter)};
        video = files[0];
        break;
    case AdTypes::INTERSTITIALVIDEO:
        if (c.interstitialVideoLink.empty() || c.interstitialFileLink.empty()) {
            return false;
        }
        // This counter is shared with NATIVEVIDEO in the same way as the image counter is shared,
        // so the video to play is also noted in the Prepared record.
        Step(c.interstitialVideoCounter, c.interstitialVideoLink.size());
        Step(c.interstitialFileCounter, c.interstitialFileLink.size());
        files = {At(c.interstitialVideoLink, c.interstitialVideoCounter),
                 At(c.interstitialFileLink, c.interstitialFileCounter), &c.iconFileLink};
        shown = {files[2], files[1]};
        video = files[0];
        break;
    case AdTypes::NATIVEVIDEO:
        if (c.interstitialVideoLink.empty()) {
            return false;
        }
        Step(c.interstitialVideoCounter, c.interstitialVideoLink.size());
        files = {At(c.interstitialVideoLink, c.interstitialVideoCounter), &c.iconFileLink};
        shown = {files[1]};
        video = files[0];
        break;
    default:
        return false;
    }
    std::vector<std::string> links;
    std::vector<fs::path> paths;
    // All links are checked before the first one is acted on. A campaign whose second link is
    // unusable is thus passed over without having started a download for its first.
    for (const std::string* link : files) {
        if (link == nullptr || link->empty()) {
            return false;
        }
        const std::optional<fs::path> path = PathOf(adIndex, *link);
        if (!path) {
            SharedUtils::ShowWarning_Qu("Skipping the file link " + *link +
                                        ": it is not inside the folder of campaign " +
                                        std::to_string(c.project));
            return false;
        }
        links.push_back(*link);
        paths.push_back(*path);
    }
    // Noted before any file is counted: a fresh cache completes the request inside this loop.
    Prepared& next = prepared[static_cast<int>(adType)];
    next = Prepared{};
    next.adIndex = adIndex;
    for (const std::string* link : shown) {
        next.pictures.push_back(*link);
    }
    next.video = video != nullptr ? *video : std::string();
    // The number of files that must be present before the kind can be decoded: 1 for an icon, 2
    // for an interstitial, 3 for an interstitial video. It is the same for each completion of this
    // request.
    const auto total = static_cast<int32_t>(links.size());
    // Taken now and handed to the downloads, so that one finishing after a newer request of the
    // kind can be told apart and not counted towards it.
    const std::uint64_t request = requestSerial[static_cast<int>(adType)];
    TesselCache& store = Cache();
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (store.IsFresh(links[i], paths[i])) {
            AdRequestCompleted(adType, total);
        } else {
            // The coroutine takes its strings and path by value. It may outlive this call, and
            // with it `links` and `paths`, so it must not be given references to them.
            StartCoroutine(
                AdDownloadHandler(TesselUtils::DownloadUrl(LumoSettings::GetBackendURL(), links[i]), links[i],
                                  paths[i], adType, total, request, c.project));
        }
    }
    return true;
}

// Draws a text at random on each call, so two calls for the same campaign may differ. An index
// outside adData gives an empty text.
std::string TesselAds::GetPromoText(int32_t adIndex) const {
    if (adIndex < 0 || adIndex >= static_cast<int32_t>(adData.size())) {
        return {};
    }
    const auto& messages = adData[static_cast<std::size_t>(adIndex)].promoMessage;
    if (!messages || messages->empty()) {
        return {}; // a game without promo texts shows without one
    }
    // The pick is used directly as an index, so the upper bound must be exclusive: with 3 messages
    // the valid picks are 0, 1 and 2.
    const int32_t pick = engine::Random::Range(0, static_cast<int32_t>(messages->size()));
    return (*messages)[static_cast<std::size_t>(pick)];
}

// --- shows ------------------------------------------------------------------------------------------

std::optional<std::vector<fs::path>> TesselAds::CachedFiles(AdTypes adType, int32_t adIndex,
                                                            std::initializer_list<const std::string*> links) {
    // The result keeps the order of the links, which the video shows rely on: they pass the video
    // last and take it with back(). At the first absent file the kind is requested again. That
    // clears its Prepared record, so after an empty result the caller must not use references into
    // that record.
    std::vector<fs::path> files;
    for (const std::string* link : links) {
        const std::optional<fs::path> path = link != nullptr ? PathOf(adIndex, *link) : std::nullopt;
        if (!path || !FileExists(*path)) {
            OnFileMissing(adType, link != nullptr ? *link : std::string());
            return std::nullopt;
        }
        files.push_back(*path);
    }
    return files;
}

void TesselAds::OnFileMissing(AdTypes adType, std::string link) {
    // The file went away (or was unreadable) behind our back: forget it and prepare the kind again,
    // which downloads what is missing.
    Cache().Forget(link);
    // The request moves the rotation on, so the lost file is not necessarily the next one fetched.
    // It is downloaded when a campaign that needs it is chosen again.
    AdRequest(adType);
}

// --- prepared pictures ------------------------------------------------------------------------------

TesselPictures& TesselAds::Pictures() {
    if (!pictureDecoder) {
        pictureDecoder = std::make_unique<TesselPictures>();
    }
    return *pictureDecoder;
}

// The ready flags are left alone. A kind that was ready keeps its flag but has lost its job, so
// its next picture show fails in TakePictures and requests the kind anew.
void TesselAds::UsePictures(std::unique_ptr<TesselPictures> decoder) {
    for (Prepared& p : prepared) {
        p.job.reset(); // jobs of the old decoder end with it
    }
    pictureDecoder = std::move(decoder);
}

std::size_t TesselAds::PreparedPictureCount(AdTypes adType) const {
    const auto kind = static_cast<std::size_t>(adType);
    // A negative value turns into a very large one in this conversion, so the single comparison
    // below rejects it as well.
    if (kind >= std::size(prepared)) {
        return 0;
    }
    const Prepared& p = prepared[kind];
    // Drops to 0 once a show has taken the pictures, because TakePictures releases the job. A
    // VIDEO campaign has no pictures and gives 0 even when its video is prepared.
    return p.job && p.job->Done() && !p.job->Failed() ? p.pictures.size() : 0;
}

void TesselAds::PrepareShow(AdTypes adType) {
    Prepared& p = prepared[static_cast<int>(adType)];
    std::vector<fs::path> files;
    // The paths are built in the order of `pictures`, so an index into the job's files is also an
    // index into the links. PicturesDecoded depends on that when it looks up a failed file.
    for (const std::string& link : p.pictures) {
        const std::optional<fs::path> path = PathOf(p.adIndex, link);
        if (!path) {
            return; // checked when the request chose the campaign: not reached
        }
        files.push_back(*path);
    }
    fs::path video;
    if (!p.video.empty()) {
        // An unusable video path becomes an empty one, in which case no video is named to the job.
        // For a VIDEO campaign it is the picture list that is empty, and the job only has the
        // video to open.
        video = PathOf(p.adIndex, p.video).value_or(fs::path());
    }
    p.job = Pictures().Decode(std::move(files), engine::Texture2D::DecodeLimits(), std::move(video),
                              engine::World::Require().Service<engine::VideoPlayerService>().limits);
    // A job that is finished on return is handled right away, without waiting a frame. On a failed
    // decode this starts a new request for the kind, so `p` may already describe another campaign
    // afterwards.
    if (p.job->Done()) {
        PicturesDecoded(adType);
    } else {
        StartCoroutine(AwaitPictures(adType, p.job));
    }
}

engine::Coroutine TesselAds::AwaitPictures(AdTypes adType, std::weak_ptr<TesselPictures::Job> watched) {
    // Only the kind's record holds the job: a newer request that drops it cancels it (and frees its
    // pixels), and this wait ends with it. So no strong reference is held across a frame.
    while (true) {
        bool done = false;
        {
            // The strong reference lives only in this inner block and is gone before the wait for
            // the next frame; `done` carries the answer out. Comparing with the record also ends
            // the wait when the kind has moved on to another job while something else still holds
            // the old one.
            const std::shared_ptr<TesselPictures::Job> job = watched.lock();
            if (!job || prepared[static_cast<int>(adType)].job != job) {
                co_return;
            }
            done = job->Done();
        }
        if (done) {
            break;
        }
        co_await engine::NextFrame();
    }
    // There is no suspension between the last check and this call, so the record still holds the
    // job that was found done.
    PicturesDecoded(adType);
}

// Expects the kind's record to hold a finished job. It either raises the ready flag or discards
// the bad file and starts over with a new request.
void TesselAds::PicturesDecoded(AdTypes adType) {
    Prepared& p = prepared[static_cast<int>(adType)];
    const std::optional<std::size_t> failed = p.job->Failed();
    if (!failed) {
        MarkReady(adType);
        return;
    }
    // A cached file that does not decode is deleted and forgotten; the kind is requested again,
    // which fetches it anew when its campaign comes up.
    const std::string link = p.pictures[*failed];
    // Link and path are copied because the record and its job, which own the originals, are
    // cleared below.
    const fs::path file = p.job->Files()[*failed];
    SharedUtils::ShowWarning_Qu("The cached file " + link + " could not be decoded (" + p.job->Error() +
                                "); it is fetched again");
    std::error_code ec;
    // The error code form does not throw, so a file that cannot be deleted does not stop the new
    // request. Deleting and forgetting both come before that request, since with a single campaign
    // it may choose the same file again.
    fs::remove(file, ec);
    p = Prepared{};
    OnFileMissing(adType, link);
}

void TesselAds::MarkReady(AdTypes adType) {
    Kind k = KindOf(adType);
    *k.ready = true;
    // The flag is already up when the event fires. A waiting ShowVideoAd is called from it and
    // checks that flag; in the other order it would find the video not ready and go on waiting.
    if (adType == AdTypes::VIDEO) {
        OnVideoAdReady().Invoke();
    }
}

// Hands over the opened video only if it belongs to the file about to be shown. Null does not stop
// a show: the views are given the file's path as well. Call it before TakePictures, which releases
// the job together with any video left in it.
std::unique_ptr<engine::VideoDecoder> TesselAds::TakeVideo(AdTypes adType, const fs::path& file) {
    Prepared& p = prepared[static_cast<int>(adType)];
    if (!p.job || !p.job->Done() || p.job->Video() != file) {
        return nullptr;
    }
    return p.job->TakeVideo();
}

bool TesselAds::HasPreparedVideo(AdTypes adType) const {
    const auto kind = static_cast<std::size_t>(adType);
    return kind < std::size(prepared) && prepared[kind].job && prepared[kind].job->HasVideo();
}

bool TesselAds::TakePictures(AdTypes adType, int32_t adIndex,
                             std::initializer_list<std::unique_ptr<engine::Texture2D>*> textures) {
    Prepared& p = prepared[static_cast<int>(adType)];
    // The index must match, so that pictures decoded for one campaign never appear under another's
    // name and link. The count must match too, because textures are filled by position: an
    // interstitial needs exactly 2.
    const bool usable = p.adIndex == adIndex && p.job && p.job->Done() && !p.job->Failed() &&
                        p.pictures.size() == textures.size();
    std::size_t i = 0;
    for (std::unique_ptr<engine::Texture2D>* target : textures) {
        // Each texture is emptied first, even when nothing usable is prepared. The loop therefore
        // continues instead of stopping, so no picture of the previous ad remains in a later
        // target.
        target->reset();
        if (!usable) {
            continue;
        }
        auto texture = std::make_unique<engine::Texture2D>();
        if (texture->LoadDecoded(p.job->Take(i++))) {
            *target = std::move(texture);
        }
    }
    const bool complete =
        std::all_of(textures.begin(), textures.end(),
                    [](const std::unique_ptr<engine::Texture2D>* t) { return *t != nullptr; });
    // The pixels now belong to the textures (or were spent): the next show prepares its own.
    p.job.reset();
    // One failed picture fails the whole show. If the icon loaded but the image did not, the icon
    // is dropped as well, so a view is not filled with half an ad.
    if (!complete) {
        for (std::unique_ptr<engine::Texture2D>* target : textures) {
            target->reset();
        }
        SharedUtils::ShowWarning_Qu("The pictures of this ad were not prepared; it is prepared again");
        AdRequest(adType);
        return false;
    }
    return true;
}

// Makes a new view object from its template, or returns null with a warning when the template is
// gone. The callers also check that the object carries the component they need.
engine::GameObject* TesselAds::NewView(const engine::Ref<engine::GameObject>& prefab, const char* kind) {
    const engine::GameObject* original = prefab.Get();
    if (original == nullptr) {
        SharedUtils::ShowWarning_Qu(std::string(kind) + " Ad view template is missing");
        return nullptr;
    }
    return engine::Instantiate(*original);
}

namespace {

// The campaign a kind is showing, or null when its position is not on a campaign.
template <class K> AdData* CampaignOf(std::vector<AdData>& data, const K& k, int32_t* adIndex) {
    if (*k.position < 0 || *k.position >= static_cast<int32_t>(k.list->size())) {
        return nullptr;
    }
    *adIndex = (*k.list)[static_cast<std::size_t>(*k.position)];
    if (*adIndex < 0 || *adIndex >= static_cast<int32_t>(data.size())) {
        return nullptr;
    }
    return &data[static_cast<std::size_t>(*adIndex)];
}

} // namespace

// The pattern of the picture shows: check the flag, find the campaign, check the files, take the
// pictures, fill the view, then request the next campaign. The request has to come last, because
// it moves the position and clears the record of the campaign being shown.
void TesselAds::ShowIconAd() {
    Kind k = KindOf(AdTypes::ICON);
    if (!QuSettings::EnableIconAd() || !isIconAdReady) {
        SharedUtils::ShowWarning_Qu("Icon Ad either not enabled or not ready!");
        return;
    }
    int32_t adIndex = -1;
    AdData* c = CampaignOf(adData, k, &adIndex);
    if (c == nullptr) {
        return;
    }
    if (!CachedFiles(AdTypes::ICON, adIndex, {&c->iconFileLink}) ||
        !TakePictures(AdTypes::ICON, adIndex, {&icon})) {
        return;
    }
    TesselAdsIcon* view = iconAdView.Get();
    if (view == nullptr) {
        engine::GameObject* object = NewView(IconAdTemplate, "Icon");
        view = object != nullptr ? object->GetComponent<TesselAdsIcon>() : nullptr;
        // The pictures have been taken by now but no new request was made, so the ready flag is
        // still up. The next show finds no job in TakePictures and requests the kind again from
        // there.
        if (view == nullptr) {
            return;
        }
        iconAdView = engine::Ref<TesselAdsIcon>(view);
    }
    const std::string name = c->name;
    const std::string url = c->downloadLink;
    // The icon's texture is not among the arguments; it sits in the manager's `icon`, which must
    // be filled before this call.
    view->CreateAd(this, name, url);
    RequestIconAd();
}

void TesselAds::ShowBannerAd() {
    Kind k = KindOf(AdTypes::BANNER);
    if (!QuSettings::EnableBannerAd() || !isBannerAdReady) {
        SharedUtils::ShowWarning_Qu("Banner Ad either not enabled or not ready!");
        return;
    }
    // Released only after the enabled and ready checks, so a refused show leaves the banner on
    // screen with its picture.
    bannerIcon.reset();
    int32_t adIndex = -1;
    AdData* c = CampaignOf(adData, k, &adIndex);
    if (c == nullptr) {
        return;
    }
    if (!CachedFiles(AdTypes::BANNER, adIndex, {&c->iconFileLink}) ||
        !TakePictures(AdTypes::BANNER, adIndex, {&bannerIcon})) {
        return;
    }
    TesselAdsBanner* view = bannerAdView.Get();
    if (view == nullptr) {
        engine::GameObject* object = NewView(BannerAdTemplate, "Banner");
        view = object != nullptr ? object->GetComponent<TesselAdsBanner>() : nullptr;
        if (view == nullptr) {
            return;
        }
        bannerAdView = engine::Ref<TesselAdsBanner>(view);
    }
    // The view gets a plain pointer while the manager keeps ownership. The texture ends with the
    // next accepted banner show or with DestroyAd, and the view must not use it beyond that.
    view->CreateAd(bannerIcon.get(), c->name, GetPromoText(adIndex), c->downloadLink);
    RequestBanneAd();
}

bool TesselAds::TryShowInterstitialAd() {
    if (!CanShowFullScreen()) {
        SharedUtils::ShowMessage_Qu("Cannot show interstitial before 30 seconds !");
        return false;
    }
    if (!QuSettings::EnableInterstitialAd() || !isInterstitialAdReady) {
        SharedUtils::ShowWarning_Qu("Interstitial Ad either not enabled or not ready!");
        return false;
    }
    // Both interstitial kinds use this one pair of textures, so showing either kind releases the
    // pictures of the other.
    interstitialIcon.reset();
    interstitialAdImage.reset();
    int32_t adIndex = -1;
    AdData* c = CampaignOf(adData, KindOf(AdTypes::INTERSTITIAL), &adIndex);
    if (c == nullptr) {
        return false;
    }
    const std::vector<std::string>& shown = prepared[static_cast<int>(AdTypes::INTERSTITIAL)].pictures;
    // The links come from the Prepared record because the shared image counter may have moved
    // since. When CachedFiles fails it clears that record, and the short circuit keeps `shown`
    // from being read again.
    if (shown.size() != 2 || !CachedFiles(AdTypes::INTERSTITIAL, adIndex, {&shown[0], &shown[1]}) ||
        !TakePictures(AdTypes::INTERSTITIAL, adIndex, {&interstitialIcon, &interstitialAdImage})) {
        return false;
    }
    // Unlike the icon, banner and native shows, this one does not look for an existing view: each
    // show makes a new object, and the reference then points to the latest.
    engine::GameObject* object = NewView(InterstitialAdTemplate, "Interstitial");
    TesselAdsInterstitial* view = object != nullptr ? object->GetComponent<TesselAdsInterstitial>() : nullptr;
    if (view == nullptr) {
        return false;
    }
    interstitialAdView = engine::Ref<TesselAdsInterstitial>(view);
    view->CreateAd(c->name, GetPromoText(adIndex), c->downloadLink, this);
    RequestInterstitialAd();
    return true;
}

bool TesselAds::TryShowInterstitialVideoAd() {
    if (!CanShowFullScreen()) {
        SharedUtils::ShowMessage_Qu("Cannot show interstitial before 30 seconds !");
        return false;
    }
    if (!QuSettings::EnableIntersitialVideoAd() || !isInterstitialVideoAdReady) {
        SharedUtils::ShowWarning_Qu("Interstitial Video Ad either not enabled or not ready!");
        return false;
    }
    interstitialIcon.reset();
    interstitialAdImage.reset();
    int32_t adIndex = -1;
    AdData* c = CampaignOf(adData, KindOf(AdTypes::INTERSTITIALVIDEO), &adIndex);
    if (c == nullptr) {
        return false;
    }
    const Prepared& p = prepared[static_cast<int>(AdTypes::INTERSTITIALVIDEO)];
    const std::string video = p.video;
    // The video goes last so that files->back() is its path. The pictures are in the record's
    // order, icon and then image.
    const std::optional<std::vector<fs::path>> files =
        p.pictures.size() == 2
            ? CachedFiles(AdTypes::INTERSTITIALVIDEO, adIndex, {&p.pictures[0], &p.pictures[1], &video})
            : std::nullopt;
    if (!files) {
        return false;
    }
    // Taken before the pictures, since TakePictures releases the job and the opened video would go
    // with it.
    std::unique_ptr<engine::VideoDecoder> opened = TakeVideo(AdTypes::INTERSTITIALVIDEO, files->back());
    if (!TakePictures(AdTypes::INTERSTITIALVIDEO, adIndex, {&interstitialIcon, &interstitialAdImage})) {
        return false;
    }
    const fs::path& videoPath = files->back();
    engine::GameObject* object = NewView(InterstitialVideoAdTemplate, "Interstitial Video");
    TesselAdsInterstitialVideo* view =
        object != nullptr ? object->GetComponent<TesselAdsInterstitialVideo>() : nullptr;
    if (view == nullptr) {
        return false;
    }
    interstitialVideoAdView = engine::Ref<TesselAdsInterstitialVideo>(view);
    view->CreateAd(c->name, GetPromoText(adIndex), c->downloadLink, videoPath.string(), this,
                   std::move(opened));
    RequestInterstitialVideoAd();
    return true;
}

bool TesselAds::TryShowNativeAd() {
    // NaN stands for "no position", which leaves every real coordinate, 0 included, usable as a
    // position.
    return TryShowNativeAdWithPosition(std::nanf(""), std::nanf(""));
}

bool TesselAds::TryShowNativeAdWithPosition(float PosX, float PosY) {
    if (!QuSettings::EnableNativeAd() || !isNativeAdReady) {
        SharedUtils::ShowWarning_Qu("Native Ad either not enabled or not ready!");
        return false;
    }
    nativeAdImage.reset();
    nativeIcon.reset();
    int32_t adIndex = -1;
    AdData* c = CampaignOf(adData, KindOf(AdTypes::NATIVE), &adIndex);
    if (c == nullptr) {
        return false;
    }
    const std::vector<std::string>& shown = prepared[static_cast<int>(AdTypes::NATIVE)].pictures;
    if (shown.size() != 2 || !CachedFiles(AdTypes::NATIVE, adIndex, {&shown[0], &shown[1]}) ||
        !TakePictures(AdTypes::NATIVE, adIndex, {&nativeIcon, &nativeAdImage})) {
        return false;
    }
    TesselAdsNative* view = nativeAdView.Get();
    if (view == nullptr) {
        engine::GameObject* object = NewView(NativeAdTemplate, "Native");
        view = object != nullptr ? object->GetComponent<TesselAdsNative>() : nullptr;
        if (view == nullptr) {
            return false;
        }
        nativeAdView = engine::Ref<TesselAdsNative>(view);
    }
    // Only PosX is tested, so a NaN there selects the layout without a position whatever PosY
    // holds.
    if (std::isnan(PosX)) {
        view->CreateAd(this, c->name, GetPromoText(adIndex), c->downloadLink);
    } else {
        view->CreateAdWithPosition(this, PosX, PosY, c->name, GetPromoText(adIndex), c->downloadLink);
    }
    RequestNativeAd();
    return true;
}

bool TesselAds::TryShowNativeVideoAd() {
    if (!QuSettings::EnableNativeVideoAd() || !isNativeVideoAdReady) {
        SharedUtils::ShowWarning_Qu("Native Video Ad either not enabled or not ready!");
        return false;
    }
    // This kind shows just the icon, so nativeAdImage is left alone. The icon's texture is shared
    // with the native ad.
    nativeIcon.reset();
    int32_t adIndex = -1;
    AdData* c = CampaignOf(adData, KindOf(AdTypes::NATIVEVIDEO), &adIndex);
    if (c == nullptr) {
        return false;
    }
    const std::string video = prepared[static_cast<int>(AdTypes::NATIVEVIDEO)].video;
    // The icon link can be read from the campaign itself, as it does not rotate. The video comes
    // from the record because its counter is shared with INTERSTITIALVIDEO.
    const std::optional<std::vector<fs::path>> files =
        CachedFiles(AdTypes::NATIVEVIDEO, adIndex, {&c->iconFileLink, &video});
    if (!files) {
        return false;
    }
    std::unique_ptr<engine::VideoDecoder> opened = TakeVideo(AdTypes::NATIVEVIDEO, files->back());
    if (!TakePictures(AdTypes::NATIVEVIDEO, adIndex, {&nativeIcon})) {
        return false;
    }
    const fs::path& videoPath = files->back();
    TesselAdsNativeVideo* view = nativeVideoAdView.Get();
    if (view == nullptr) {
        engine::GameObject* object = NewView(NativeVideoAdTemplate, "Native Video");
        view = object != nullptr ? object->GetComponent<TesselAdsNativeVideo>() : nullptr;
        if (view == nullptr) {
            return false;
        }
        nativeVideoAdView = engine::Ref<TesselAdsNativeVideo>(view);
    }
    view->CreateAd(this, c->name, GetPromoText(adIndex), videoPath.string(), c->downloadLink,
                   std::move(opened));
    RequestNativeVideoAd();
    return true;
}

// --- video ------------------------------------------------------------------------------------------

void TesselAds::AddPendingVideoShow() {
    // The flag keeps the handler subscribed at most once, so several shows asked for while the
    // video is not ready lead to one show when it is.
    if (!videoShowPending) {
        OnVideoAdReady().Add(this, &TesselAds::ShowVideoAd);
        videoShowPending = true;
    }
}

void TesselAds::RemovePendingVideoShow() {
    if (videoShowPending) {
        OnVideoAdReady().Remove(this, &TesselAds::ShowVideoAd);
        videoShowPending = false;
    }
}

void TesselAds::ShowVideoAd() {
    ShowVideo(false, 0.0f, 0.0f);
}

void TesselAds::ShowVideoWithPosition(float PosX, float PosY) {
    ShowVideo(true, PosX, PosY);
}

bool TesselAds::ShowVideo(bool withPosition, float PosX, float PosY) {
    // Done first because this method also runs as the handler of OnVideoAdReady. The request at
    // its end may raise that event again before returning; with the subscription gone, that does
    // not start a second show.
    RemovePendingVideoShow();
    if (!QuSettings::EnableVideoAd()) {
        SharedUtils::ShowWarning_Qu(withPosition ? "Video Ad not enabled !"
                                                 : "Video Ad either not enabled or not ready!");
        return false;
    }
    int32_t adIndex = -1;
    AdData* c = CampaignOf(adData, KindOf(AdTypes::VIDEO), &adIndex);
    const std::string* video = c != nullptr ? At(c->videoFileLink, c->videoFileCounter) : nullptr;
    const std::optional<fs::path> path = video != nullptr ? PathOf(adIndex, *video) : std::nullopt;
    if (isVideoAdReady && path && FileExists(*path)) {
        TesselAdsVideo* view = videoView.Get();
        if (view == nullptr) {
            engine::GameObject* object = NewView(VideoAdTemplate, "Video");
            view = object != nullptr ? object->GetComponent<TesselAdsVideo>() : nullptr;
            if (view == nullptr) {
                return false;
            }
            videoView = engine::Ref<TesselAdsVideo>(view);
        }
        std::unique_ptr<engine::VideoDecoder> opened = TakeVideo(AdTypes::VIDEO, *path);
        // This kind takes no pictures, so TakePictures never releases its job and it is done here.
        prepared[static_cast<int>(AdTypes::VIDEO)].job.reset();
        if (withPosition) {
            view->CreateAdWithPosition(PosX, PosY, path->string(), c->name, c->downloadLink, this,
                                       std::move(opened));
        } else {
            view->CreateAd(path->string(), c->name, c->downloadLink, this, std::move(opened));
        }
        RequestVideoAd();
        RemovePendingVideoShow();
        return true;
    }
    // A video that is simply not ready is not requested again, since that would abandon the
    // download in progress. The show only waits for the event.
    if (isVideoAdReady && video != nullptr) {
        // Ready, but the file went away: fetch it again and show it when it is back.
        OnFileMissing(AdTypes::VIDEO, *video);
    }
    AddPendingVideoShow();
    SharedUtils::ShowWarning_Qu("Video Ad not ready yet!");
    return false;
}

void TesselAds::OnSceneChanged(engine::Scene /*current*/, engine::Scene next) {
    // A waiting video show survives the change to the main menu. Entering another scene cancels
    // it, so a video that becomes ready later does not start there unasked.
    if (next.name() == "MainMenu") {
        return;
    }
    RemovePendingVideoShow();
}

// Removes what is on display and frees its pictures. The kind's Prepared record and ready flag are
// untouched, so the campaign prepared for the next show remains available.
void TesselAds::DestroyAd(AdTypes adType) {
    switch (adType) {
    case AdTypes::ICON:
        for (TesselAdsIcon* v : engine::FindObjectsOfType<TesselAdsIcon>(true)) {
            engine::Object::Destroy(&v->gameObject());
        }
        icon.reset();
        break;
    case AdTypes::BANNER:
        for (TesselAdsBanner* v : engine::FindObjectsOfType<TesselAdsBanner>(true)) {
            engine::Object::Destroy(&v->gameObject());
        }
        bannerIcon.reset();
        break;
    case AdTypes::INTERSTITIAL:
        // Looks up the views by type instead of using interstitialAdView, because each show makes
        // a new view and the reference knows only the last one.
        for (TesselAdsInterstitial* v : engine::FindObjectsOfType<TesselAdsInterstitial>(true)) {
            engine::Object::Destroy(&v->gameObject());
        }
        interstitialIcon.reset();
        interstitialAdImage.reset();
        break;
    case AdTypes::INTERSTITIALVIDEO:
        for (TesselAdsInterstitialVideo* v : engine::FindObjectsOfType<TesselAdsInterstitialVideo>(true)) {
            engine::Object::Destroy(&v->gameObject());
        }
        interstitialIcon.reset();
        interstitialAdImage.reset();
        break;
    case AdTypes::NATIVE:
        for (TesselAdsNative* v : engine::FindObjectsOfType<TesselAdsNative>(true)) {
            engine::Object::Destroy(&v->gameObject());
        }
        nativeIcon.reset();
        nativeAdImage.reset();
        break;
    case AdTypes::NATIVEVIDEO:
        for (TesselAdsNativeVideo* v : engine::FindObjectsOfType<TesselAdsNativeVideo>(true)) {
            // The render target is released while the view and its player can still be reached,
            // before the object is destroyed.
            if (engine::VideoPlayer* p = v->player.Get(); p != nullptr && p->targetTexture.Get() != nullptr) {
                p->targetTexture.Get()->Release();
            }
            engine::Object::Destroy(&v->gameObject());
        }
        nativeIcon.reset();
        nativeAdImage.reset();
        break;
    case AdTypes::VIDEO:
        // No manager texture is reset in this case, because a VIDEO campaign has no pictures.
        for (TesselAdsVideo* v : engine::FindObjectsOfType<TesselAdsVideo>(true)) {
            if (engine::VideoPlayer* p = v->player.Get(); p != nullptr && p->targetTexture.Get() != nullptr) {
                p->targetTexture.Get()->Release();
            }
            engine::Object::Destroy(&v->gameObject());
        }
        break;
    default:
        break;
    }
}
