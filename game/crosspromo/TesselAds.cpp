/*
 * Fetches the house-ad catalogue from the back end in two chained requests, sorts its campaigns
 * into one list per ad kind and caches their media on disk. Initialize() starts
 * FetchProjectsMeta(), which hands the campaign ids and promo texts to ConfigureBaseAds(); that
 * fills adData, deletes folders of campaigns no longer listed and requests the enabled kinds.
 * AdDownloadHandler() brings in one file, and AdRequestCompleted() counts a kind's files until
 * PrepareShow() can run. Coroutines carry the serial they started with, fetchSerial for the
 * catalogue or requestSerial for a kind, and a result with an old serial is not counted.
 */
#include "game/crosspromo/TesselAds.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Json.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneManager.h"
#include "engine/net/WWWForm.h"
#include "engine/web/WebRequest.h"
#include "game/advertising/QuSettings.h"
#include "game/crosspromo/TesselUtils.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"

ENGINE_REGISTER_COMPONENT(TesselAds)

namespace fs = std::filesystem;

namespace {

engine::PersistentSingleton<TesselAds> singleton;
// The events live at file scope, not in the component, so they do not depend on which instance
// holds the singleton.
engine::WorldStatic<engine::Event<void()>> adsInitialized{};
engine::WorldStatic<engine::Event<void()>> videoAdReady{};
engine::WorldStatic<engine::Event<void()>> adsInitializeFailed{};
engine::WorldStatic<engine::Event<void(AdTypes)>> adDisplayed{};

// The request path is appended as it is, so the back-end URL and the path constants must supply
// the slash between them.
std::string BaseUrl() {
    return LumoSettings::GetBackendURL();
}

} // namespace

engine::Event<void()>& TesselAds::OnAdsInitialized() {
    return adsInitialized.Get();
}
engine::Event<void()>& TesselAds::OnVideoAdReady() {
    return videoAdReady.Get();
}
engine::Event<void()>& TesselAds::OnAdsInitializeFailed() {
    return adsInitializeFailed.Get();
}
engine::Event<void(AdTypes)>& TesselAds::OnAdDisplayed() {
    return adDisplayed.Get();
}

TesselAds* TesselAds::Instance() {
    return singleton.Get();
}

void TesselAds::Awake() {
    // The manager may be added to an object it shares (the mediation controller's): a second one
    // removes only itself there, never the object it was added to.
    if (TesselAds* live = singleton.Get(); live != nullptr && live != this) {
        engine::Object::Destroy(this);
        return;
    }
    // An instance that does not get the singleton is not published either, so IHouseAdController
    // and Instance() cannot name different managers.
    if (!singleton.Claim(*this)) {
        return;
    }
    IHouseAdController::Publish(*this);
}

void TesselAds::OnDestroy() {
    // The flag mirrors the subscription made in Initialize(); a manager that was never initialised
    // has nothing to remove.
    if (sceneSubscribed) {
        engine::SceneManager::activeSceneChanged().Remove(this, &TesselAds::OnSceneChanged);
        sceneSubscribed = false;
    }
    RemovePendingVideoShow();
}

