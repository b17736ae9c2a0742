// The operations of the back end, independent of the HTTP transport: a parsed request in,
// a reply out. One Service per worker thread, with its own Store connection and reply cache.
//
// Refusals are 200 answers with a plain-text body carrying the words the game's error tests look
// for; they never echo request text, never name SQL or a stack, and the placements refusals
// never contain "failed" (a valid placements reply names "LevelFailed").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "backend/Credentials.h"
#include "backend/Files.h"
#include "backend/Form.h"
#include "backend/Limits.h"
#include "backend/Store.h"

namespace backend {

// The game's paths, the development endpoints and the connectivity probe.
namespace paths {
inline constexpr std::string_view kProject = "/lumo/fetchproject.php";
inline constexpr std::string_view kPlacements = "/lumo/fetchadplacements.php";
inline constexpr std::string_view kSdkKeys = "/qu/fetchServerAdIds.php";
inline constexpr std::string_view kPromoted = "/tesselads/scripts/fetchcpproject.php";
inline constexpr std::string_view kAdFiles = "/tesselads/scripts/fetchcpadurl.php";
inline constexpr std::string_view kFilesPrefix = "/tesselads/ads/";
inline constexpr std::string_view kPubvendors = "/getconfig/pubvendors";
inline constexpr std::string_view kProbe = "/generate_204";
// Development collector of the analytics stand-in: checks and counts a batch, keeps nothing.
inline constexpr std::string_view kAnalytics = "/analytics/collect";
} // namespace paths

// The refusal texts.
namespace refusal {
inline constexpr std::string_view kMissingField = "Invalid request: a required field is missing";
inline constexpr std::string_view kBadNumber = "Invalid request: a number field is not a number";
inline constexpr std::string_view kBadPlatform = "Invalid platform";
inline constexpr std::string_view kBadBrand = "Invalid brand";
inline constexpr std::string_view kBadCategory = "Invalid category";
inline constexpr std::string_view kBadCount = "Invalid request: Count does not match the ProjectId fields";
inline constexpr std::string_view kTooLong = "Invalid request: a field is too long";
inline constexpr std::string_view kCredentials = "Invalid ProjectId or Signature";
inline constexpr std::string_view kBadEvent = "Invalid request: an event is not a JSON object";
inline constexpr std::string_view kNoRecord = "Sorry, this project has no record for that platform";
inline constexpr std::string_view kNoPlacements =
    "Sorry, this project has no ad placements for that platform";
inline constexpr std::string_view kNoMediationData = "No Data";
inline constexpr std::string_view kNoPromo = "No Promo Message Synced";
} // namespace refusal

enum class Method { Get, Head, Post, Other };

struct Request {
    Method method = Method::Other;
    std::string_view target; // as received: path and optional query
    std::string_view body;
    std::string_view contentType;
    std::string_view ifNoneMatch;
    std::string_view ifModifiedSince;
    bool hasIfNoneMatch = false;
    bool hasIfModifiedSince = false;
};

struct Reply {
    int status = 200;
    std::string_view contentType;
    std::string body;
    // Extra header lines, each "Name: value\r\n".
    std::string headers;
    // A HEAD answer: the headers of the GET answer (Content-Length of `bodyLength`), no body.
    bool headOnly = false;
    std::size_t bodyLength = 0;

    void Clear() {
        status = 200;
        contentType = {};
        body.clear();
        headers.clear();
        headOnly = false;
        bodyLength = 0;
    }
};

struct ServiceOptions {
    bool eea = false;            // answer of /getconfig/pubvendors
    std::size_t maxFields = 256; // form fields per request; 413 beyond
    std::size_t maxCacheEntries = 4096;
    // Bytes of keys and bodies in the reply cache; emptied when a new reply would pass it.
    std::size_t maxCacheBytes = limits::kReplyCacheBytes;
    bool cache = true; // false: every request reads the store (for measurements)
};

class Service {
public:
    Service(std::unique_ptr<Store> store, const FilesRoot& files, ServiceOptions options);

    // Fills `reply` (cleared by the caller). Store failures become a 500 without details; their text
    // goes to `error` for the server's log.
    void Handle(const Request& request, Reply& reply, std::string& error);

    // Replies answered from the cache, and computed (for tests and the benchmark notes).
    uint64_t CacheHits() const { return cacheHits_; }
    uint64_t CacheMisses() const { return cacheMisses_; }
    // Bytes the reply cache holds now (keys, bodies and a per-entry overhead).
    std::size_t CacheBytes() const { return cacheBytes_; }

private:
    struct Cached {
        std::string body;
        std::string_view contentType;
    };

    void HandlePost(std::string_view path, const Request& request, Reply& reply);
    void ProjectRecordOp(Reply& reply);
    void PlacementsOp(Reply& reply);
    void SdkKeysOp(Reply& reply);
    void PromotedOp(Reply& reply);
    void AdFilesOp(Reply& reply);
    void AnalyticsOp(Reply& reply);
    void FileOp(std::string_view path, const Request& request, Reply& reply);

    // Clears every cache when the store has changed since the last request.
    void Refresh();
    void ClearReplies();
    // True when `signature` is the credential of project `id` (the SDK-key credential when `sdk`).
    bool Authorised(int32_t id, std::string_view signature, bool sdk);
    struct ProjectFields {
        int32_t id;
        std::string_view idText;
        std::string_view signature;
        std::string_view platform;
    };
    std::optional<ProjectFields> ReadProjectFields(Reply& reply,
                                                   std::initializer_list<std::string_view> extra);
    const Project* CachedProject(int32_t id);
    bool ServeCached(Reply& reply);
    void Answer(Reply& reply, std::string body, std::string_view contentType, bool cache);
    static void Refuse(Reply& reply, std::string_view text);

    std::unique_ptr<Store> store_;
    const FilesRoot& files_;
    ServiceOptions options_;
    Form form_;
    std::string key_;     // reply-cache key of the current request
    std::string scratch_; // decoded file link
    ContentTags tags_;    // the files' ETags
    uint64_t generation_ = 0;
    bool haveGeneration_ = false;
    std::unordered_map<std::string, Cached> replies_;
    std::unordered_map<int32_t, std::optional<Project>> projects_;
    std::unordered_set<std::string> adFileSignatures_;
    CredentialHash dummyHash_{};
    uint64_t cacheHits_ = 0;
    uint64_t cacheMisses_ = 0;
    std::size_t cacheBytes_ = 0;
};

} // namespace backend
