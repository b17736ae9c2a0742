// The back end's storage, behind one narrow interface: the server's reads and the admin commands'
// writes, in the system's own terms. SqliteStore implements it on SQLite (one file, one machine),
// PostgresStore on PostgreSQL (shared by any number of servers, see docs/backend-scaling.md);
// OpenStore() (backend/OpenStore.h) picks one by the location it is given.
//
// One Store object is used by one thread at a time (the server opens one per worker thread).
// Texts are stored and returned verbatim: no method builds a query from them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend {

// SHA-256 of a credential.
using CredentialHash = std::array<unsigned char, 32>;

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A project of the studio: one game, its credential and its store facts.
struct Project {
    int32_t id = 0;
    std::string name;
    std::string brand;    // a Brands name
    std::string category; // a ProjectCategory name
    CredentialHash signatureHash{};
    // The SDK-key request sends the mediation settings' own credential; when the project
    // has one of its own it is checked there instead of signatureHash.
    std::optional<CredentialHash> sdkSignatureHash;
};

// The six members of the project record, per project and platform, optionally
// overridden for one app version.
struct ProjectRecord {
    bool testAds = false;
    bool showAds = true;
    bool showCrossPromo = false;
    bool enableLog = false;
    int32_t campaignType = 0;
    int32_t campaignOverride = 0;
};

struct Placement {
    std::string placement;     // a PlacementNames name
    std::string placementType; // a PlacementTypes name
    int32_t use = 1;
};

struct BannerRecord {
    std::string platform; // "Google", "Apple" or "Amazon"
    int32_t bannerSize = 4;
    int32_t bannerPosition = 2;
    double adTimer = 20.0;
};

struct KeyRecord {
    std::string platform; // a Platforms name
    std::string network;  // one of vocab::kNetworks
    std::string adKey;
};

// A promoted project's campaign on one platform.
struct Campaign {
    int32_t project = 0;
    std::string platform;
    int32_t scope = 0; // a CampaignType value: local, brand, category, universal
    std::string downloadLink;
    int32_t position = 0; // order among the campaigns; ties by project number
    bool active = true;
    // Filled on reads: the promoted project's store facts.
    std::string name;
    std::string brand;
    std::string category;
};

struct PromoMessage {
    int64_t id = 0;
    int32_t project = 0;
    std::string message;
};

struct AdFile {
    int64_t id = 0;
    int32_t project = 0;
    int32_t adType = 0;   // an AdTypes value
    std::string fileLink; // relative to the files folder, begins with "<project>/"
    int32_t position = 0;
};

// What the SDK-key request answers.
struct MediationData {
    std::vector<BannerRecord> banners;
    std::vector<KeyRecord> keys;
};

// One entry of the ad-file reply (CrossPromoURL).
struct AdFileEntry {
    std::string name;
    int32_t project = 0;
    int32_t adType = 0;
    std::string fileLink;
    std::string downloadLink;
};

class Store {
public:
    virtual ~Store() = default;

    // A number that changes whenever anything stored has changed, through this object or any other
    // (another worker, an admin command in another process). Reply caches compare it per request.
    virtual uint64_t ChangeCounter() = 0;

    // --- reads of the server ---
    virtual std::optional<Project> FindProject(int32_t id) = 0;
    // True when some project's credential has this hash (the ad-file request names no project).
    virtual bool AnyProjectWithSignature(const CredentialHash& hash) = 0;
    // The record of (project, platform); the per-version override when `version` has one.
    virtual std::optional<ProjectRecord> FindRecord(int32_t project, std::string_view platform,
                                                    std::string_view version) = 0;
    virtual std::vector<Placement> Placements(int32_t project, std::string_view platform) = 0;
    virtual MediationData Mediation(int32_t project) = 0;
    // Active campaigns on a platform, in campaign order, with the promoted projects' facts.
    virtual std::vector<Campaign> ActiveCampaigns(std::string_view platform) = 0;
    // Promo texts of the given projects: by the order of `projects`, then in stored order.
    virtual std::vector<PromoMessage> PromoTexts(const std::vector<int32_t>& projects) = 0;
    // File entries of the given projects that have a campaign on `platform`, by the order of
    // `projects`, then in stored order.
    virtual std::vector<AdFileEntry> AdFiles(const std::vector<int32_t>& projects,
                                             std::string_view platform) = 0;

    // --- admin ---
    virtual std::vector<Project> Projects() = 0;
    // Creates or replaces the project's facts and credentials.
    virtual void PutProject(const Project& project) = 0;
    // Removes a project with everything it owns (records, placements, keys, campaigns, texts, files).
    virtual bool RemoveProject(int32_t id) = 0;

    virtual void PutRecord(int32_t project, std::string_view platform, const ProjectRecord& record) = 0;
    virtual void PutVersionRecord(int32_t project, std::string_view platform, std::string_view version,
                                  const ProjectRecord& record) = 0;
    virtual bool RemoveRecord(int32_t project, std::string_view platform) = 0;
    virtual bool RemoveVersionRecord(int32_t project, std::string_view platform,
                                     std::string_view version) = 0;
    // Platforms that have a record, and the version overrides (platform, version).
    virtual std::vector<std::string> RecordPlatforms(int32_t project) = 0;
    virtual std::vector<std::pair<std::string, std::string>> VersionRecords(int32_t project) = 0;

    // Placements keep their order of first insertion; putting an existing name changes it in place.
    virtual void PutPlacement(int32_t project, std::string_view platform, const Placement& placement) = 0;
    virtual bool RemovePlacement(int32_t project, std::string_view platform, std::string_view placement) = 0;

    virtual void PutBanner(int32_t project, const BannerRecord& banner) = 0;
    virtual bool RemoveBanner(int32_t project, std::string_view platform) = 0;
    virtual void PutKey(int32_t project, const KeyRecord& key) = 0;
    virtual bool RemoveKey(int32_t project, std::string_view platform, std::string_view network) = 0;

    virtual void PutCampaign(const Campaign& campaign) = 0;
    virtual bool RemoveCampaign(int32_t project, std::string_view platform) = 0;
    virtual std::vector<Campaign> Campaigns(int32_t project) = 0;

    virtual int64_t AddPromoText(int32_t project, std::string_view message) = 0;
    virtual bool RemovePromoText(int64_t id) = 0;
    virtual int ClearPromoTexts(int32_t project) = 0;

    virtual int64_t AddAdFile(const AdFile& file) = 0;
    virtual bool RemoveAdFile(int32_t project, std::string_view fileLink) = 0;
    virtual std::vector<AdFile> AdFilesOf(int32_t project) = 0;

    // Runs `body` as one atomic write: every change it makes is stored, or none is. Nested calls of
    // the write methods join it. A store may run `body` more than once (PostgresStore does after a
    // lost connection, when the first run did not commit), so `body` must only call the store and
    // set its own results.
    template <class F> void Transaction(F&& body) {
        Atomically(std::function<void()>(std::forward<F>(body)));
    }

protected:
    virtual void Atomically(const std::function<void()>& body) = 0;
};

} // namespace backend