// Maps an ad type to pointers at this manager's own list, position, ready flag and file counter,
// so shared code can change the state of any kind without a switch of its own. The settings entry
// is a function pointer, so the switch is read when it is called, not when the Kind is built. The
// pointers are valid only as long as this manager.
TesselAds::Kind TesselAds::KindOf(AdTypes adType) {
    switch (adType) {
    case AdTypes::ICON:
        return {&IconAds, &currentIcon, &isIconAdReady, &iconFilesCounter, &QuSettings::EnableIconAd, "Icon"};
    case AdTypes::BANNER:
        return {
            &BannerAds, &currentBanner, &isBannerAdReady, &bannerFilesCounter, &QuSettings::EnableBannerAd,
            "Banner"};
    case AdTypes::INTERSTITIAL:
        return {&InterstitialAds,
                &currentInterstitial,
                &isInterstitialAdReady,
                &interstitialFilesCounter,
                &QuSettings::EnableInterstitialAd,
                "Interstitial"};
    case AdTypes::INTERSTITIALVIDEO:
        return {&InterstitialVideoAds,
                &currentInterstitialVideo,
                &isInterstitialVideoAdReady,
                &interstitialVideoFilesCounter,
                &QuSettings::EnableIntersitialVideoAd,
                "Interstitial Video"};
    case AdTypes::VIDEO:
        return {&VideoAds, &currentVideo, &isVideoAdReady, &videoFilesCounter, &QuSettings::EnableVideoAd,
                "Video"};
    case AdTypes::NATIVE:
        return {
            &NativeAds, &currentNative, &isNativeAdReady, &nativeFilesCounter, &QuSettings::EnableNativeAd,
            "Native"};
    case AdTypes::NATIVEVIDEO:
        return {&NativeVideoAds,
                &currentNativeVideo,
                &isNativeVideoAdReady,
                &nativeVideoFilesCounter,
                &QuSettings::EnableNativeVideoAd,
                "Native Video"};
    // An unknown type gives an empty Kind; a caller that may receive one tests it before following
    // the pointers, as AdRequestCompleted() does.
    default:
        return {};
    }
}

fs::path TesselAds::CacheRoot() const {
    return fs::path(engine::Application::persistentDataPath());
}

// Builds the cache on first use and again when the data path differs from the one it was built
// for. Rebuilding destroys the old object, so do not keep the reference, or an entry found through
// it, across a suspension.
TesselCache& TesselAds::Cache() {
    if (!cache || cache->Root() != CacheRoot()) {
        cache = std::make_unique<TesselCache>(CacheRoot());
    }
    return *cache;
}

// --- start-up ---------------------------------------------------------------------------------------

void TesselAds::Initialize() {
    // Once set up, or while a fetch is in flight, a further call changes nothing: two fetches would
    // append their campaigns twice and share the kinds' file counters.
    if (isInitialized || fetching) {
        return;
    }
    CacheAdTemplates();
    ClearCatalogue();
    // Set before the coroutine starts, so that an early exit through FinishFetch() is not
    // overwritten here and cannot leave the manager marked as fetching.
    fetching = true;
    StartCoroutine(FetchProjectsMeta(++fetchSerial));
    // After a failed fetch Initialize() may run again; the flag keeps that second run from adding
    // the scene handler twice.
    if (!sceneSubscribed) {
        engine::SceneManager::activeSceneChanged().Add(this, &TesselAds::OnSceneChanged);
        sceneSubscribed = true;
    }
}

// The kind lists hold indexes into adData, so they are emptied together with it; an index kept
// from an earlier catalogue would point at another campaign or past the end.
void TesselAds::ClearCatalogue() {
    projects.clear();
    adData.clear();
    for (const AdTypes t : {AdTypes::ICON, AdTypes::BANNER, AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO,
                            AdTypes::VIDEO, AdTypes::NATIVE, AdTypes::NATIVEVIDEO}) {
        Kind k = KindOf(t);
        k.list->clear();
        *k.position = -1;
        *k.ready = false;
        *k.filesCounter = 0;
        // Moving the serial on makes downloads begun for the earlier catalogue stale: they may
        // still finish their file, but no longer add to the counter reset above.
        ++requestSerial[static_cast<int>(t)];
    }
}

// The current fetch must pass through here on success and on failure alike. While fetching is true
// Initialize() returns at once; after a failure isInitialized is still false, so a later call can
// try again.
void TesselAds::FinishFetch(bool succeeded) {
    fetching = false;
    (void)succeeded;
}

void TesselAds::CacheAdTemplates() {
    // Orientation is read once per Initialize(), and anything but Portrait takes the Landscape
    // set. In portrait the icon template is loaded from kTemplateFolder followed by
    // "/Portrait/IconAd".
    const std::string folder =
        std::string(kTemplateFolder) + "/" +
        (SharedUtils::GameOrientation.Get() == Orientation::Portrait ? "Portrait" : "Landscape") + "/";
    auto load = [&](const char* name) {
        return engine::Ref<engine::GameObject>(engine::Resources::Load<engine::GameObject>(folder + name));
    };
    IconAdTemplate = load("IconAd");
    BannerAdTemplate = load("BannerAd");
    InterstitialAdTemplate = load("InterstitialAd");
    InterstitialVideoAdTemplate = load("InterstitialVideoAd");
    NativeAdTemplate = load("NativeAd");
    NativeVideoAdTemplate = load("NativeVideoAd");
    VideoAdTemplate = load("VideoAd");
}

