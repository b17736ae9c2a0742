// The catalogue requests and the on-device cache, over real HTTP to the back end on loopback.
#include <fstream>

#include "backend/Media.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/util/AtomicFile.h"
#include "game/crosspromo/TesselUtils.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/crosspromo/CrossPromoFixture.h"

namespace fs = std::filesystem;
using namespace crosspromotest;

namespace {

// Returns the file's bytes, or a marker text when it cannot be read, so a missing file shows up in
// a failed comparison as "<missing>" and not as an empty string.
std::string ReadAll(const fs::path& file) {
    return engine::ReadFile(file).value_or("<missing>");
}

} // namespace

// A project id of -1 means the project was never synced. Initialize must stop before it starts a
// fetch and leave the manager uninitialised, with a log line to explain why.
TEST_F(CrossPromoTest, NoProjectIdSendsNoRequest) {
    SharedUtils::ProjectID = -1;
    TesselAds& m = Manager();
    m.Initialize();
    world.Step(3);
    EXPECT_FALSE(m.IsFetching());
    EXPECT_FALSE(m.isInitialized);
    EXPECT_TRUE(LogHas("Project Id Not Created. Sync Project First"));
}

// Feeds reply bodies straight to the parser, without a server. A good reply has two lines, the
// project list and then the promo messages, and each outcome names one way of failing.
TEST(ProjectListReply, ReadsOrRefusesEachShape) {
    using O = TesselAds::ProjectList::Outcome;
    const std::string promos = R"({"Data":[{"Project":7,"PromoMessage":"Go"}]})";
    struct Case {
        const char* name;
        std::string body;
        O outcome;
        std::vector<int32_t> projects;
    };
    // Error words count in any letter case and anywhere in the reply, as "SoRRy" inside a promo
    // shows. Missing a second line gives Short. The html body does have two lines, so it gets past
    // that check and fails as JSON instead. Outcomes other than Read must leave the project list
    // empty.
    const std::vector<Case> cases = {
        {"Id keys",
         R"({"Data":[{"Id":7},{"Id":9}]})"
         "\n" +
             promos,
         O::Read,
         {7, 9}},
        {"Project keys",
         R"({"Data":[{"Project":7},{"Project":9}]})"
         "\n" +
             promos,
         O::Read,
         {7, 9}},
        {"no promo anywhere",
         R"({"Data":[{"Id":7}]})"
         "\nNo Promo Message Synced",
         O::NoPromo,
         {}},
        {"error word in a promo",
         R"({"Data":[{"Id":7}]})"
         "\n"
         R"({"Data":[{"Project":7,"PromoMessage":"SoRRy"}]})",
         O::Refused,
         {}},
        {"invalid in any case", "INVALID ProjectId or Signature", O::Refused, {}},
        {"one line", R"({"Data":[{"Id":7}]})", O::Short, {}},
        {"empty body", "", O::Short, {}},
        {"not JSON", "<html>\n</html>", O::Unreadable, {}},
    };
    for (const Case& c : cases) {
        const TesselAds::ProjectList list = TesselAds::ParseProjectList(c.body);
        EXPECT_EQ(list.outcome, c.outcome) << c.name;
        EXPECT_EQ(list.projects, c.projects) << c.name;
        // Promo messages are checked only for replies that were read. The size is asserted first
        // because the next line indexes the list.
        if (c.outcome == O::Read) {
            ASSERT_EQ(list.promos.size(), 1u) << c.name;
            EXPECT_EQ(list.promos[0].PromoMessage, "Go") << c.name;
        }
    }
}

