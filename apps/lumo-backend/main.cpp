// lumo-backend: the studio's back end.
//
//   lumo-backend serve --db FILE|--store URI --files DIR [--port N] [--host 127.0.0.1] [--threads N]
//   lumo-backend seed --demo --db FILE|--store URI --files DIR [--lumo-settings PATH] [--qu-settings PATH]
//   lumo-backend admin --db FILE|--store URI [--files DIR] project|record|placement|banner|key|...
//
// --db names a SQLite file (the default, embedded store); --store a PostgreSQL database
// ("postgresql://user@host:port/database") shared by several servers.
//
// See backend/README.md for every command.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include "backend/Credentials.h"
#include "backend/Files.h"
#include "backend/Limits.h"
#include "backend/OpenStore.h"
#include "backend/Seed.h"
#include "backend/Server.h"
#include "backend/Vocabulary.h"

namespace fs = std::filesystem;
using namespace backend;

namespace {

// Marks a mistake in what the operator typed or referred to, such as an unknown word or a project
// that isn't stored. main catches it ahead of std::exception and exits with 2, while other
// failures exit with 1, so scripts can tell the two apart.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Joins a vocabulary table with commas, so {"a", "b"} gives "a, b". The option help and the error
// messages both draw on it, which keeps the words they list in step with the table.
template <std::size_t N> std::string Choices(const std::array<std::string_view, N>& table) {
    std::string out;
    for (const auto word : table) {
        if (!out.empty()) {
            out += ", ";
        }
        out += word;
    }
    return out;
}

// Checks a word against a fixed table before it reaches the store. CLI11 accepts any string for
// these options, so each set command has to call this itself for every vocabulary word it writes.
template <std::size_t N>
void Require(const std::array<std::string_view, N>& table, const std::string& value, const char* what) {
    if (!vocab::Contains(table, value)) {
        throw UsageError(std::string("unknown ") + what + " \"" + value + "\"; one of: " + Choices(table));
    }
}

// Walks the text one character at a time: the lead byte gives n, the number of continuation bytes
// that must follow, and i then moves on by n + 1. Empty text is valid.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        if (c < 0x80) {
            // ASCII stands alone, so no continuation byte is expected.
            n = 0;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            // The bytes C0 and C1 could only start an overlong form of an ASCII character, hence
            // the lower bound of C2.
            n = 1;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            // Unicode ends at U+10FFFF, whose encoding starts with F4, so higher lead bytes are
            // refused.
            n = 3;
        } else {
            return false;
        }
        // The last continuation byte would sit at i + n, so that index must lie inside the text. A
        // lone C3 at the end has i + n equal to the size and fails here, before the loop below
        // could read past the end.
        if (n > 0 && i + n >= s.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            // A continuation byte has the bit form 10xxxxxx; masking with C0 keeps just those top
            // two bits.
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n + 1;
    }
    return true;
}

// Texts that travel inside replies: UTF-8, and a warning when the game would take the reply that
// carries them for a refusal (its error tests match these words anywhere in the body).
// Refuses a number outside what its member means (or not finite: inf, nan, 1e400).
void RequireInRange(const limits::NumberRange& range, double value) {
    // CheckNumber answers with a message when the value is refused and with nothing when it fits,
    // so the wording of range errors comes from the limits code. Integer members are widened to
    // double on the way in, which is exact for 32-bit values.
    if (const auto message = limits::CheckNumber(range, value)) {
        throw UsageError(*message);
    }
}

// Treats its two findings differently: broken UTF-8 stops the command, while a word the game reads
// as an error only gets a warning on standard error and the text is still stored.
void CheckText(const std::string& text, const char* what) {
    if (!ValidUtf8(text)) {
        throw UsageError(std::string(what) + " is not UTF-8 text");
    }
    if (const auto word = vocab::ErrorWordIn(text)) {
        std::cerr << "lumo-backend: warning: " << what << " contains \"" << *word
                  << "\"; the game takes a reply containing it for a refusal\n";
    }
}

// Takes a credential from the first line of a file or of standard input, so it never has to appear
// on the command line. The caller gets the plain text and is expected to hash it before storing.
std::string ReadSecret(const std::string& source, const char* what) {
    std::string text;
    if (source == "-") {
        // Reads a single line and leaves the rest of standard input alone. If both credential
        // options of "project set" are "-", the first line is therefore the project's credential
        // and the second the SDK-key one.
        std::getline(std::cin, text);
    } else {
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            throw UsageError(std::string("cannot read the ") + what + " file " + source);
        }
        std::getline(in, text);
    }
    // Trailing blanks and the carriage return of a Windows line ending would otherwise become part
    // of the hashed text, and the credential typed into the game would no longer match. Leading
    // blanks are kept.
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    // The length is counted in bytes after trimming. An empty or unreadable line ends up here too,
    // since it leaves text with size 0.
    if (text.size() < 35 || text.size() > 55) {
        throw UsageError(std::string("the ") + what + " must have 35 to 55 characters");
    }
    return text;
}

