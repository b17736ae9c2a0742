// The Store on SQLite: one connection per object, WAL mode, prepared and parameterised statements
// only (every statement is a fixed text; values are bound, never spliced into SQL).
#pragma once

#include <filesystem>
#include <memory>

#include "backend/Store.h"

namespace backend {

// Implements the Store interface on one SQLite file, so code that holds a Store reference can use
// it without knowing the database. The public methods divide into the server's reads and the admin
// writes, and several writes can be grouped through the inherited Transaction(), which arrives
// here as Atomically(). All state sits behind impl_, so this header needs no SQLite include. One
// object must not be used by two threads at once.
class SqliteStore final : public Store {
public:
    // Opens (and creates, with its schema, when absent) the database file. Throws StoreError.
    explicit SqliteStore(const std::filesystem::path& file);
    // Must be defined where Impl is complete, because unique_ptr cannot delete an incomplete type.
    ~SqliteStore() override;
    // Declaring the copy operations also suppresses the implicit moves, so an object stays where
    // it was built; hand it on by reference or smart pointer.
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Compare values for inequality only: the contract promises a change, not growth.
    uint64_t ChangeCounter() override;

    std::optional<Project> FindProject(int32_t id) override;
    bool AnyProjectWithSignature(const CredentialHash& hash) override;
    // The result does not show whether the override or the platform's record was used. The views
    // need not end in a NUL, so their length counts.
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
    // Needs no project: the id alone, as carried in PromoMessage::id, selects the text.
    bool RemovePromoText(int64_t id) override;
    int ClearPromoTexts(int32_t project) override;
    int64_t AddAdFile(const AdFile& file) override;
    bool RemoveAdFile(int32_t project, std::string_view fileLink) override;
    std::vector<AdFile> AdFilesOf(int32_t project) override;

protected:
    // Reached through Store::Transaction, whose std::function wrapper requires a copyable
    // callable.
    void Atomically(const std::function<void()>& body) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace backend
