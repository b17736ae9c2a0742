// Support of the back-end tests: temporary folders, an HTTP client on libcurl (one keep-alive handle
// per client object), raw socket requests for exact bytes, the game's error tests, and the
// demo server (seeded once per test program, started in-process on a loopback port).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/Seed.h"
#include "backend/Server.h"

namespace backend::test {

std::filesystem::path SourceDir();

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Seed options of the demo on the repository's settings assets, the files in `files`.
SeedOptions DemoSeedOptions(const std::filesystem::path& files);
// The settings of the game that the demo is seeded from.
DemoSettings RepositoryDemoSettings();

// The store the tests run on: SQLite files by default, PostgreSQL when LUMO_TEST_POSTGRES_STATE names
// the run's throw-away server (CTest runs the whole suite both ways, the second time as "pg." tests)
// or LUMO_TEST_STORE=postgres (run by hand: the program starts a throw-away server of its own).
bool OnPostgres();
// Why PostgreSQL cannot be used here (no server installed), or nullopt. Every test skips then.
std::optional<std::string> PostgresUnavailable();
// A new, empty PostgreSQL database on the tests' server; dropped when the test program ends.
std::string FreshPostgresDatabase();
// A streaming read replica of the tests' PostgreSQL server in `dir`/replica (pg_basebackup): its URI
// without the database name (every database of the server is replicated). Throws when it cannot.
std::string StartPostgresReplica(const std::filesystem::path& dir);
void StopPostgresReplica(const std::filesystem::path& dir);
// A new, empty store location: `dir`/`file` on SQLite, a new database on PostgreSQL.
std::string FreshStore(const std::filesystem::path& dir, const std::string& file = "backend.sqlite");
// The program's option for a store location: --db 'FILE' or --store 'URI'.
std::string StoreArgument(const std::string& location);

using Fields = std::vector<std::pair<std::string, std::string>>;

// The engine's form encoding (engine/net/WWWForm.cpp): unreserved bytes as they are, space as '+',
// everything else %XX.
std::string FormEncode(const Fields& fields);

struct Response {
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers; // lower-cased names
    std::string error;                          // transport error, empty when none
    std::string Header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

class Http {
public:
    explicit Http(std::string baseUrl);
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    Response Post(const std::string& path, const Fields& fields);
    Response PostBody(const std::string& path, const std::string& body,
                      const std::vector<std::string>& headers = {});
    // `pathAsIs`: send the path exactly, without the client's dot-segment normalisation.
    Response Get(const std::string& path, const std::vector<std::string>& headers = {}, bool pathAsIs = false,
                 bool head = false);
    // Each request on a new connection (a launch of the game opens a new one).
    void FreshConnections(bool on) { fresh_ = on; }

private:
    Response Perform(const std::string& url, const std::vector<std::string>& headers);
    std::string base_;
    void* curl_;
    bool fresh_ = false;
};

// Sends `bytes` on a new loopback connection and returns everything read until the server closes
// (or `timeoutMs` passes).
std::string RawExchange(uint16_t port, const std::string& bytes, int timeoutMs = 3000);
// Sends each step on one new loopback connection; after each step but the last reads until one whole
// answer head has come, after the last until the server closes (everything within `timeoutMs`).
// Returns what was heard after each step.
std::vector<std::string> RawConversation(uint16_t port, const std::vector<std::string>& steps,
                                         int timeoutMs = 10000);

// The framework's error tests, as the game applies them to reply bodies.
bool HasErrorLumo(const std::string& body, bool ignoreFailed);
bool HasErrorQu(const std::string& body);
// The mediation layer's tests of the SDK-key reply (case-sensitive).
bool IsSdkKeyRefusal(const std::string& body);

// The two lines of a two-line reply.
std::pair<std::string, std::string> TwoLines(const std::string& body);

// A seeded demo store and a server on it, shared by the tests of one program.
struct Demo {
    TempDir dir;
    SeedReport report;
    DemoSettings settings;
    std::unique_ptr<Server> server;
    std::string store; // the store's location (SQLite file or PostgreSQL URI)
    std::string Base() const { return server->BaseUrl(); }
    const std::string& Store() const { return store; }
    std::filesystem::path Files() const { return dir.Path() / "files"; }
};
Demo& SharedDemo();

// A server over its own store, for tests that build their own data. The log is captured.
struct OwnServer {
    // The server's log thread writes into `log` until it stops: stop it before the members go.
    ~OwnServer() { server.reset(); }

    TempDir dir;
    std::string store; // the store's location (SQLite file or PostgreSQL URI)
    std::unique_ptr<Server> server;
    std::string Base() const { return server->BaseUrl(); }
    const std::string& Store() const { return store; }
    // The SQLite file (for the tests of SQLite's own behaviour).
    std::filesystem::path Database() const { return dir.Path() / "backend.sqlite"; }
    std::filesystem::path Files() const { return dir.Path() / "files"; }
    // Everything logged so far (the server flushes its log every 100 ms and when it stops).
    std::string Log();

    std::mutex logMutex;
    std::string log;
};
// Starts a server over a fresh store; `populate` (when given) fills the store first.
std::unique_ptr<OwnServer> StartOwnServer(int threads = 2);

// A small world in a store: project 42 "Test Game" (Palisto, Simulation) with a record, placements,
// banners and keys on Google; promoted projects 43 (local scope) and 44 (universal), with promo
// texts and two small files each; project 45 (Vornic, brand scope) that 42 does not get.
struct SmallWorld {
    std::string signature;      // project 42's credential
    std::string sdkSignature;   // project 42's SDK-key credential (the same unless changed)
    std::string otherSignature; // project 43's credential
};
SmallWorld PopulateSmallWorld(const std::string& store, const std::filesystem::path& files);

} // namespace backend::test