// Turns a word into its position in the table, which is the number stored as the campaign's scope.
// The words of the campaign type table are accepted as a second spelling; the scope words are
// tried first, so they win if a word is in both.
int32_t ScopeValue(const std::string& word) {
    if (const auto i = vocab::IndexOf(vocab::kScopeWords, word)) {
        return *i;
    }
    if (const auto i = vocab::IndexOf(vocab::kCampaignTypes, word)) {
        return *i;
    }
    throw UsageError("unknown campaign scope \"" + word + "\"; one of: " + Choices(vocab::kScopeWords));
}

// The counterpart of ScopeValue for the record's CampaignType and CampaignOverride: same two
// tables, opposite order, and plain numbers are accepted as well.
int32_t CampaignTypeValue(const std::string& word) {
    if (const auto i = vocab::IndexOf(vocab::kCampaignTypes, word)) {
        return *i;
    }
    if (const auto i = vocab::IndexOf(vocab::kScopeWords, word)) {
        return *i;
    }
    // Reached only when neither table knows the word. "2" gives 2, while "7" parses but is out of
    // range and drops to the error below. std::stoi throws for text without a number or for one
    // too large; the empty handler sends those cases to the same error.
    try {
        const int v = std::stoi(word);
        if (v >= 0 && v <= 3) {
            return v;
        }
    } catch (const std::exception&) {
    }
    throw UsageError("unknown campaign type \"" + word + "\"; one of: " + Choices(vocab::kCampaignTypes));
}

// Ad types are stored counting from 1, while table positions count from 0, so the first word
// becomes 1. ShowProject subtracts the 1 again when it prints, and the two must change together.
int32_t AdTypeValue(const std::string& word) {
    if (const auto i = vocab::IndexOf(vocab::kAdTypes, word)) {
        return *i + 1;
    }
    throw UsageError("unknown ad type \"" + word + "\"; one of: " + Choices(vocab::kAdTypes));
}

const char* Word(bool b) {
    return b ? "true" : "false";
}

// Called by the set and add commands before they write rows that belong to a project, so a
// mistyped number ends in a hint on how to create the project rather than in rows nobody owns.
void RequireProject(Store& store, int32_t id) {
    if (!store.FindProject(id)) {
        throw UsageError("no project " + std::to_string(id) + "; add it with: admin project set --id " +
                         std::to_string(id) + " ...");
    }
}

// Prints what the store holds for one project, from the general to the specific: base records with
// their placements, version overrides, then mediation data, campaigns, promo texts and files. It
// only reads, and it tells whether an own SDK-key credential exists without printing the hash.
void ShowProject(Store& store, const Project& p) {
    std::cout << "project " << p.id << ": " << p.name << " (" << p.brand << ", " << p.category << ")"
              << (p.sdkSignatureHash ? ", own SDK-key credential" : "") << "\n";
    for (const std::string& platform : store.RecordPlatforms(p.id)) {
        // The empty version asks for the base record of the platform; overrides for single
        // versions are listed by the next loop.
        const auto r = store.FindRecord(p.id, platform, {});
        if (r) {
            std::cout << "  record " << platform << ": TestAds=" << Word(r->testAds)
                      << " ShowAds=" << Word(r->showAds) << " ShowCrossPromo=" << Word(r->showCrossPromo)
                      << " EnableLog=" << Word(r->enableLog) << " CampaignType=" << r->campaignType
                      << " CampaignOverride=" << r->campaignOverride << "\n";
        }
        // Printed whether or not the base record was found, so placements on a platform without
        // one still show up.
        for (const Placement& pl : store.Placements(p.id, platform)) {
            std::cout << "    placement " << pl.placement << " " << pl.placementType << " use=" << pl.use
                      << "\n";
        }
    }
    for (const auto& [platform, version] : store.VersionRecords(p.id)) {
        const auto r = store.FindRecord(p.id, platform, version);
        if (r) {
            std::cout << "  record " << platform << " version \"" << version
                      << "\": ShowAds=" << Word(r->showAds) << " ShowCrossPromo=" << Word(r->showCrossPromo)
                      << "\n";
        }
    }
    const MediationData m = store.Mediation(p.id);
    for (const BannerRecord& b : m.banners) {
        std::cout << "  banner " << b.platform << ": size=" << b.bannerSize
                  << " position=" << b.bannerPosition << " timer=" << b.adTimer << "\n";
    }
    for (const KeyRecord& k : m.keys) {
        std::cout << "  key " << k.platform << " " << k.network << " = " << k.adKey << "\n";
    }
    for (const Campaign& c : store.Campaigns(p.id)) {
        // Keeping the low two bits holds the index within 0 to 3 whatever number the store
        // returns. A stored 2 prints the third word; a stray 5 would print the second word rather
        // than read beyond the table.
        std::cout << "  campaign " << c.platform << ": "
                  << vocab::kScopeWords[static_cast<std::size_t>(c.scope & 3)] << " position=" << c.position
                  << (c.active ? "" : " (inactive)") << " " << c.downloadLink << "\n";
    }
    for (const PromoMessage& t : store.PromoTexts({p.id})) {
        std::cout << "  promo #" << t.id << ": " << t.message << "\n";
    }
    for (const AdFile& f : store.AdFilesOf(p.id)) {
        // Undoes the offset of AdTypeValue: a stored 1 gives index 0. The conversion to an
        // unsigned type followed by the remainder keeps the index inside the table even for a
        // stored 0 or a number that is too large.
        std::cout << "  file "
                  << vocab::kAdTypes[static_cast<std::size_t>(f.adType - 1) % vocab::kAdTypes.size()] << " "
                  << f.fileLink << "\n";
    }
}

