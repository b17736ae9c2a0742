// The Store on PostgreSQL through libpq, for back ends of more than one server: every server and
// every admin command connects to the same database (a connection per Store object, so one per
// worker thread). Same tables and the same answers as SqliteStore.
//
// - Statements are fixed texts, prepared once per connection; every value is bound, none spliced.
// - Every write is one transaction; triggers bump the change generation (a one-row table) with every
//   changing statement, also of writers that bypass this class, and the transaction records a random
//   write token. When the connection is lost during a write, the store reconnects,
//   looks the token up and runs the write again only when it did not commit: a database restart
//   neither loses nor duplicates an admin change.
// - Cache invalidation: the triggers also NOTIFY at commit; one thread per process LISTENs and bumps
//   a counter that ChangeCounter() reads without a system call, so a change made through any server
//   or admin command reaches every server's next answers within milliseconds. As a fallback (the
//   listening connection down), ChangeCounter() also reads the generation row every 250 ms.
// - Reads retry once on a fresh connection; a new connection counts as a change.
#pragma once

#include <memory>
#include <string>

#include "backend/Store.h"

namespace backend {

class PostgresStore final : public Store {
public:
    // Connects to `url` (a libpq connection URI, "postgresql://user@host:port/database") and creates
    // the schema when absent. Throws StoreError.
    explicit PostgresStore(const std::string& url);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    uint64_t ChangeCounter() override;

    std::optional<Project> FindProject(int32_t id) override;
    bool AnyProjectWithSignature(const CredentialHash& hash) override;
    std::optional<ProjectRecord> FindRecord(int32_t project, std::string_view platform,
                                            std::string_view version) override;
    std::vector<Placement> Placements(int32_t project, std::string_view platform) override;
    MediationData Mediation(int32_t project) override;
    std::vector<Campaign> ActiveCampaigns(std::string_view platform) override;
    std::vector<PromoMessage> PromoTexts(const std::vector<int32_t>& projects) override;
    std::vector<AdFileEntry> AdFiles(const std::vector<int32_t>& projects,
                                     std::string_view platform) override;

    std::vector<Project> Projects() override;
    void PutProject(const Project& project) override;
    bool RemoveProject(int32_t id) override;
    void PutRecord(int32_t project, std::string_view platform, const ProjectRecord& record) override;
    void PutVersionRecord(int32_t project, std::string_view platform, std::string_view version,
                          const ProjectRecord& record) override;
    bool RemoveRecord(int32_t project, std::string_view platform) override;
    bool RemoveVersionRecord(int32_t project, std::string_view platform, std::string_view version) override;
    std::vector<std::string> RecordPlatforms(int32_t project) override;
    std::vector<std::pair<std::string, std::string>> VersionRecords(int32_t project) override;
    void PutPlacement(int32_t project, std::string_view platform, const Placement& placement) override;
    bool RemovePlacement(int32_t project, std::string_view platform, std::string_view placement) override;
    void PutBanner(int32_t project, const BannerRecord& banner) override;
    bool RemoveBanner(int32_t project, std::string_view platform) override;
    void PutKey(int32_t project, const KeyRecord& key) override;
    bool RemoveKey(int32_t project, std::string_view platform, std::string_view network) override;
    void PutCampaign(const Campaign& campaign) override;
    bool RemoveCampaign(int32_t project, std::string_view platform) override;
    std::vector<Campaign> Campaigns(int32_t project) override;
    int64_t AddPromoText(int32_t project, std::string_view message) override;
    bool RemovePromoText(int64_t id) override;
    int ClearPromoTexts(int32_t project) override;
    int64_t AddAdFile(const AdFile& file) override;
    bool RemoveAdFile(int32_t project, std::string_view fileLink) override;
    std::vector<AdFile> AdFilesOf(int32_t project) override;

    // Times this object has (re)connected; for the tests of the reconnection.
    uint64_t Connections() const;
    // True while this process's notification connection listens (it starts at the first
    // ChangeCounter()); for tests that must not take its first count for a change.
    bool Listening() const;

protected:
    void Atomically(const std::function<void()>& body) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace backend