// Covers the step from server reply to memory: one record per project in adData, and for each ad
// kind a rotation list of the campaigns that can fill it. The lists hold positions in adData, not
// project numbers.
TEST_F(CrossPromoTest, BuildsCampaignsAndRotationListsFromTheReply) {
    const int32_t a = kGame + 1, b = kGame + 2, c = kGame + 3, d = kGame + 4;
    // Links begin with the campaign's own number as a folder, which the cache requires of a file
    // before it will store it.
    const std::string A = std::to_string(a) + "/", B = std::to_string(b) + "/", C = std::to_string(c) + "/";
    // The four campaigns differ on purpose. Alpha repeats type 1, Beta has an icon entry with an
    // empty link and no promo text, Gamma has only types 3, 6 and 8, and Delta has no files at
    // all.
    Serve({
        // First entry of type 5: it still gives the name, store link and link arrays.
        {a,
         "Alpha",
         {"alpha one", "alpha two"},
         {{5, A + "banner.png", ""},
          {1, A + "old.png", "png"},
          {1, A + "icon.png", "png"},
          {2, A + "i1.jpg", "jpg"},
          {7, A + "iv.mp4", "video"}},
         "https://example.com/alpha"},
        {b,
         "Beta",
         {},
         {{1, "", ""}, {2, B + "i1.jpg", "jpg"}, {4, B + "v.mp4", "video"}},
         "https://example.com/beta"},
        {c, "Gamma", {"gamma"}, {{3, C + "x.png", ""}, {6, C + "y.png", ""}, {8, C + "z.png", ""}}},
        {d, "Delta", {"delta"}, {}},
    });
    ASSERT_TRUE(Start());
    TesselAds& m = Manager();
    // The records follow the order of the project list, so the positions 0 to 3 used below stand
    // for Alpha, Beta, Gamma and Delta.
    ASSERT_EQ(m.projects, (std::vector<int32_t>{a, b, c, d}));
    ASSERT_EQ(m.adData.size(), 4u);
    EXPECT_EQ(m.adData[0].name, "Alpha");
    EXPECT_EQ(m.adData[0].downloadLink, "https://example.com/alpha");
    EXPECT_EQ(m.adData[0].iconFileLink, A + "icon.png"); // the later type-1 entry wins
    EXPECT_EQ(m.adData[0].promoMessage, (std::vector<std::string>{"alpha one", "alpha two"}));
    EXPECT_EQ(m.adData[0].interstitialVideoLink, (std::vector<std::string>{A + "iv.mp4"}));
    EXPECT_EQ(m.adData[1].iconFileLink, "");
    EXPECT_FALSE(m.adData[1].promoMessage.has_value());
    EXPECT_EQ(m.GetPromoText(1), ""); // no promo text: the views show none, nothing is out of range
    EXPECT_EQ(m.GetPromoText(99), "");
    // The text is picked from the campaign's messages, and either is a correct answer, so the test
    // accepts both.
    const std::string promo = m.GetPromoText(0);
    EXPECT_TRUE(promo == "alpha one" || promo == "alpha two") << promo;
    EXPECT_EQ(m.adData[2].name, "Gamma");
    EXPECT_EQ(m.adData[3].project, d);
    EXPECT_EQ(m.adData[3].name, ""); // no file entries: a record with its number only

    // The rotation lists are shuffled during set-up, so they are sorted before comparing. The
    // argument is taken by value to leave the manager's own order untouched.
    auto sorted = [](std::vector<int32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(m.IconAds), (std::vector<int32_t>{0})); // once, though it had two icon entries
    EXPECT_EQ(sorted(m.BannerAds), (std::vector<int32_t>{0}));
    // Alpha and Beta both have a type 2 image and appear here. Gamma, position 2, and Delta,
    // position 3, are in none of the lists, because nothing they carry fills a kind.
    EXPECT_EQ(sorted(m.InterstitialAds), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(sorted(m.NativeAds), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(sorted(m.VideoAds), (std::vector<int32_t>{1}));
    EXPECT_EQ(sorted(m.InterstitialVideoAds), (std::vector<int32_t>{0}));
    EXPECT_EQ(sorted(m.NativeVideoAds), (std::vector<int32_t>{0}));
    EXPECT_GE(m.seedValue, 6); // the set-up shuffled with the seeds 0 to 6
}

TEST_F(CrossPromoTest, TheAdFileRequestNumbersItsProjectFields) {
    Serve(FullCatalogue());
    ASSERT_TRUE(Start());
    // The back end refuses a form whose Count does not match ProjectId1..N, so a set-up of three
    // campaigns proves the fields.
    EXPECT_EQ(Manager().adData.size(), 3u);
    EXPECT_FALSE(LogHas("Count does not match"));
}

// The search for error words runs over the reply text as a whole, so "Invalid" in one game's name
// costs the other campaigns too: set-up fails and the rotation lists stay empty.
TEST_F(CrossPromoTest, AnErrorWordInAGameNameRefusesTheWholeReply) {
    std::vector<Game> games = FullCatalogue();
    games[1].name = "Invalid Island";
    Serve(games);
    EXPECT_FALSE(Start());
    EXPECT_TRUE(Manager().IconAds.empty());
}

// Initialize is called twice before the first step and once more after it, while the fetch is
// running. A second fetch would add the campaigns again, and the counts of three below would go
// up.
TEST_F(CrossPromoTest, ASecondInitializeDuringTheFetchChangesNothing) {
    Serve(FullCatalogue());
    TesselAds& m = Manager();
    m.Initialize();
    m.Initialize();
    world.Step(1);
    m.Initialize();
    RunUntil([&] { return !m.IsFetching(); });
    ASSERT_TRUE(m.isInitialized);
    EXPECT_EQ(m.adData.size(), 3u);
    EXPECT_EQ(m.IconAds.size(), 3u);
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    // The file counters return to zero once a kind is ready. A duplicate start would leave counts
    // behind and upset the next request.
    EXPECT_EQ(m.iconFilesCounter, 0);
    EXPECT_EQ(m.interstitialVideoFilesCounter, 0);
}

// The data folder is shared with other files, so the clean-up may only remove folders whose name
// reads as a number and is not a current campaign.
TEST_F(CrossPromoTest, CleanUpDeletesOnlyNumberedFoldersOfGoneCampaigns) {
    // One name for each case: "12" is current, "abc" is not a number, "-7" is a number without a
    // campaign, and "0013" reads as 13 in spite of the zeros.
    for (const char* folder : {"12", "abc", "-7", "0013"}) {
        // The inner folder and the file make each folder non-empty, so deletion has to be
        // recursive to succeed.
        fs::create_directories(world.dataFolder() / folder / "sub");
        std::ofstream(world.dataFolder() / folder / "f.png") << "x";
    }
    std::ofstream(world.dataFolder() / "SavedGame.json") << "{}";
    TesselAds& m = Manager();
    // The project list is set by hand because the clean-up compares against it. No catalogue is
    // fetched in this test.
    m.projects = {12};
    m.CleanExtraAds();
    EXPECT_TRUE(fs::exists(world.dataFolder() / "12" / "f.png"));
    EXPECT_TRUE(fs::exists(world.dataFolder() / "abc" / "f.png"));
    EXPECT_FALSE(fs::exists(world.dataFolder() / "-7"));
    EXPECT_FALSE(fs::exists(world.dataFolder() / "0013")); // 13 is no campaign
    EXPECT_TRUE(fs::exists(world.dataFolder() / "SavedGame.json"));
}

// Starts the game again and again over the same cache while the clock moves on. Fresh files cause
// no traffic, stale ones are asked about, and only changed ones are downloaded.
TEST_F(CrossPromoTest, AWarmCacheDownloadsNothingAndAgesByOurOwnRecord) {
    Serve(FullCatalogue());
    ASSERT_TRUE(Start());
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    const std::int64_t first = Manager().DownloadedBytes();
    EXPECT_GT(first, 0);
    EXPECT_TRUE(fs::exists(world.dataFolder() / TesselCache::kRecordName));

    struct Launch {
        double hoursLater;
        bool downloads;   // file bytes came
        bool conditional; // stale files were confirmed unchanged (304)
        bool changeAFile; // the server's copy of one icon changes first
    };
    // The hours add up from launch to launch: 0, 167, 168 and 368. Files are still fresh after 167
    // hours and stale one hour later, which puts the limit at about a week. The last launch also
    // changes one icon, so it sees a download and unchanged files together.
    for (const Launch& l : {Launch{0.0, false, false, false}, Launch{167.0, false, false, false},
                            Launch{1.0, false, true, false}, Launch{200.0, true, true, true}}) {
        ShiftClock(l.hoursLater);
        const std::string icon = std::to_string(kGame + 2) + "/icon.png";
        if (l.changeAFile) {
            // Replaces the server's copy before the launch, so the stale check finds different
            // content for this one file.
            backend::media::WritePng(FilesFolder() / icon, backend::media::MakeIcon(48, 10.0f));
        }
        // The counters read below belong to one launch, so the manager has to be started afresh
        // before they mean anything.
        NewLaunch();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(RunUntil([&] { return AllReady(); })) << clockShift;
        EXPECT_EQ(Manager().DownloadedBytes() > 0, l.downloads) << "at " << clockShift << " hours";
        EXPECT_EQ(Manager().NotModifiedCount() > 0, l.conditional) << "at " << clockShift << " hours";
        if (l.changeAFile) {
            // The byte count equals the size of the one changed icon. Had another stale file been
            // sent again in full, the sum would be larger.
            EXPECT_EQ(Manager().DownloadedBytes(),
                      static_cast<std::int64_t>(fs::file_size(FilesFolder() / icon)));
            EXPECT_EQ(ReadAll(Cached(icon)), ReadAll(FilesFolder() / icon));
        }
    }
}

TEST_F(CrossPromoTest, AFileWithoutADownloadRecordIsFetchedAgain) {
    // What a kill mid-download can leave: a file but no entry of ours. It must not count as fresh.
    Serve(FullCatalogue());
    const std::string link = std::to_string(kGame + 1) + "/icon.png";
    fs::create_directories(Cached(link).parent_path());
    std::ofstream(Cached(link), std::ios::binary) << "\x89PNG partial";
    std::vector<fs::path> temps;
    // Runs after a download is complete in its temporary file and before that file takes the
    // target's place. Collecting the paths lets the test check afterwards that none is left.
    engine::testhooks::afterTempWritten = [&](const fs::path& temp) {
        temps.push_back(temp);
        // The new bytes are complete in the temporary file; the old target is still whole.
        EXPECT_NE(temp, Cached(link));
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    // The hook is global and captures the local list by reference, so it must not stay set once
    // this test has ended.
    engine::testhooks::afterTempWritten = nullptr;
    EXPECT_EQ(ReadAll(Cached(link)), ReadAll(FilesFolder() / link));
    // Without at least one recorded path the loop below would pass without checking anything.
    EXPECT_FALSE(temps.empty());
    for (const fs::path& temp : temps) {
        EXPECT_FALSE(fs::exists(temp)) << temp;
    }
}

// Each link in the list is offered as a campaign's only icon. The cache has to refuse it before
// writing, so the save file, the linked folder and the absolute path must all come out untouched.
TEST_F(CrossPromoTest, LinksOutsideTheCampaignFolderAreNeverWritten) {
    const int32_t id = kGame + 1;
    const std::string own = std::to_string(id);
    // The server would serve these (a file at its root, a real file below a folder that is a
    // symbolic link in our cache): only our own check keeps them out.
    std::ofstream(FilesFolder() / "SavedGame.json") << "EVIL";
    fs::create_directories(world.dataFolder() / "elsewhere");
    fs::create_directories(world.dataFolder() / own);
    // Makes "sub" inside the campaign's folder point to a folder outside it. The link text looks
    // harmless in this case, so the check has to consider what is on disk as well as the string.
    fs::create_directory_symlink(world.dataFolder() / "elsewhere", world.dataFolder() / own / "sub");
    std::ofstream(world.dataFolder() / "SavedGame.json") << "{\"coins\":5}";
    // These leave the campaign folder in different ways: no folder at all, a parent step, an
    // absolute path, another campaign's folder and a symbolic link. The "/./" form would stay
    // inside but is refused as well, and the last one uses backslashes as separators.
    const std::vector<std::string> links = {"SavedGame.json",
                                            own + "/../SavedGame.json",
                                            "/tmp/lumo-x.png",
                                            std::to_string(kGame + 2) + "/icon.png",
                                            own + "/sub/icon.png",
                                            own + "/./icon.png",
                                            own + "\\..\\SavedGame.json"};
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        // Joining a path with an absolute one discards the left side, so an absolute link is
        // replaced by "x" to keep the test's own path below the served folder.
        const fs::path served = FilesFolder() / (link.starts_with("/") ? "x" : link);
        if (link.find("..") == std::string::npos && !link.starts_with("/")) {
            fs::create_directories(served.parent_path());
            std::ofstream(served) << "EVIL";
        }
        Serve({{id, "Alpha", {"a"}, {{1, link, ""}}}});
        NewLaunch();
        ASSERT_TRUE(Start());
        world.RunFor(0.2);
        // The condition is never true, so this waits out the full time. It gives a wrong download
        // the chance to arrive before the checks say that nothing came.
        RunUntil([&] { return false; }, 0.3);
        EXPECT_FALSE(Manager().isIconAdReady);
        EXPECT_EQ(Manager().DownloadedBytes(), 0);
        EXPECT_EQ(ReadAll(world.dataFolder() / "SavedGame.json"), "{\"coins\":5}");
        EXPECT_FALSE(fs::exists(world.dataFolder() / "elsewhere" / "icon.png"));
        EXPECT_FALSE(fs::exists("/tmp/lumo-x.png"));
        // The refusal has to be logged with the link itself, which also proves that the link was
        // looked at and not just never reached.
        EXPECT_TRUE(LogHas("Skipping the file link " + link));
    }
}

// Tests the path check alone with a made-up root. An accepted link comes back as root plus link,
// unchanged.
TEST(SafeCachePath, AcceptsOnlyLinksInsideTheCampaignFolder) {
    const fs::path root = "/data";
    struct Case {
        std::string link;
        bool accepted;
    };
    // The first folder must match the campaign number as text, so "012" is refused although it
    // equals 12 as a number. "12/../12/icon.png" would end up inside the folder and is still
    // refused, because a parent step is not allowed at all. The last link is built with an
    // explicit length of 6, since the zero byte would otherwise cut it to "12/a".
    for (const Case& c : std::vector<Case>{{"12/icon.png", true},
                                           {"12/a/b/pic.jpg", true},
                                           {"", false},
                                           {"12", false},
                                           {"12/", false},
                                           {"12//x.png", false},
                                           {"13/icon.png", false},
                                           {"012/icon.png", false},
                                           {"12/../12/icon.png", false},
                                           {"12/a/..", false},
                                           {"/12/icon.png", false},
                                           {"12/a\\b.png", false},
                                           {std::string("12/a\0b", 6), false}}) {
        const auto path = TesselUtils::SafeCachePath(root, 12, c.link);
        EXPECT_EQ(path.has_value(), c.accepted) << c.link;
        if (path) {
            EXPECT_EQ(*path, root / c.link);
        }
    }
}

// Readiness depends on a counter of finished files and a pause after the last one. Announcing a
// kind too early would let a view open files that are not yet on disk.
TEST_F(CrossPromoTest, AKindIsReadyOnceItsLastDownloadIsWrittenAndItsPausePassed) {
    // With a single campaign the rotation has no other choice, so the next request must use the
    // files removed below.
    std::vector<Game> one = {FullCatalogue()[0]};
    Serve(one);
    ASSERT_TRUE(Start());
    TesselAds& m = Manager();
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    // Of the next interstitial video's three files only the icon is still cached.
    const AdData& c = m.adData[0];
    fs::remove(Cached(c.interstitialVideoLink[0]));
    // Every image goes, not just one, because the request decides which of them it takes.
    for (const std::string& image : c.interstitialFileLink) {
        fs::remove(Cached(image));
    }
    m.RequestInterstitialVideoAd();
    EXPECT_FALSE(m.isInterstitialVideoAdReady);
    EXPECT_EQ(m.interstitialVideoFilesCounter, 1); // the fresh icon counted at once
    // Read after the request, when the file counter points to the image this request chose. Only
    // that image is downloaded, so only that one can be waited for.
    const std::string image = c.interstitialFileLink[static_cast<std::size_t>(c.interstitialFileCounter)];
    bool bothWrittenFirst = true;
    double writtenAt = -1.0;
    // The condition doubles as a probe: on each poll it notes when both files were first seen and
    // whether the kind was ever ready before that. A negative writtenAt means not seen yet, so the
    // time is taken once only.
    ASSERT_TRUE(RunUntil([&] {
        const bool written = fs::exists(Cached(image)) && fs::exists(Cached(c.interstitialVideoLink[0]));
        if (written && writtenAt < 0.0) {
            writtenAt = engine::Time::realtimeSinceStartup();
        }
        if (m.isInterstitialVideoAdReady && !written) {
            bothWrittenFirst = false;
        }
        return m.isInterstitialVideoAdReady;
    }));
    EXPECT_TRUE(bothWrittenFirst);
    // The files are noticed at a poll, slightly after they were written, so the measured pause can
    // fall a little short of a second. The limit of 0.9 allows for that.
    EXPECT_GE(engine::Time::realtimeSinceStartup() - writtenAt, 0.9); // the one-second pause
    EXPECT_EQ(m.interstitialVideoFilesCounter, 0);
}