// --- serve ---

int Serve(ServerOptions options, const std::string& logFile, const std::string& portFile) {
    // Serve runs from here to shutdown on the main thread: log sink first, then signal mask, then
    // the server, then a wait for a signal. With no log file the sink is left as it came in the
    // options.
    if (!logFile.empty()) {
        // O_APPEND puts each write at the current end of the file, so earlier log lines survive a
        // restart. O_CLOEXEC keeps the descriptor out of programs started with exec.
        const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw UsageError("cannot open the log file " + logFile);
        }
        // The descriptor is captured by value because the sink is called long after this block has
        // ended.
        options.logSink = [fd](std::string_view chunk) {
            std::size_t done = 0;
            while (done < chunk.size()) {
                // write may take only part of the chunk, so done counts what has gone out and the
                // loop sends the remainder. On an error or a zero result the rest of the chunk is
                // dropped, and a full disk costs log lines but doesn't stop the server.
                const ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
                if (n <= 0) {
                    return;
                }
                done += static_cast<std::size_t>(n);
            }
        };
    }
    // Workers inherit this mask, so the termination signals reach the sigwait below only.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before the Server is built and started, since a thread gets its mask at
    // creation. sigwait also needs these signals blocked: unblocked, SIGINT or SIGTERM would end
    // the process at once and Stop would not run.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed raises SIGPIPE, which by default kills the
    // process. Ignored, it turns into an ordinary error from the write call.
    std::signal(SIGPIPE, SIG_IGN);

    Server server(options);
    // The address and port are asked for only after this call, because with port 0 the system
    // picks the number when the socket is bound.
    server.Start();
    // A PostgreSQL URI may carry a password: name the kind of store only.
    std::cerr << "lumo-backend: serving " << server.BaseUrl() << " with " << server.Threads() << " threads ("
              << (options.store.empty() ? "db " + options.database.string() : std::string("PostgreSQL store"))
              << ", files " << options.files.string() << ")\n";
    if (!portFile.empty()) {
        // Written after Start, so a script that started the server with port 0 can read the real
        // number from here.
        std::ofstream(portFile) << server.Port() << "\n";
    }
    int signal = 0;
    // The main thread sleeps here until one of the two signals arrives. Shutdown then runs as
    // normal code and not inside a signal handler, where very few calls are allowed.
    sigwait(&signals, &signal);
    std::cerr << "lumo-backend: stopping\n";
    server.Stop();
    // Ending on a signal is the normal way to stop, so it reports success.
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "lumo-backend: the studio's back end (project records, placements, SDK keys, cross-promotion)"};
    // Exactly one of serve, seed and admin must be given; CLI11 rejects a command line with none.
    app.require_subcommand(1);

    // serve
    ServerOptions serveOptions;
    std::string logFile, portFile;
    bool quiet = false;
    // Set before the option is declared, because capture_default_str copies the value the variable
    // holds at that moment into the help text.
    serveOptions.port = 8080;
    auto* serve = app.add_subcommand("serve", "Run the HTTP server");
    // The option is kept in a variable so that --store can exclude it. Giving both is then a parse
    // error; giving neither is caught after parsing by requireStore.
    auto* serveDb = serve->add_option("--db", serveOptions.database, "SQLite database file");
    serve->add_option("--store", serveOptions.store, "PostgreSQL database URI (postgresql://...)")
        ->excludes(serveDb);
    serve->add_option("--files", serveOptions.files, "Folder of the promotional files")->required();
    serve->add_option("--port", serveOptions.port, "TCP port (0: any free port)")->capture_default_str();
    serve->add_option("--host", serveOptions.host, "Address to listen on (loopback by default)")
        ->capture_default_str();
    serve->add_option("--threads", serveOptions.threads, "Worker threads (0: one per hardware thread)");
    serve->add_option("--eea", serveOptions.eea, "Answer of /getconfig/pubvendors: true or false");
    serve->add_option("--log", logFile, "Append the log to this file (default: standard error)");
    serve->add_option("--port-file", portFile, "Write the port to this file once listening");
    serve->add_flag("--quiet", quiet, "No request lines in the log");
    bool noCache = false;
    serve->add_flag("--no-cache", noCache, "Read the store on every request (to measure the store)");

    // seed
    SeedOptions seedOptions;
    bool demo = false;
    auto* seed = app.add_subcommand("seed", "Fill the store with data");
    // As a required flag it makes the operator ask for demo data by name; "seed" alone fails while
    // parsing.
    seed->add_flag("--demo", demo, "The demo data matching the game's shipped settings assets")->required();
    auto* seedDb = seed->add_option("--db", seedOptions.database, "SQLite database file");
    seed->add_option("--store", seedOptions.store, "PostgreSQL database URI (postgresql://...)")
        ->excludes(seedDb);
    seed->add_option("--files", seedOptions.files, "Folder of the promotional files")->required();
    seed->add_option("--lumo-settings", seedOptions.lumoSettings, "The game's LumoSettings asset")
        ->capture_default_str();
    seed->add_option("--qu-settings", seedOptions.quSettings, "The game's QuSettings asset")
        ->capture_default_str();
    seed->add_option("--ffmpeg", seedOptions.ffmpeg, "The ffmpeg program")->capture_default_str();

    // admin
    fs::path adminDb, adminFiles;
    std::string adminStore;
    auto* admin =
        app.add_subcommand("admin", "Add or change projects, records, placements, keys, campaigns, promo "
                                    "texts and files");
    auto* adminDbOption = admin->add_option("--db", adminDb, "SQLite database file");
    admin->add_option("--store", adminStore, "PostgreSQL database URI (postgresql://...)")
        ->excludes(adminDbOption);
    admin->add_option("--files", adminFiles, "Folder of the promotional files (for file commands)");
    admin->require_subcommand(1);

    // These variables are shared by all admin commands: name, for example, serves projects,
    // placements and files. That works because one command runs per process. A new option may
    // reuse a variable only if no single command binds it twice.
    int32_t id = 0, project = 0;
    std::string platform, version, name, brand, category, signatureFile, sdkSignatureFile, type, network,
        value, scope, downloadLink, text, source, link;
    // Optional, so that "not given" differs from false or 0. "record set" needs this to leave
    // members alone that weren't mentioned, where a plain bool would reset them.
    std::optional<bool> testAds, showAds, crossPromo, logs, active;
    std::optional<std::string> campaignType, campaignOverride;
    std::optional<int32_t> use, size, bannerPosition, position;
    std::optional<double> timer;
    bool newSignature = false, clearSdk = false, deleteFile = false;
    // 64 bits wide, unlike the project numbers, to hold the number under which a promo text is
    // stored.
    int64_t promoId = 0;

    auto* projectCmd = admin->add_subcommand("project", "Projects and their credentials");
    projectCmd->require_subcommand(1);
    auto* projectList = projectCmd->add_subcommand("list", "List the projects");
    auto* projectShow = projectCmd->add_subcommand("show", "Show everything stored for a project");
    projectShow->add_option("--id", id)->required();
    auto* projectSet = projectCmd->add_subcommand("set", "Add or change a project");
    projectSet->add_option("--id", id)->required();
    projectSet->add_option("--name", name, "Display name (required for a new project)");
    projectSet->add_option("--brand", brand, "One of " + Choices(vocab::kBrands));
    projectSet->add_option("--category", category, "One of " + Choices(vocab::kCategories));
    projectSet->add_option("--signature-file", signatureFile,
                           "Read the credential from this file (- for stdin)");
    projectSet->add_flag("--new-signature", newSignature, "Make a new random credential and print it once");
    projectSet->add_option(
        "--sdk-signature-file", sdkSignatureFile,
        "Own credential of the SDK-key request (QuSettings' UserSignature), from a file or -");
    projectSet->add_flag("--clear-sdk-signature", clearSdk,
                         "The SDK-key request uses the project's credential");
    auto* projectRemove = projectCmd->add_subcommand("remove", "Remove a project and everything it owns");
    projectRemove->add_option("--id", id)->required();

    auto* recordCmd = admin->add_subcommand("record", "The project record per platform (and app version)");
    recordCmd->require_subcommand(1);
    auto* recordSet = recordCmd->add_subcommand("set", "Set members of the record; others keep their values");
    auto* recordRemove = recordCmd->add_subcommand("remove", "Remove a record or a version override");
    // Set and remove identify a record by the same options, so they are declared together. An
    // absent --version leaves the string empty, which the commands below take as the base record.
    for (auto* c : {recordSet, recordRemove}) {
        c->add_option("--project", project)->required();
        c->add_option("--platform", platform, "One of " + Choices(vocab::kPlatforms))->required();
        c->add_option("--version", version, "An app version: the override for that version only");
    }
    // These take a value such as true or false and aren't flags, since an operator must be able to
    // switch a member off as well as on.
    recordSet->add_option("--test-ads", testAds, "TestAds");
    recordSet->add_option("--show-ads", showAds, "ShowAds");
    recordSet->add_option("--cross-promo", crossPromo, "ShowCrossPromo");
    recordSet->add_option("--logs", logs, "EnableLog");
    recordSet->add_option("--campaign-type", campaignType, "CampaignType: " + Choices(vocab::kCampaignTypes));
    recordSet->add_option("--campaign-override", campaignOverride, "CampaignOverride, as --campaign-type");

    auto* placementCmd = admin->add_subcommand("placement", "The ad placements per platform");
    placementCmd->require_subcommand(1);
    auto* placementSet = placementCmd->add_subcommand("set", "Add or change a placement");
    auto* placementRemove = placementCmd->add_subcommand("remove", "Remove a placement");
    for (auto* c : {placementSet, placementRemove}) {
        c->add_option("--project", project)->required();
        c->add_option("--platform", platform)->required();
        c->add_option("--name", name, "One of " + Choices(vocab::kPlacementNames))->required();
    }
    placementSet->add_option("--type", type, "One of " + Choices(vocab::kPlacementTypes))->required();
    placementSet->add_option("--use", use, "0 off, any other value on (default 1)");

    auto* bannerCmd = admin->add_subcommand("banner", "Banner records of the SDK-key reply");
    bannerCmd->require_subcommand(1);
    auto* bannerSet = bannerCmd->add_subcommand("set", "Add or change a banner record");
    auto* bannerRemove = bannerCmd->add_subcommand("remove", "Remove a banner record");
    for (auto* c : {bannerSet, bannerRemove}) {
        c->add_option("--project", project)->required();
        // Banner records have their own platform table, separate from the one the other set
        // commands check against.
        c->add_option("--platform", platform, "One of " + Choices(vocab::kBannerPlatforms))->required();
    }
    bannerSet->add_option("--size", size,
                          "BannerSizes code: 1 LARGE, 2 RECTANGLE, 3 BANNER, 4 SMART (default 4)");
    bannerSet->add_option("--position", bannerPosition, "1 top, 2 bottom (default 2)");
    bannerSet->add_option("--timer", timer, "Ad timer in seconds (default 20)");

    auto* keyCmd = admin->add_subcommand("key", "Key records of the SDK-key reply");
    keyCmd->require_subcommand(1);
    auto* keySet = keyCmd->add_subcommand("set", "Add or change a key");
    auto* keyRemove = keyCmd->add_subcommand("remove", "Remove a key");
    for (auto* c : {keySet, keyRemove}) {
        c->add_option("--project", project)->required();
        c->add_option("--platform", platform)->required();
        c->add_option("--network", network, "One of " + Choices(vocab::kNetworks))->required();
    }
    keySet->add_option("--value", value, "The key")->required();

    auto* campaignCmd = admin->add_subcommand("campaign", "A promoted project's campaign per platform");
    campaignCmd->require_subcommand(1);
    auto* campaignSet = campaignCmd->add_subcommand("set", "Add or change a campaign");
    auto* campaignRemove = campaignCmd->add_subcommand("remove", "Remove a campaign");
    for (auto* c : {campaignSet, campaignRemove}) {
        c->add_option("--project", project, "The promoted project")->required();
        c->add_option("--platform", platform)->required();
    }
    campaignSet->add_option("--scope", scope, "local, brand, category or universal")->required();
    campaignSet->add_option("--download-link", downloadLink, "Store page of the promoted game")->required();
    campaignSet->add_option("--position", position, "Order among campaigns (default 0)");
    campaignSet->add_option("--active", active, "true or false (default true)");

    auto* promoCmd = admin->add_subcommand("promo", "Promo texts of a promoted project");
    promoCmd->require_subcommand(1);
    auto* promoAdd = promoCmd->add_subcommand("add", "Add a promo text");
    promoAdd->add_option("--project", project)->required();
    promoAdd->add_option("--text", text)->required();
    auto* promoRemove = promoCmd->add_subcommand("remove", "Remove one promo text by its number");
    promoRemove->add_option("--id", promoId)->required();
    auto* promoClear = promoCmd->add_subcommand("clear", "Remove every promo text of a project");
    promoClear->add_option("--project", project)->required();

    auto* fileCmd = admin->add_subcommand("file", "Promotional files (needs --files)");
    fileCmd->require_subcommand(1);
    auto* fileAdd = fileCmd->add_subcommand("add", "Copy a file into the files folder and list it");
    fileAdd->add_option("--project", project)->required();
    fileAdd->add_option("--type", type, "One of " + Choices(vocab::kAdTypes))->required();
    // ExistingFile is tested while parsing, before the store is opened. The copy can still fail
    // later, for example if the file can't be read.
    fileAdd->add_option("--source", source, "The file to copy")->required()->check(CLI::ExistingFile);
    fileAdd->add_option("--name", name, "File name in the project's folder (default: the source's)");
    auto* fileRemove = fileCmd->add_subcommand("remove", "Unlist a file");
    fileRemove->add_option("--project", project)->required();
    fileRemove->add_option("--link", link, "The file link, \"<project>/<name>\"")->required();
    fileRemove->add_flag("--delete", deleteFile, "Delete the file from the folder too");

    // On a parse error, and also for --help, this macro prints the text and returns CLI11's own
    // exit code from main. Everything below can rely on required options being present.
    CLI11_PARSE(app, argc, argv);

    try {
        // Checks what the parser can't: that a location was given at all, and that --store really
        // holds a PostgreSQL URI. Without the second test a file name given to --store would go on
        // to be used as a store location.
        auto requireStore = [](const fs::path& db, const std::string& uri) {
            if (db.empty() && uri.empty()) {
                throw UsageError("give --db FILE (SQLite) or --store postgresql://... (PostgreSQL)");
            }
            if (!uri.empty() && !IsPostgresLocation(uri)) {
                throw UsageError("--store takes a postgresql:// URI; a SQLite file goes with --db");
            }
        };
        if (serve->parsed()) {
            requireStore(serveOptions.database, serveOptions.store);
            // The flags are worded as negatives and the options as positives, so both are inverted
            // here.
            serveOptions.logRequests = !quiet;
            serveOptions.cache = !noCache;
            return Serve(serveOptions, logFile, portFile);
        }
        if (seed->parsed()) {
            requireStore(seedOptions.database, seedOptions.store);
            const SeedReport r = SeedDemo(seedOptions);
            std::cout << "seeded project " << r.project << " \"" << r.name << "\" (" << r.brand << ", "
                      << r.category << ") on every platform, with placements, SDK keys"
                      << (r.separateSdkCredential ? " (own SDK-key credential)" : "")
                      << "; promoted projects";
            for (const int32_t p : r.promoted) {
                std::cout << " " << p;
            }
            std::cout << "; " << r.files << " media files in " << seedOptions.files.string() << "\n";
            return 0;
        }

        // Past this point the command can only be an admin one, since serve and seed have returned
        // and the parser insists on one subcommand.
        requireStore(adminDb, adminStore);
        // At most one of the two is filled, because the options exclude each other, so a single
        // location string is enough. The store is owned by this block and closed when it is left,
        // also when an error is thrown.
        const std::unique_ptr<Store> opened = OpenStore(adminStore.empty() ? adminDb.string() : adminStore);
        Store& store = *opened;
        if (projectList->parsed()) {
            // Tab-separated without a heading, which makes the list easy to cut up in scripts.
            for (const Project& p : store.Projects()) {
                std::cout << p.id << "\t" << p.name << "\t" << p.brand << "\t" << p.category << "\n";
            }
        } else if (projectShow->parsed()) {
            const auto p = store.FindProject(id);
            if (!p) {
                throw UsageError("no project " + std::to_string(id));
            }
            ShowProject(store, *p);
        } else if (projectSet->parsed()) {
            RequireInRange(limits::kProjectId, id);
            auto existing = store.FindProject(id);
            // Starts from the stored project, so members not named on the command line keep their
            // values; a new one starts empty. The optional itself is kept, as it later decides
            // whether a credential is required and whether the message says added or changed.
            Project p = existing.value_or(Project{});
            p.id = id;
            if (!name.empty()) {
                CheckText(name, "the name");
                p.name = name;
            }
            if (!brand.empty()) {
                Require(vocab::kBrands, brand, "brand");
                p.brand = brand;
            }
            if (!category.empty()) {
                Require(vocab::kCategories, category, "category");
                p.category = category;
            }
            std::string printed;
            // Refused because each of the two would set the same hash and one would silently lose.
            if (newSignature && !signatureFile.empty()) {
                throw UsageError("give either --signature-file or --new-signature");
            }
            if (newSignature) {
                // The plain credential lives only in printed; the project receives just its hash.
                // It can't be read back from the project later, so it has to be shown in this run.
                printed = NewCredential(40);
                p.signatureHash = HashCredential(printed);
            } else if (!signatureFile.empty()) {
                p.signatureHash = HashCredential(ReadSecret(signatureFile, "credential"));
            } else if (!existing) {
                // An existing project falls through all three branches and keeps its hash. A new
                // one would have no credential to check requests against.
                throw UsageError("a new project needs --signature-file FILE or --new-signature");
            }
            if (!sdkSignatureFile.empty()) {
                // A given file takes precedence over --clear-sdk-signature. With neither option
                // the stored SDK-key hash stays as it is.
                p.sdkSignatureHash = HashCredential(ReadSecret(sdkSignatureFile, "SDK-key credential"));
            } else if (clearSdk) {
                p.sdkSignatureHash.reset();
            }
            // Tested on the merged project, not on the options: changing only the brand of a
            // stored project passes because its name and category were loaded above.
            if (p.name.empty() || p.brand.empty() || p.category.empty()) {
                throw UsageError("a new project needs --name, --brand and --category");
            }
            // The only write of this command, placed after all checks, so a refused option leaves
            // the stored project untouched.
            store.PutProject(p);
            std::cout << (existing ? "changed" : "added") << " project " << p.id << "\n";
            // Printed after the store has accepted the project, so the operator never copies a
            // credential that wasn't saved.
            if (!printed.empty()) {
                std::cout << "credential (shown once; put it in the game's settings assets): " << printed
                          << "\n";
            }
        } else if (projectRemove->parsed()) {
            if (!store.RemoveProject(id)) {
                throw UsageError("no project " + std::to_string(id));
            }
            std::cout << "removed project " << id << "\n";
        } else if (recordSet->parsed()) {
            Require(vocab::kPlatforms, platform, "platform");
            RequireProject(store, project);
            auto base = store.FindRecord(project, platform, {});
            // An override that doesn't exist yet begins as a copy of the base record, so there
            // must be one to copy.
            if (!version.empty() && !base) {
                throw UsageError("set the record of " + platform + " before a version override");
            }
            // Picks the starting values: the stored record for the base case, and for a version
            // its existing override or else the base. value_or evaluates its argument even when it
            // isn't needed, so *base relies on the check above. With a base of ShowAds=true, a
            // first override given only --test-ads true is stored with both.
            ProjectRecord r = version.empty() ? base.value_or(ProjectRecord{})
                                              : store.FindRecord(project, platform, version).value_or(*base);
            if (testAds) {
                r.testAds = *testAds;
            }
            if (showAds) {
                r.showAds = *showAds;
            }
            if (crossPromo) {
                r.showCrossPromo = *crossPromo;
            }
            if (logs) {
                r.enableLog = *logs;
            }
            if (campaignType) {
                r.campaignType = CampaignTypeValue(*campaignType);
            }
            if (campaignOverride) {
                r.campaignOverride = CampaignTypeValue(*campaignOverride);
            }
            if (version.empty()) {
                // The complete record is handed over, not just the members that were given, which
                // is why the merge above has to come first.
                store.PutRecord(project, platform, r);
            } else {
                CheckText(version, "the version");
                store.PutVersionRecord(project, platform, version, r);
            }
            std::cout << "record of project " << project << " on " << platform
                      << (version.empty() ? "" : " for version " + version) << " set\n";
        } else if (recordRemove->parsed()) {
            // The remove commands learn from the returned bool whether anything was there. Nothing
            // removed counts as a usage error, so a typing mistake doesn't look like success.
            const bool removed = version.empty() ? store.RemoveRecord(project, platform)
                                                 : store.RemoveVersionRecord(project, platform, version);
            if (!removed) {
                throw UsageError("no such record");
            }
            std::cout << "removed\n";
        } else if (placementSet->parsed()) {
            Require(vocab::kPlatforms, platform, "platform");
            Require(vocab::kPlacementNames, name, "placement");
            Require(vocab::kPlacementTypes, type, "placement type");
            RequireProject(store, project);
            RequireInRange(limits::kPlacementUse, use.value_or(1));
            // The old placement isn't read first: leaving out --use writes 1, even if the stored
            // placement was switched off with 0.
            store.PutPlacement(project, platform, {name, type, use.value_or(1)});
            std::cout << "placement " << name << " of project " << project << " on " << platform << " set\n";
        } else if (placementRemove->parsed()) {
            if (!store.RemovePlacement(project, platform, name)) {
                throw UsageError("no such placement");
            }
            std::cout << "removed\n";
        } else if (bannerSet->parsed()) {
            Require(vocab::kBannerPlatforms, platform, "banner platform");
            RequireProject(store, project);
            // Three layers, later ones winning: these defaults, the stored record for the
            // platform, then the options. With a stored timer of 30 and only --size 1 given, the
            // result has size 1, the stored position and timer 30.
            BannerRecord b{platform, 4, 2, 20.0};
            for (const BannerRecord& old : store.Mediation(project).banners) {
                if (old.platform == platform) {
                    b = old;
                }
            }
            b.bannerSize = size.value_or(b.bannerSize);
            b.bannerPosition = bannerPosition.value_or(b.bannerPosition);
            b.adTimer = timer.value_or(b.adTimer);
            // The ranges are tested after merging, so values carried over from the store are
            // checked along with the new ones.
            RequireInRange(limits::kBannerSize, b.bannerSize);
            RequireInRange(limits::kBannerPosition, b.bannerPosition);
            RequireInRange(limits::kAdTimer, b.adTimer);
            store.PutBanner(project, b);
            std::cout << "banner record of project " << project << " on " << platform << " set\n";
        } else if (bannerRemove->parsed()) {
            if (!store.RemoveBanner(project, platform)) {
                throw UsageError("no such banner record");
            }
            std::cout << "removed\n";
        } else if (keySet->parsed()) {
            Require(vocab::kPlatforms, platform, "platform");
            Require(vocab::kNetworks, network, "network");
            RequireProject(store, project);
            CheckText(value, "the key");
            store.PutKey(project, {platform, network, value});
            std::cout << "key " << network << " of project " << project << " on " << platform << " set\n";
        } else if (keyRemove->parsed()) {
            if (!store.RemoveKey(project, platform, network)) {
                throw UsageError("no such key");
            }
            std::cout << "removed\n";
        } else if (campaignSet->parsed()) {
            Require(vocab::kPlatforms, platform, "platform");
            RequireProject(store, project);
            CheckText(downloadLink, "the download link");
            // Built from scratch and not from the stored campaign. Options left out fall back to
            // position 0 and active, so changing the link of an inactive campaign needs --active
            // false again.
            Campaign c;
            c.project = project;
            c.platform = platform;
            c.scope = ScopeValue(scope);
            c.downloadLink = downloadLink;
            c.position = position.value_or(0);
            RequireInRange(limits::kCampaignPosition, c.position);
            c.active = active.value_or(true);
            store.PutCampaign(c);
            std::cout << "campaign of project " << project << " on " << platform << " set\n";
        } else if (campaignRemove->parsed()) {
            if (!store.RemoveCampaign(project, platform)) {
                throw UsageError("no such campaign");
            }
            std::cout << "removed\n";
        } else if (promoAdd->parsed()) {
            RequireProject(store, project);
            CheckText(text, "the promo text");
            // The printed number is what "promo remove --id" expects; ShowProject lists it too.
            std::cout << "added promo text #" << store.AddPromoText(project, text) << "\n";
        } else if (promoRemove->parsed()) {
            if (!store.RemovePromoText(promoId)) {
                throw UsageError("no such promo text");
            }
            std::cout << "removed\n";
        } else if (promoClear->parsed()) {
            // An empty result isn't an error here, unlike in the remove commands: the count is
            // simply 0.
            std::cout << "removed " << store.ClearPromoTexts(project) << " promo texts\n";
        } else if (fileAdd->parsed()) {
            // The folder is optional for the parser because the other admin commands work without
            // it, so its absence has to be caught here.
            if (adminFiles.empty()) {
                throw UsageError("file commands need --files DIR");
            }
            RequireProject(store, project);
            const int32_t adType = AdTypeValue(type);
            // For project 7 and the source /tmp/a/icon.png the name is icon.png and the link
            // 7/icon.png. The link serves both as the stored name and as the path below the files
            // folder.
            const std::string fileName = name.empty() ? fs::path(source).filename().string() : name;
            const std::string fileLink = std::to_string(project) + "/" + fileName;
            // A slash in the name is refused even if the link would pass: only the project's own
            // folder is created below, not deeper ones. With UTF-8 already tested here, the
            // CheckText call that follows can only warn.
            if (fileName.find('/') != std::string::npos || !FilesRoot::IsSafeLink(fileLink) ||
                !ValidUtf8(fileName)) {
                throw UsageError("not a usable file name: " + fileName);
            }
            CheckText(fileLink, "the file link");
            fs::create_directories(adminFiles / std::to_string(project));
            const fs::path target = adminFiles / fileLink;
            // Kept next to the target so that both are on the same file system, where rename
            // replaces a file in one step. A reader sees the old file or the new one, never half a
            // copy.
            const fs::path temporary = target.string() + ".part";
            // Copied under a partial name the server never serves, then renamed into place; a
            // failed copy removes its partial file (one left by a killed add goes at the next start
            // of the server).
            try {
                // Overwriting is allowed because an interrupted earlier run may have left a
                // partial file of the same name.
                fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
                fs::rename(temporary, target);
            } catch (...) {
                // The form of remove that takes an error code doesn't throw, so a failed clean-up
                // can't replace the error that is passed on below.
                std::error_code ignored;
                fs::remove(temporary, ignored);
                throw;
            }
            // Listed only once the file is in place, so a failed copy leaves no entry pointing to
            // a missing file.
            store.AddAdFile({0, project, adType, fileLink, 0});
            std::cout << "added " << type << " file " << fileLink << "\n";
        } else if (fileRemove->parsed()) {
            if (!store.RemoveAdFile(project, link)) {
                throw UsageError("no such file entry");
            }
            if (deleteFile) {
                if (adminFiles.empty()) {
                    throw UsageError("--delete needs --files DIR");
                }
                // The link comes from the command line and is joined to a path, so the file is
                // deleted only if the link passes the same test as in "file add". A file that is
                // already gone isn't an error: fs::remove just returns false.
                if (FilesRoot::IsSafeLink(link)) {
                    fs::remove(adminFiles / link);
                }
            }
            std::cout << "removed\n";
        }
        return 0;
    } catch (const UsageError& e) {
        // This handler must stay ahead of the one for std::exception, from which UsageError
        // derives; the other way round, usage errors would exit with 1.
        std::cerr << "lumo-backend: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        // Collects the failures of the store, the file system and the server, Serve included,
        // since it is called inside the same try block.
        std::cerr << "lumo-backend: " << e.what() << "\n";
        return 1;
    }
}
