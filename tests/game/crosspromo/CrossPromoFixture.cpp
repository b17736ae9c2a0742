/*
 * Builds the world the cross-promotion tests run in: a real back end on local files, a calendar
 * clock the test can move, and a manager that can be thrown away and created again. The
 * constructor sets the global settings, Serve seeds the database and files folder and points the
 * game at the server, and Start creates the manager and runs frames until its fetch is over. Serve
 * therefore comes before Start. Downloaded files live in the world's data folder, so they outlast
 * NewLaunch.
 */
#include "tests/game/crosspromo/CrossPromoFixture.h"

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "backend/Credentials.h"
#include "backend/Media.h"
#include "engine/core/GameObject.h"
#include "game/advertising/QuSettings.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"
#include "tests/engine/video/GeneratedVideos.h"

namespace fs = std::filesystem;

namespace crosspromotest {

std::vector<Game> FullCatalogue() {
    std::vector<Game> games;
    const char* names[] = {"Harbor Haul", "Sky Ferry", "Night Market"};
    for (int g = 0; g < 3; ++g) {
        // The ids are 1002, 1003 and 1004. Each is also the folder of its game's links, which
        // keeps equal file names apart.
        const int32_t id = kGame + 1 + g;
        const std::string d = std::to_string(id) + "/";
        games.push_back({id,
                         names[g],
                         {std::string(names[g]) + " promo one", std::string(names[g]) + " promo two"},
                         {{1, d + "icon.png", "png"},
                          {2, d + "interstitial_1.jpg", "jpg"},
                          {2, d + "interstitial_2.jpg", "jpg"},
                          {4, d + "video.mp4", "video"},
                          {7, d + "interstitial_video.mp4", "video"}},
                         "https://play.google.com/store/apps/details?id=com.demo.g" + std::to_string(g)});
    }
    return games;
}

// Matches by prefix: "Displayed" counts the shows of every kind, "Displayed 1 Beta" those of one
// kind and campaign.
int Recorder::Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) {
        n += c.starts_with(prefix) ? 1 : 0;
    }
    return n;
}

