// The prepared pictures: a kind's pictures are decoded (and its video opened) on the worker thread
// once its files are cached, the kind is ready only then, a show takes them without decoding, a
// rotation frees them, and a cached file that does not decode is deleted and fetched again.
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "backend/Media.h"
#include "engine/util/AtomicFile.h"
#include "game/crosspromo/TesselAdsViews.h"
#include "game/crosspromo/TesselPictures.h"
#include "tests/game/crosspromo/CrossPromoFixture.h"

namespace fs = std::filesystem;
using namespace crosspromotest;

namespace {

// A decode that counts its calls and, while closed, holds the worker before it decodes.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    std::atomic<int> calls{0};
    std::atomic<int> onTestThread{0};
    const std::thread::id testThread = std::this_thread::get_id();

    void Set(bool value) {
        {
            const std::lock_guard lock(mutex);
            open = value;
        }
        opened.notify_all();
    }
    static TesselPictures::DecodeFn Decode(const std::shared_ptr<Gate>& gate) {
        return [gate](std::span<const std::uint8_t> bytes, engine::DecodedImage& out,
                      const engine::ImageLimits& limits, std::string* error) {
            ++gate->calls;
            gate->onTestThread += std::this_thread::get_id() == gate->testThread ? 1 : 0;
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
            lock.unlock();
            return engine::DecodeImage(bytes, out, limits, error);
        };
    }
};

// Opens the gate when the test ends, however it ends, so that the worker can be joined.
struct OpenAtEnd {
    std::shared_ptr<Gate> gate;
    ~OpenAtEnd() { gate->Set(true); }
};

std::vector<fs::path> WriteFiles(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> files = {folder / "a.png", folder / "bad.png", folder / "b.png"};
    backend::media::WritePng(files[0], backend::media::MakeIcon(8, 0.3f));
    engine::WriteFileAtomic(files[1], "not a picture");
    backend::media::WritePng(files[2], backend::media::MakeIcon(8, 0.6f));
    return files;
}

} // namespace

TEST(TesselPictures, DecodesInOrderFailsWholeAndSkipsJobsLetGoOf) {
    const fs::path folder =
        fs::temp_directory_path() / ("lumo-tessel-pictures-" + std::to_string(::getpid()));
    const std::vector<fs::path> files = WriteFiles(folder);
    auto gate = std::make_shared<Gate>();
    const OpenAtEnd guard{gate};
    TesselPictures worker(TesselPictures::Mode::Worker, Gate::Decode(gate));

    gate->Set(false);
    std::shared_ptr<TesselPictures::Job> good = worker.Decode({files[0], files[2]}, {});
    std::shared_ptr<TesselPictures::Job> dropped = worker.Decode({files[0]}, {});
    std::shared_ptr<TesselPictures::Job> bad = worker.Decode({files[0], files[1], files[2]}, {});
    std::shared_ptr<TesselPictures::Job> missing = worker.Decode({folder / "none.png"}, {});
    EXPECT_FALSE(good->Done()); // held at its first file
    dropped.reset();
    gate->Set(true);
    worker.WaitIdle();

    ASSERT_TRUE(good->Done());
    EXPECT_FALSE(good->Failed());
    const engine::DecodedImage first = good->Take(0);
    EXPECT_EQ(first.width, 8);
    EXPECT_EQ(first.rgba.size(), 8u * 8u * 4u);
    EXPECT_TRUE(good->Take(0).rgba.empty()); // taken once
    EXPECT_EQ(good->Take(1).width, 8);

    ASSERT_TRUE(bad->Done());
    EXPECT_EQ(bad->Failed(), std::optional<std::size_t>(1));
    EXPECT_FALSE(bad->Error().empty());
    EXPECT_TRUE(bad->Take(0).rgba.empty()); // a failed job keeps nothing
    EXPECT_EQ(missing->Failed(), std::optional<std::size_t>(0));
    EXPECT_NE(missing->Error().find("none.png"), std::string::npos);

    // good 2 + bad 1 (its first file; the third is never reached): the dropped job never ran.
    EXPECT_EQ(worker.DecodedFiles(), 3);
    EXPECT_EQ(gate->calls.load(), 4);
    fs::remove_all(folder);
}