// Sends one catalogue request and returns true only when body holds the reply of the current
// fetch. On false the bookkeeping is already done, so the caller just returns. The body reference
// is sound because callers await this task and keep the string in their own frame.
engine::Task<bool> TesselAds::CatalogueRequest(const char* path, engine::WWWForm form, std::uint64_t fetch,
                                               std::string& body) {
    auto request = engine::WebRequest::Post(BaseUrl() + path, form);
    co_await request.Send();
    // A superseded fetch leaves without FinishFetch(), since the fetching flag then belongs to the
    // newer one. The test comes before the error check, so its failure is not reported either.
    if (fetch != fetchSerial) {
        co_return false;
    }
    if (request.result() != engine::WebResult::Success) {
        SharedUtils::ShowError_Qu(request.error());
        FinishFetch(false);
        co_return false;
    }
    body = request.text();
    request.Dispose();
    co_return true;
}

engine::Coroutine TesselAds::FetchProjectsMeta(std::uint64_t fetch) {
    // An id of -1 means the project has not been synced, so there is nothing to ask the server
    // for.
    if (SharedUtils::ProjectID.Get() == -1) {
        SharedUtils::ShowError_Qu("Project Id Not Created. Sync Project First");
        FinishFetch(false);
        co_return;
    }
    engine::WWWForm form;
    form.AddField("ProjectId", std::to_string(SharedUtils::ProjectID.Get()));
    form.AddField("Signature", SharedUtils::Signature.Get());
    form.AddField("Platform", std::string(engine::EnumToString(SharedUtils::Platform.Get())));
    form.AddField("Brand", std::string(engine::EnumToString(SharedUtils::Brand.Get())));
    form.AddField("Category", std::string(engine::EnumToString(SharedUtils::Category.Get())));
    std::string body;
    if (!co_await CatalogueRequest(kProjectListPath, std::move(form), fetch, body)) {
        co_return;
    }
    ProjectList list = ParseProjectList(body);
    switch (list.outcome) {
    case ProjectList::Outcome::Read:
        break;
    case ProjectList::Outcome::Short:
    case ProjectList::Outcome::Unreadable:
        SharedUtils::ShowError_Qu(list.error);
        FinishFetch(false);
        co_return;
    default: // a refusal or no promo texts: nothing to set up, nothing logged
        FinishFetch(false);
        co_return;
    }
    // Stored before the second request because CleanExtraAds() later compares the folders on disk
    // with this list. The coroutine gets its own copies of both lists, as it outlives this frame.
    projects = list.projects;
    StartCoroutine(ConfigureBaseAds(projects, std::move(list.promos), fetch));
}