CrossPromoTest::CrossPromoTest() {
    std::random_device rd;
    backendDir =
        fs::temp_directory_path() / ("lumo-crosspromo-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(FilesFolder());
    SharedUtils::ProjectID = kGame;
    SharedUtils::Signature = kSignature;
    SharedUtils::Platform = Platforms::Google;
    SharedUtils::EnableLogs = true;
    QuSettings& q = QuSettings::Instance();
    q.enableIconAd = q.enableBannerAd = q.enableInterstitialAd = q.enableIntersitialVideoAd = true;
    q.enableVideoAd = q.enableNativeAd = q.enableNativeVideoAd = true;
    // A fixed base time keeps file ages independent of the real date. clockShift is read at each
    // call, so a later ShiftClock takes effect at once: 200 hours add 720000 seconds.
    TesselCache::CalendarNow = std::function<double()>([this] { return 1.8e9 + clockShift * 3600.0; });
    ads = engine::GameObject::Create("Ads")->AddComponent<Recorder>();
}

CrossPromoTest::~CrossPromoTest() {
    // The server stops first because its database and files lie in the folder removed next. The
    // error_code overload reports a failed removal without throwing out of the destructor.
    if (server) {
        server->Stop();
    }
    std::error_code ec;
    fs::remove_all(backendDir, ec);
}

void CrossPromoTest::ShiftClock(double hours) {
    clockShift += hours;
}

void CrossPromoTest::Serve(const std::vector<Game>& games) {
    {
        // On the first call the inner block closes this store before the server opens the same
        // database.
        backend::SqliteStore store(backendDir / "backend.sqlite");
        store.Transaction([&] {
            store.RemoveProject(kGame);
            backend::Project self;
            self.id = kGame;
            self.name = "Lumo Truck Delivery";
            self.brand = std::string(engine::EnumToString(SharedUtils::Brand.Get()));
            self.category = std::string(engine::EnumToString(SharedUtils::Category.Get()));
            self.signatureHash = backend::HashCredential(kSignature);
            store.PutProject(self);
            // Clears ids 1002 to 1020, so a smaller catalogue leaves no game of an earlier call
            // behind. A test game outside that range would stay.
            for (int32_t id = kGame + 1; id < kGame + 20; ++id) {
                store.RemoveProject(id);
            }
            int position = 1;
            for (const Game& g : games) {
                backend::Project p;
                p.id = g.id;
                p.name = g.name;
                p.brand = "Quillane";
                p.category = "Puzzle";
                p.signatureHash = backend::HashCredential(backend::NewCredential(40));
                store.PutProject(p);
                // Positions count up from 1 in the order of `games`; tests rely on that order when
                // they index adData.
                store.PutCampaign({g.id, "Google", 3, g.store, position++, true, {}, {}, {}});
                for (const std::string& text : g.promos) {
                    store.AddPromoText(g.id, text);
                }
                for (const File& f : g.files) {
                    store.AddAdFile({0, g.id, f.adType, f.link, 0});
                }
            }
        });
    }
    for (const Game& g : games) {
        for (const File& f : g.files) {
            if (f.make.empty()) {
                continue;
            }
            const fs::path target = FilesFolder() / f.link;
            fs::create_directories(target.parent_path());
            // Id 1002 gives 67134 % 360 = 174 and id 1003 gives 241, so the games' pictures differ
            // in colour.
            const float hue = static_cast<float>((g.id * 67) % 360);
            if (f.make == "png") {
                backend::media::WritePng(target, backend::media::MakeIcon(64, hue));
            } else if (f.make == "jpg") {
                backend::media::WriteJpeg(target, backend::media::MakePoster(192, 108, hue, 1));
            } else if (f.make == "video") {
                const fs::path clip = videotest::GeneratedVideos::Get().Clip("redblue.mp4");
                ASSERT_FALSE(clip.empty()) << videotest::GeneratedVideos::Get().Why("redblue.mp4");
                fs::copy_file(clip, target, fs::copy_options::overwrite_existing);
            } else {
                // Any other text becomes the file's content, so a test can serve a file that is no
                // picture.
                std::ofstream(target, std::ios::binary) << f.make;
            }
        }
    }
    if (!server) {
        backend::ServerOptions o;
        o.database = backendDir / "backend.sqlite";
        o.files = FilesFolder();
        o.threads = 2;
        o.logRequests = false;
        o.logSink = [](std::string_view) {};
        server = std::make_unique<backend::Server>(o);
        server->Start();
    }
    LumoSettings::Instance().BackendURL = server->BaseUrl();
}

void CrossPromoTest::NewLaunch() {
    if (manager != nullptr) {
        // References from earlier Manager() calls are dangling after this; tests must ask for the
        // manager again.
        engine::Object::DestroyImmediate(&manager->gameObject());
        manager = nullptr;
    }
}

TesselAds& CrossPromoTest::Manager() {
    if (manager == nullptr) {
        manager = engine::GameObject::Create("TesselAds")->AddComponent<TesselAds>();
        // These tests step the world in game time, far faster than a worker thread is scheduled:
        // pictures are decoded inline when a kind's files are present (still never in a show).
        // The worker itself is exercised by the prepared-picture tests, which wait for it.
        manager->UsePictures(std::make_unique<TesselPictures>(TesselPictures::Mode::Inline));
    }
    return *manager;
}

bool CrossPromoTest::RunUntil(const std::function<bool()>& done, double wallSeconds) {
    return world.RunUntilWall(done, wallSeconds);
}

// True means only that the set-up succeeded. Files may still be loading, so tests go on to wait
// for AllReady.
bool CrossPromoTest::Start() {
    TesselAds& m = Manager();
    m.Initialize();
    RunUntil([&] { return !m.IsFetching(); });
    return m.isInitialized;
}

// A const method cannot create the manager, so Start() or Manager() must have run since the last
// NewLaunch.
bool CrossPromoTest::AllReady() const {
    const TesselAds& m = *manager;
    return m.isIconAdReady && m.isBannerAdReady && m.isInterstitialAdReady && m.isInterstitialVideoAdReady &&
           m.isVideoAdReady && m.isNativeAdReady && m.isNativeVideoAdReady;
}

bool CrossPromoTest::LogHas(const std::string& text) const {
    return const_cast<engine::testkit::TestWorld&>(world).logs().Contains(text);
}

} // namespace crosspromotest
