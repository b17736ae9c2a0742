/*
 * Builds a demo data set from two settings assets and a fixed table of five other games. SeedDemo
 * looks for ffmpeg and validates the assets before it changes anything, then renders pictures and
 * videos into one folder per promoted game, and only then opens the store and replaces the
 * projects inside one transaction. That order keeps a bad asset or a failed encode from touching
 * the stored rows, though media folders may already have been replaced. Project numbers tie the
 * parts together: folder names, file links and rows all use the game's number plus a fixed offset.
 */
#include "backend/Seed.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/Credentials.h"
#include "backend/Media.h"
#include "backend/OpenStore.h"
#include "backend/Vocabulary.h"

extern char** environ;

namespace backend {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Loads one asset and returns a copy of its "fields" object. An unreadable file, text that is not
// JSON and a missing or non-object "fields" each throw with the file's name, so callers can look
// up members without checking the outer shape again.
Json ReadAsset(const fs::path& file, std::string_view type) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("seed: cannot read the settings asset " + file.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    Json j;
    try {
        j = Json::parse(text.str());
    } catch (const Json::exception& e) {
        throw std::runtime_error("seed: the settings asset " + file.string() + " is not JSON: " + e.what());
    }
    if (!j.is_object() || !j.contains("fields") || !j["fields"].is_object()) {
        throw std::runtime_error("seed: the settings asset " + file.string() + " has no \"fields\" object");
    }
    // The type tag is optional: an asset without one is accepted, and only a tag that differs is
    // refused, which catches the two asset paths being swapped.
    if (j.contains("type") && j["type"] != type) {
        throw std::runtime_error("seed: " + file.string() + " is not a " + std::string(type) + " asset");
    }
    return j["fields"];
}

// An enumeration field of an asset: its name, or its number (asset files may hold either).
template <std::size_t N>
std::string EnumField(const Json& fields, const char* member, const std::array<std::string_view, N>& names,
                      std::string_view fallback, const fs::path& file) {
    // Only an absent member takes the fallback; one that is present but wrong throws below, so a
    // misspelt value is reported. The check has to come first because operator[] on a const Json
    // must not be given a missing key.
    if (!fields.contains(member)) {
        return std::string(fallback);
    }
    const Json& v = fields[member];
    if (v.is_string() && vocab::Contains(names, v.get<std::string>())) {
        return v.get<std::string>();
    }
    // A number is a zero-based index into names: with N = 4, 0 to 3 pick an entry, while -1 and 4
    // fall through to the throw, as do fractions and other JSON types.
    if (v.is_number_integer()) {
        const auto i = v.get<long long>();
        if (i >= 0 && static_cast<std::size_t>(i) < N) {
            return std::string(names[static_cast<std::size_t>(i)]);
        }
    }
    throw std::runtime_error("seed: " + file.string() + ": \"" + member + "\" is not a known value");
}

// Unlike EnumField, this forgives a wrong type: a member holding a string or a number gives the
// fallback, the same as an absent one.
bool BoolField(const Json& fields, const char* member, bool fallback) {
    return fields.contains(member) && fields[member].is_boolean() ? fields[member].get<bool>() : fallback;
}

std::string Digits(std::size_t n) {
    // Random decimal digits for demo identifiers, from the credential generator's CSPRNG.
    std::string out;
    // Keeps the digits of each credential drawn and discards the rest, until n are found; the
    // inner size test stops partway through a credential once the count is reached. The loop can
    // end only because credentials contain digits.
    while (out.size() < n) {
        for (const char c : NewCredential(32)) {
            if (c >= '0' && c <= '9' && out.size() < n) {
                out.push_back(c);
            }
        }
    }
    return out;
}

// The same filtering as in Digits, for lowercase hexadecimal. Uppercase letters are dropped and
// not converted, so that each output digit comes from exactly one source character.
std::string Hex(std::size_t n) {
    std::string out;
    while (out.size() < n) {
        for (const char c : NewCredential(32)) {
            if (((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) && out.size() < n) {
                out.push_back(c);
            }
        }
    }
    return out;
}

// One row of the built-in table of promoted games. The pointers refer to string literals, so rows
// can be copied freely. Each offset must be unique and positive: a duplicate would delete the
// earlier game's media folder, and 0 would collide with the game itself.
struct DemoGame {
    int offset; // project number = the game's + offset
    const char* name;
    const char* slug;
    const char* brand;    // nullptr: the game's own brand
    const char* category; // nullptr: the game's own category
    int scope;            // CampaignType: 0 local, 1 brand, 2 category, 3 universal
    float hue;
    bool videos;
    std::vector<const char*> promos;
};

// Five other games: with the game's brand and category as shipped, four of them are promoted to it
// (one per scope) and one, of another brand, is not.
std::vector<DemoGame> DemoGames() {
    // The limit on ProjectID in ReadDemoSettings leaves room for offsets up to 7 in an int32_t; a
    // row beyond that needs a lower limit there.
    return {
        {1,
         "Harbor Haul",
         "harborhaul",
         nullptr,
         nullptr,
         0,
         200.0f,
         true,
         {"Load the ships before the tide turns!", "New docks every week."}},
        {2, "Sky Ferry", "skyferry", nullptr, "Arcade", 1, 30.0f, true, {"Fly passengers over the clouds."}},
        {3, "Rally Ridge", "rallyridge", "Durnhold", nullptr, 2, 350.0f, true, {}},
        {4,
         "Word Orchard",
         "wordorchard",
         "Quillane",
         "Word",
         3,
         110.0f,
         false,
         {"Grow words, pick letters.", "1000 puzzles, no timer.", "Play offline."}},
        {5,
         "Night Market",
         "nightmarket",
         "Vornic",
         "Casual",
         1,
         280.0f,
         true,
         {"Run the busiest stall in town."}},
    };
}

// Runs one program per argument list in parallel; throws with the first failure's output.
void RunAll(const fs::path& program, const std::vector<std::vector<std::string>>& jobs,
            const fs::path& logDir) {
    struct Child {
        pid_t pid;
        fs::path log;
    };
    std::vector<Child> children;
    std::string failure;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // posix_spawn wants a null-terminated array of writable char pointers. name and args are
        // copies that own the characters, so args must not be resized once its pointers are in
        // argv.
        std::vector<char*> argv;
        std::string name = program.string();
        argv.push_back(name.data());
        std::vector<std::string> args = jobs[i];
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const fs::path log = logDir / ("ffmpeg-" + std::to_string(i) + ".log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input comes from /dev/null, so no child can wait on the terminal. The actions
        // run in the order added: descriptor 1 must be opened on the log before 2 becomes a copy
        // of it, or error messages would go to the parent's output and miss the log.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number as its result. Leaving with break and not with a
        // throw lets the loop below wait for the processes already running.
        if (rc != 0) {
            failure = "seed: cannot run " + program.string() + ": " + std::generic_category().message(rc);
            break;
        }
        children.push_back({pid, log});
    }
    for (const Child& c : children) {
        int status = 0;
        while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Only the first failure is kept, but the loop still waits for every child, so none is
        // writing when SeedDemo removes the log folder. A process killed by a signal counts as
        // failed too.
        if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            std::ifstream in(c.log);
            std::stringstream text;
            text << in.rdbuf();
            failure = "seed: ffmpeg could not make a demo video: " + text.str();
        }
    }
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

// Builds the ffmpeg arguments for one clip, without the program name, which RunAll puts in front.
// variant 0 picks the testsrc2 pattern and any other value testsrc, so a game's two videos differ;
// a hue of 200.0 becomes the filter "hue=h=200".
std::vector<std::string> VideoJob(const fs::path& out, float hue, int variant) {
    // A two-second 320x180 test pattern tinted per game, H.264 in MP4 (what phones play).
    const std::string source =
        variant == 0 ? "testsrc2=size=320x180:rate=15:duration=2" : "testsrc=size=320x180:rate=15:duration=2";
    // -nostdin and -y keep ffmpeg from asking questions in an unattended run. yuv420p is the pixel
    // format players support most widely, and +faststart moves the index to the front so that
    // playback can begin before the whole file has arrived.
    return {"-hide_banner",
            "-loglevel",
            "error",
            "-nostdin",
            "-y",
            "-f",
            "lavfi",
            "-i",
            source,
            "-vf",
            "hue=h=" + std::to_string(static_cast<int>(hue)),
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-pix_fmt",
            "yuv420p",
            "-movflags",
            "+faststart",
            "-an",
            out.string()};
}

} // namespace

// A name with a slash is taken as a path and not searched for. The search is done here because
// posix_spawn, which RunAll uses, does not consult PATH.
fs::path FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? fs::path(name) : fs::path();
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" the entries start at 0 and 3. The last one has no colon, so its end is the
    // string's size, and start then becomes 6, past the size of 5, which ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

DemoSettings ReadDemoSettings(const fs::path& lumoSettings, const fs::path& quSettings) {
    const Json lumo = ReadAsset(lumoSettings, "LumoSettings");
    const Json qu = ReadAsset(quSettings, "QuSettings");
    DemoSettings s;
    if (!lumo.contains("ProjectID") || !lumo["ProjectID"].is_number_integer()) {
        throw std::runtime_error("seed: " + lumoSettings.string() + " has no ProjectID");
    }
    const long long id = lumo["ProjectID"].get<long long>();
    // The limit keeps the promoted games' numbers, which are this one plus 1 to 5, inside int32_t:
    // 2147483640 + 5 is 2147483645, still below the maximum of 2147483647.
    if (id <= 0 || id > 2147483640LL) {
        throw std::runtime_error("seed: " + lumoSettings.string() + ": ProjectID " + std::to_string(id) +
                                 " is not an assigned project number");
    }
    s.projectId = static_cast<int32_t>(id);
    auto signature = [](const Json& fields, const fs::path& file) {
        if (!fields.contains("UserSignature") || !fields["UserSignature"].is_string()) {
            throw std::runtime_error("seed: " + file.string() + " has no UserSignature");
        }
        std::string text = fields["UserSignature"].get<std::string>();
        // The settings editor's rule: 35 to 55 characters.
        if (text.size() < 35 || text.size() > 55) {
            throw std::runtime_error("seed: " + file.string() +
                                     ": the UserSignature is not a valid credential");
        }
        return text;
    };
    s.signature = signature(lumo, lumoSettings);
    s.sdkSignature = signature(qu, quSettings);
    s.platform = EnumField(lumo, "Platform", vocab::kPlatforms, "Google", lumoSettings);
    // The platform read above selects the object to use: "Google" leads to "ProjectData_Google".
    // Platform therefore has to be settled before name, brand and category.
    const std::string infoMember = "ProjectData_" + s.platform;
    if (!lumo.contains(infoMember) || !lumo[infoMember].is_object()) {
        throw std::runtime_error("seed: " + lumoSettings.string() + " has no " + infoMember);
    }
    const Json& info = lumo[infoMember];
    s.name = info.contains("ProjectName") && info["ProjectName"].is_string()
                 ? info["ProjectName"].get<std::string>()
                 : std::string("Demo game");
    s.brand = EnumField(info, "Brand", vocab::kBrands, "Vornic", lumoSettings);
    s.category = EnumField(info, "Category", vocab::kCategories, "Action", lumoSettings);
    // These defaults are the opposite of the false that DemoSettings starts with: an asset that
    // leaves a switch out gets it turned on.
    s.testAds = BoolField(lumo, "EnableTestAds", true);
    s.showAds = BoolField(lumo, "EnableAdvertisements", true);
    s.crossPromo = BoolField(lumo, "EnableCrossPromo", true);
    s.logs = BoolField(lumo, "EnableLogs", true);
    // IndexOf turns the name back into its number, and dereferencing the result relies on it being
    // found. EnumField ensures that for values read from the asset; the fallback literals must be
    // entries of kCampaignTypes as well.
    s.campaignType =
        *vocab::IndexOf(vocab::kCampaignTypes, EnumField(lumo, "CampaignType", vocab::kCampaignTypes,
                                                         "LocalCampaign", lumoSettings));
    s.campaignOverride =
        *vocab::IndexOf(vocab::kCampaignTypes, EnumField(lumo, "ReceiveUniversalAds", vocab::kCampaignTypes,
                                                         "UniversalCampaign", lumoSettings));
    if (qu.contains("TimerValue") && qu["TimerValue"].is_number()) {
        s.adTimer = qu["TimerValue"].get<double>();
    }
    return s;
}

// With the built-in table this makes 23 files: an icon and two pictures for each of the five
// games, plus two videos for the four that have them.
SeedReport SeedDemo(const SeedOptions& options) {
    const fs::path ffmpeg = FindProgram(options.ffmpeg);
    if (ffmpeg.empty()) {
        throw std::runtime_error(
            "seed: the ffmpeg tool is needed to make the demo videos and was not found on "
            "PATH; install it (apt-get install ffmpeg) or pass --ffmpeg PATH");
    }
    const DemoSettings settings = ReadDemoSettings(options.lumoSettings, options.quSettings);
    const std::vector<DemoGame> games = DemoGames();

    std::error_code ec;
    fs::create_directories(options.files, ec);
    if (ec) {
        throw std::runtime_error("seed: cannot create the files folder " + options.files.string() + ": " +
                                 ec.message());
    }

    SeedReport report;
    report.project = settings.projectId;
    report.name = settings.name;
    report.brand = settings.brand;
    report.category = settings.category;
    report.separateSdkCredential = settings.sdkSignature != settings.signature;

    // Media first (the slow part, in parallel), into fresh folders.
    struct FileRow {
        int32_t project;
        int32_t adType;
        std::string link;
    };
    std::vector<FileRow> fileRows;
    std::vector<std::vector<std::string>> videoJobs;
    const fs::path scratch = fs::temp_directory_path() / ("lumo-seed-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    try {
        for (const DemoGame& g : games) {
            const int32_t id = settings.projectId + g.offset;
            report.promoted.push_back(id);
            const std::string folder = std::to_string(id);
            const fs::path dir = options.files / folder;
            // Old media is cleared first so that files from an earlier run do not stay behind. The
            // error code form ignores a failed removal, while create_directories throws if the
            // folder cannot be made.
            fs::remove_all(dir, ec);
            fs::create_directories(dir);
            media::WritePng(dir / "icon.png", media::MakeIcon(256, g.hue));
            fileRows.push_back({id, 1, folder + "/icon.png"});
            for (int v = 1; v <= 2; ++v) {
                const std::string file = "interstitial_" + std::to_string(v) + ".jpg";
                media::WriteJpeg(dir / file, media::MakePoster(960, 540, g.hue, v));
                fileRows.push_back({id, 2, folder + "/" + file});
            }
            if (g.videos) {
                videoJobs.push_back(VideoJob(dir / "video.mp4", g.hue, 0));
                fileRows.push_back({id, 4, folder + "/video.mp4"});
                videoJobs.push_back(VideoJob(dir / "interstitial_video.mp4", g.hue, 1));
                fileRows.push_back({id, 7, folder + "/interstitial_video.mp4"});
            }
        }
        RunAll(ffmpeg, videoJobs, scratch);
    } catch (...) {
        // The scratch folder goes on both paths. The error code form matters here: a throwing
        // removal would replace the exception that is being passed on.
        fs::remove_all(scratch, ec);
        throw;
    }
    fs::remove_all(scratch, ec);
    report.files = static_cast<int>(fileRows.size());

    const std::unique_ptr<Store> opened =
        OpenStore(options.store.empty() ? options.database.string() : options.store);
    Store& store = *opened;
    store.Transaction([&] {
        // The old rows of all six projects go first, so the puts below meet no leftovers and a
        // second run replaces the projects instead of adding to them.
        store.RemoveProject(settings.projectId);
        for (const DemoGame& g : games) {
            store.RemoveProject(settings.projectId + g.offset);
        }

        // The game itself.
        Project game;
        game.id = settings.projectId;
        game.name = settings.name;
        game.brand = settings.brand;
        game.category = settings.category;
        game.signatureHash = HashCredential(settings.signature);
        if (report.separateSdkCredential) {
            game.sdkSignatureHash = HashCredential(settings.sdkSignature);
        }
        store.PutProject(game);
        ProjectRecord record;
        record.testAds = settings.testAds;
        record.showAds = settings.showAds;
        record.showCrossPromo = settings.crossPromo;
        record.enableLog = settings.logs;
        record.campaignType = settings.campaignType;
        record.campaignOverride = settings.campaignOverride;
        // Placements: every name, each type, one switched off.
        const std::array<Placement, 7> placements = {{
            {"MainMenu", "Network", 1},
            {"LevelSelection", "CrossPromo", 1},
            {"PlayerSelection", "Both", 1},
            {"LoadingScreen", "Network", 0},
            {"PauseScreen", "CrossPromo", 1},
            {"LevelComplete", "Both", 1},
            {"LevelFailed", "Network", 1},
        }};
        for (const std::string_view platform : vocab::kPlatforms) {
            store.PutRecord(game.id, platform, record);
            for (const Placement& p : placements) {
                store.PutPlacement(game.id, platform, p);
            }
        }
        // A build of a pre-release version runs without ads.
        ProjectRecord beta = record;
        beta.showAds = false;
        beta.showCrossPromo = false;
        store.PutVersionRecord(game.id, settings.platform, "0.9.0-beta", beta);

        // SDK keys: banner records of the three banner platforms, the seven keys of every platform.
        store.PutBanner(game.id, {"Google", 4, 2, settings.adTimer});
        store.PutBanner(game.id, {"Apple", 3, 1, settings.adTimer + 5.0});
        store.PutBanner(game.id, {"Amazon", 4, 2, settings.adTimer + 10.0});
        for (const std::string_view platform : vocab::kPlatforms) {
            const std::string p(platform);
            store.PutKey(game.id, {p, "ISKey", Hex(9)});
            store.PutKey(game.id, {p, "AdmobAppId", "ca-app-pub-" + Digits(16) + "~" + Digits(10)});
            store.PutKey(game.id, {p, "FBAppId", Digits(15)});
            store.PutKey(game.id, {p, "GAGameKey", Hex(32)});
            store.PutKey(game.id, {p, "GASecretKey", Hex(40)});
            store.PutKey(game.id, {p, "FPGameId", Digits(6)});
            store.PutKey(game.id, {p, "FPAPIKey", Hex(24)});
        }
        // The game is promoted in the studio's other games too (never to itself).
        for (const std::string_view platform : vocab::kBannerPlatforms) {
            // The game's own entries take position 0, which is why the counter for the other games
            // starts at 1.
            store.PutCampaign(
                {game.id,
                 std::string(platform),
                 3,
                 "https://play.google.com/store/apps/details?id=demo." + std::to_string(game.id),
                 0,
                 true,
                 {},
                 {},
                 {}});
        }
        store.AddPromoText(game.id, "Deliver every parcel before the clock runs out!");

        // The other games.
        int position = 1;
        for (const DemoGame& g : games) {
            Project p;
            p.id = settings.projectId + g.offset;
            p.name = g.name;
            p.brand = g.brand ? g.brand : settings.brand;
            p.category = g.category ? g.category : settings.category;
            p.signatureHash = HashCredential(NewCredential(40)); // demo placeholders, never shown
            store.PutProject(p);
            const std::string slug = g.slug;
            store.PutCampaign({p.id,
                               "Google",
                               g.scope,
                               "https://play.google.com/store/apps/details?id=com.demo." + slug,
                               position,
                               true,
                               {},
                               {},
                               {}});
            store.PutCampaign({p.id,
                               "Apple",
                               g.scope,
                               "https://apps.apple.com/app/id" + std::to_string(900000000 + p.id),
                               position,
                               true,
                               {},
                               {},
                               {}});
            store.PutCampaign({p.id,
                               "Amazon",
                               g.scope,
                               "https://www.amazon.com/gp/mas/dl/android?p=com.demo." + slug,
                               position,
                               true,
                               {},
                               {},
                               {}});
            ++position;
            for (const char* text : g.promos) {
                store.AddPromoText(p.id, text);
            }
        }
        // Stored last, once the projects exist. The links are relative to options.files: for
        // project 100, the first promoted game's icon is "101/icon.png".
        for (const FileRow& f : fileRows) {
            store.AddAdFile({0, f.project, f.adType, f.link, 0});
        }
    });
    return report;
}

} // namespace backend