// Turns the reply into an outcome and leaves logging and FinishFetch() to the caller. The order of
// the checks matters: a refusal or a "no promo" notice is recognised before the line count, so a
// one-line notice is not reported as an incomplete list.
TesselAds::ProjectList TesselAds::ParseProjectList(const std::string& body) {
    ProjectList list;
    if (SharedUtils::HasError_Qu(body)) {
        list.outcome = ProjectList::Outcome::Refused;
        return list;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        // Splits at line feeds and keeps the last piece even when it is empty: "a\nb" gives two
        // lines, "a\nb\n" gives three, of which only the first two are read.
        const std::size_t end = body.find('\n', start);
        lines.push_back(body.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (body.find("No Promo Message Synced") != std::string::npos) {
        list.outcome = ProjectList::Outcome::NoPromo;
        return list;
    }
    // The campaigns and the promo texts are two lines; anything shorter cannot be read.
    if (lines.size() < 2) {
        list.outcome = ProjectList::Outcome::Short;
        list.error = "Cross promotion project list is incomplete: expected two lines";
        return list;
    }
    std::string& first = lines[0];
    // The server names the field "Id" while CrossPromoId is read through Project, so "Id":12
    // becomes "Project":12 before parsing. The search resumes 7 characters on, the length of
    // "Project", and so skips the text just inserted. The match is case-sensitive.
    for (std::size_t at = first.find("Id"); at != std::string::npos; at = first.find("Id", at + 7)) {
        first.replace(at, 2, "Project");
    }
    try {
        for (const CrossPromoId& id : JsonHelper::FromJson<CrossPromoId>(lines[0])) {
            list.projects.push_back(id.Project);
        }
        list.promos = JsonHelper::FromJson<PromoText>(lines[1]);
    } catch (const std::exception& e) {
        // Starts from a blank result, because the campaigns may already have been read when the
        // promo line fails; a caller never sees half a list.
        list = ProjectList{};
        list.outcome = ProjectList::Outcome::Unreadable;
        list.error = std::string("Cross promotion project list is not readable: ") + e.what();
    }
    return list;
}

// Links keep the order of the reply, so a position in the result stays meaningful for one
// catalogue.
std::vector<std::string> TesselAds::GetLinks(int32_t project, int32_t adType,
                                             const std::vector<CrossPromoURL>& url) {
    std::vector<std::string> links;
    for (const CrossPromoURL& entry : url) {
        if (entry.AdType == adType && entry.Project == project) {
            links.push_back(entry.FileLink);
        }
    }
    return links;
}

std::optional<std::vector<std::string>> TesselAds::GetPromoMessages(int32_t project,
                                                                    const std::vector<PromoText>& promoText) {
    std::vector<std::string> messages;
    for (const PromoText& p : promoText) {
        if (p.Project == project) {
            messages.push_back(p.PromoMessage);
        }
    }
    if (messages.empty()) {
        return std::nullopt;
    }
    return messages;
}

engine::Coroutine TesselAds::ConfigureBaseAds(std::vector<int32_t> ids, std::vector<PromoText> promoTxt,
                                              std::uint64_t fetch) {
    engine::WWWForm form;
    // Field names count from 1: ids 12 and 40 are sent as ProjectId1=12, ProjectId2=40 and
    // Count=2.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        form.AddField("ProjectId" + std::to_string(i + 1), std::to_string(ids[i]));
    }
    form.AddField("Signature", SharedUtils::Signature.Get());
    form.AddField("Platform", std::string(engine::EnumToString(SharedUtils::Platform.Get())));
    form.AddField("Count", std::to_string(ids.size()));
    std::string body;
    if (!co_await CatalogueRequest(kAdFilesPath, std::move(form), fetch, body)) {
        co_return;
    }
    if (SharedUtils::HasError_Qu(body)) {
        SharedUtils::ShowError_Qu(body);
        FinishFetch(false);
        co_return;
    }
    std::vector<CrossPromoURL> entries;
    try {
        entries = JsonHelper::FromJson<CrossPromoURL>(body);
    } catch (const std::exception& e) {
        SharedUtils::ShowError_Qu(std::string("Cross promotion ad files are not readable: ") + e.what());
        FinishFetch(false);
        co_return;
    }
    // A campaign can have several files of one type; its index still goes into a kind's list once,
    // so it does not come up more often for having more files.
    auto addOnce = [](std::vector<int32_t>& list, int32_t i) {
        if (std::find(list.begin(), list.end(), i) == list.end()) {
            list.push_back(i);
        }
    };
    adData.clear();
    // One record is added per id, even for an id without files, so position n in ids is also the
    // index in adData. With ids 12 and 40, a type 2 file of project 40 puts index 1 into
    // InterstitialAds and NativeAds.
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const auto i = static_cast<int32_t>(n);
        AdData& record = adData.emplace_back();
        record.project = ids[n];
        bool first = true;
        for (const CrossPromoURL& e : entries) {
            if (e.Project != ids[n]) {
                continue;
            }
            // The first entry of a campaign supplies its name and download link. GetLinks() scans
            // all entries itself, so gathering the links once is enough.
            if (first) {
                first = false;
                record.name = e.Name;
                record.downloadLink = e.DownloadLink;
                record.promoMessage = GetPromoMessages(ids[n], promoTxt);
                record.interstitialFileLink = GetLinks(ids[n], 2, entries);
                record.videoFileLink = GetLinks(ids[n], 4, entries);
                record.interstitialVideoLink = GetLinks(ids[n], 7, entries);
            }
            // One file type can serve two kinds: 1 feeds icon and banner, 2 interstitial and
            // native, 7 interstitial video and native video, while 4 feeds video alone. An entry
            // with an empty link does not enter its campaign in a list.
            switch (e.AdType) {
            case 1:
                record.iconFileLink = e.FileLink;
                if (!e.FileLink.empty()) {
                    addOnce(IconAds, i);
                    addOnce(BannerAds, i);
                }
                break;
            case 2:
                if (!e.FileLink.empty()) {
                    addOnce(InterstitialAds, i);
                    addOnce(NativeAds, i);
                }
                break;
            case 4:
                if (!e.FileLink.empty()) {
                    addOnce(VideoAds, i);
                }
                break;
            case 7:
                if (!e.FileLink.empty()) {
                    addOnce(InterstitialVideoAds, i);
                    addOnce(NativeVideoAds, i);
                }
                break;
            default:
                break;
            }
        }
    }
    // Set before the event below, so a listener already finds the manager initialised.
    isInitialized = true;
    FinishFetch(true);
    ShuffleAdCounters();
    CleanExtraAds();
    // Since each id gets a record, this is empty only when the project list named no campaign. The
    // manager still counts as initialised, but no event is raised and no kind is requested.
    if (adData.empty()) {
        SharedUtils::ShowWarning_Qu("No Ids Fetched. Please check the server");
        co_return;
    }
    OnAdsInitialized().Invoke();
    if (QuSettings::EnableIconAd())
        RequestIconAd();
    if (QuSettings::EnableBannerAd())
        RequestBanneAd();
    if (QuSettings::EnableInterstitialAd())
        RequestInterstitialAd();
    if (QuSettings::EnableIntersitialVideoAd())
        RequestInterstitialVideoAd();
    if (QuSettings::EnableVideoAd())
        RequestVideoAd();
    if (QuSettings::EnableNativeAd())
        RequestNativeAd();
    if (QuSettings::EnableNativeVideoAd())
        RequestNativeVideoAd();
}