class PreparedTest : public CrossPromoTest {
protected:
    // A first launch fills the cache; the second, measured one runs on the worker behind `gate`.
    TesselAds& SecondLaunchOnWorker(const std::vector<Game>& games) {
        Serve(games);
        EXPECT_TRUE(Start());
        EXPECT_TRUE(RunUntil([&] { return AllReady(); }));
        NewLaunch();
        Manager().UsePictures(
            std::make_unique<TesselPictures>(TesselPictures::Mode::Worker, Gate::Decode(gate)));
        return Manager();
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    OpenAtEnd guard{gate};
};

TEST_F(PreparedTest, AShowBeforeThePicturesAreDecodedReportsNotReadyAndAShowAfterDecodesNothing) {
    TesselAds& m = SecondLaunchOnWorker({FullCatalogue()[0]});
    gate->Set(false);
    ASSERT_TRUE(Start()); // every file is fresh: each kind's decode is queued during the set-up
    world.Step(3);
    struct Case {
        const char* name;
        bool* ready;
        std::function<bool()> show;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"icon", &m.isIconAdReady,
         [&] {
             m.ShowIconAd();
             return m.iconAdView.Get() != nullptr;
         },
         "Icon Ad either not enabled or not ready!"},
        {"banner", &m.isBannerAdReady,
         [&] {
             m.ShowBannerAd();
             return m.bannerAdView.Get() != nullptr;
         },
         "Banner Ad either not enabled or not ready!"},
        {"interstitial", &m.isInterstitialAdReady, [&] { return m.TryShowInterstitialAd(); },
         "Interstitial Ad either not enabled or not ready!"},
        {"interstitial video", &m.isInterstitialVideoAdReady, [&] { return m.TryShowInterstitialVideoAd(); },
         "Interstitial Video Ad either not enabled or not ready!"},
        {"native", &m.isNativeAdReady, [&] { return m.TryShowNativeAd(); },
         "Native Ad either not enabled or not ready!"},
        {"native video", &m.isNativeVideoAdReady, [&] { return m.TryShowNativeVideoAd(); },
         "Native Video Ad either not enabled or not ready!"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(*c.ready) << c.name;
        EXPECT_FALSE(c.show()) << c.name;
        EXPECT_TRUE(LogHas(c.line)) << c.name;
    }
    EXPECT_EQ(ads->Count("Displayed"), 0);

    gate->Set(true);
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    // Icon, banner, native video: the icon; interstitial, interstitial video, native: icon and
    // picture. Each decoded once, by the worker.
    EXPECT_EQ(m.Pictures().DecodedFiles(), 9);
    EXPECT_EQ(m.PreparedPictureCount(AdTypes::INTERSTITIAL), 2u);
    for (const AdTypes kind : {AdTypes::INTERSTITIALVIDEO, AdTypes::NATIVEVIDEO, AdTypes::VIDEO}) {
        EXPECT_TRUE(m.HasPreparedVideo(kind)) << static_cast<int>(kind); // opened by the worker too
    }
    gate->Set(false); // the next campaigns, requested by the shows, wait at their first picture
    for (const Case& c : cases) {
        EXPECT_TRUE(c.show()) << c.name;
    }
    // The videos opened ahead went to the views' players.
    EXPECT_FALSE(m.HasPreparedVideo(AdTypes::INTERSTITIALVIDEO));
    EXPECT_FALSE(m.HasPreparedVideo(AdTypes::NATIVEVIDEO));
    EXPECT_GT(m.interstitialVideoAdView.Get()->player.Get()->length(), 0.0);
    gate->Set(true);
    EXPECT_EQ(ads->Count("Displayed"), 6);
    ASSERT_NE(m.nativeAdImage, nullptr);
    EXPECT_GT(m.nativeAdImage->width(), 0);
    EXPECT_EQ(m.nativeAdView.Get()->Components.AdImage.Get()->texture.Get(), m.nativeAdImage.get());
    // Each show requested its kind's next campaign, which the worker prepares in turn.
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    EXPECT_EQ(m.Pictures().DecodedFiles(), 18);
    EXPECT_EQ(gate->onTestThread.load(), 0); // every decode ran on the worker, none in a frame
}

TEST_F(PreparedTest, ARotationFreesThePreparedPicturesAndOnlyTheLatestCampaignIsDecoded) {
    // One game: every request comes back to it, and all its files are cached by the first launch.
    TesselAds& m = SecondLaunchOnWorker({FullCatalogue()[0]});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    ASSERT_EQ(m.PreparedPictureCount(AdTypes::NATIVE), 2u);
    const std::int64_t decoded = m.Pictures().DecodedFiles();
    const int entered = gate->calls.load();
    gate->Set(false);
    m.RequestIconAd(); // a job that holds the worker at the gate
    ASSERT_TRUE(RunUntil([&] { return gate->calls.load() > entered; }));
    m.RequestNativeAd(); // a rotation: the pixels prepared before are let go at once
    EXPECT_EQ(m.PreparedPictureCount(AdTypes::NATIVE), 0u);
    EXPECT_FALSE(m.isNativeAdReady);
    m.RequestNativeAd(); // again, before that job started: it is skipped, never decoded
    gate->Set(true);
    ASSERT_TRUE(RunUntil([&] { return m.isNativeAdReady && m.isIconAdReady; }));
    m.Pictures().WaitIdle();
    EXPECT_EQ(m.Pictures().DecodedFiles() - decoded, 3); // the icon job, then the latest native one
    EXPECT_EQ(m.PreparedPictureCount(AdTypes::NATIVE), 2u);
    gate->Set(false); // the next campaign's decode, requested by the show, waits
    EXPECT_TRUE(m.TryShowNativeAd());
    EXPECT_EQ(m.PreparedPictureCount(AdTypes::NATIVE), 0u); // moved into the view's textures
    ASSERT_NE(m.nativeAdImage, nullptr);
    EXPECT_GT(m.nativeAdImage->width(), 0);
}

TEST_F(PreparedTest, ACachedPictureThatDoesNotDecodeIsDeletedAndFetchedAgain) {
    const std::vector<Game> one = {FullCatalogue()[0]};
    TesselAds& m = SecondLaunchOnWorker(one);
    const std::string icon = one[0].files[0].link;
    std::ofstream(Cached(icon), std::ios::binary | std::ios::trunc) << "not a picture";
    ASSERT_TRUE(Start());
    // Every picture kind shows that icon: the worker finds it broken, it is deleted and downloaded.
    ASSERT_TRUE(RunUntil([&] { return m.DownloadedBytes() > 0; }));
    EXPECT_TRUE(LogHas("The cached file " + icon + " could not be decoded"));
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    EXPECT_TRUE(m.TryShowInterstitialAd());
    ASSERT_NE(m.interstitialIcon, nullptr);
    EXPECT_EQ(m.interstitialIcon->width(), 64);
}