// --- the cache --------------------------------------------------------------------------------------

void TesselAds::CleanExtraAds() {
    const fs::path root = CacheRoot();
    std::error_code ec;
    // Folders are collected first and deleted afterwards, because removing entries while a
    // directory iterator walks them leaves open what it visits next.
    std::vector<std::pair<int32_t, fs::path>> folders;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        int32_t number = 0;
        const char* last = name.data() + name.size();
        const auto [ptr, err] = std::from_chars(name.data(), last, number);
        // Only a name that is a whole number in int32 range counts as a campaign folder: "12"
        // does, "12a" stops before the end and is skipped, and a number too large gives an error.
        // Other folders under the data path are left alone.
        if (name.empty() || err != std::errc() || ptr != last) {
            continue;
        }
        folders.emplace_back(number, it->path());
    }
    for (const auto& [number, folder] : folders) {
        // Relies on projects being the list just fetched. A failed fetch does not get this far, so
        // it costs no cached files; an empty list removes the folders of all campaigns.
        if (std::find(projects.begin(), projects.end(), number) == projects.end()) {
            fs::remove_all(folder, ec);
            Cache().ForgetProject(number);
        }
    }
}

// The error_code overload makes a missing or unreadable path plain false instead of an exception;
// a directory is false too.
bool TesselAds::FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void TesselAds::AdRequestCompleted(AdTypes adType, int32_t TotalFiles) {
    Kind k = KindOf(adType);
    if (!k) {
        return;
    }
    *k.filesCounter += 1;
    // With TotalFiles at 3, the first two calls only count; the third resets the counter and
    // prepares the ad. The reset comes first, so the next round starts from zero.
    if (*k.filesCounter == TotalFiles) {
        *k.filesCounter = 0;
        PrepareShow(adType);
    }
}

// Brings one file up to date and counts it for its kind. A failed download returns without
// counting, so PrepareShow() is reached only when the whole set has arrived. Arguments are taken
// by value because the coroutine outlives the call that starts it.
engine::Coroutine TesselAds::AdDownloadHandler(std::string downloadURL, std::string link, fs::path saveURL,
                                               AdTypes adType, int32_t totalFiles, std::uint64_t request,
                                               int32_t project) {
    // Kinds share files (every picture kind needs the icon): one download per file at a time, the
    // others wait for it and take the fresh file.
    if (downloading.contains(link)) {
        // If the other download failed, the first waiter to wake finds the file not fresh and
        // falls through to download it. Nothing suspends between leaving this loop and the insert
        // below, so the remaining waiters see the link taken again and go on waiting.
        while (downloading.contains(link)) {
            co_await engine::NextFrame();
        }
        if (Cache().IsFresh(link, saveURL)) {
            co_await engine::WaitForSecondsRealtime(1.0f);
            if (request == requestSerial[static_cast<int>(adType)]) {
                AdRequestCompleted(adType, totalFiles);
            }
            co_return;
        }
    }
    // Releases the link on whichever path the coroutine ends, including the early returns; a link
    // left in the set would keep its waiters looping. It also covers the pause after the store, so
    // waiters move on only once this download has been counted.
    struct InFlight {
        std::set<std::string>& set;
        std::string link;
        ~InFlight() { set.erase(link); }
    };
    downloading.insert(link);
    const InFlight inFlight{downloading, link};
    auto web = engine::WebRequest::Get(downloadURL);
    // A stale file we still hold costs a conditional request: the server answers 304 when it has not
    // changed, and only the new time is recorded.
    const TesselCache::Entry* held = Cache().Find(link);
    // The file must still be on disk as well as have an ETag: a 304 carries no body, so without
    // the file there would be nothing to show. The entry is read only before the request is sent,
    // as other downloads may change the cache while this one is suspended.
    const bool conditional = held != nullptr && !held->etag.empty() && FileExists(saveURL);
    if (conditional) {
        web.SetRequestHeader("If-None-Match", held->etag);
    }
    co_await web.Send();
    if (web.result() != engine::WebResult::Success) {
        SharedUtils::ShowWarning_Qu("Ads download Failed." + web.error());
        co_return;
    }
    // The link was checked when the request was built; a symbolic link planted since then is caught
    // by checking again right before the write.
    const std::optional<fs::path> checked = TesselUtils::SafeCachePath(CacheRoot(), project, link);
    if (!checked || *checked != saveURL) {
        SharedUtils::ShowWarning_Qu("Ads download Failed.the file link " + link +
                                    " is not inside its campaign folder");
        co_return;
    }
    // A 304 is accepted only as the answer to our own conditional request; any other successful
    // reply is stored as new content.
    if (conditional && web.responseCode() == 304) {
        Cache().Touch(link);
        ++notModified;
    } else {
        const std::vector<std::uint8_t>& bytes = web.data();
        downloadedBytes += static_cast<std::int64_t>(bytes.size());
        std::string error;
        // The view points into the request's own buffer, so Dispose() has to come after the store.
        if (!Cache().Store(link, saveURL,
                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                           web.GetResponseHeader("ETag"), &error)) {
            SharedUtils::ShowWarning_Qu("Ads download Failed." + error);
            co_return;
        }
    }
    web.Dispose();
    co_await engine::WaitForSecondsRealtime(1.0f);
    if (request != requestSerial[static_cast<int>(adType)]) {
        co_return; // a newer request of this kind started meanwhile: it counts its own files
    }
    AdRequestCompleted(adType, totalFiles);
    SharedUtils::ShowWarning_Qu("Ads download Complete.");
}
