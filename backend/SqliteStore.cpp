/*
 * Stores projects, their ad settings, campaigns, promo texts and ad files in one SQLite database
 * and reads them back as plain structs. Calls go through a hidden Impl, which owns the connection
 * and a cache of prepared statements; a method fetches its statement, binds the arguments, steps
 * through the rows and resets it for the next use. Writes end by raising change counters, one of
 * them in a memory-mapped file shared between processes, and ChangeCounter combines these into a
 * single number from which a caller can tell that cached data is stale. Atomically groups several
 * writes into one transaction. SQLite errors surface as StoreError.
 */
#include "backend/SqliteStore.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/StoreColumns.h"

namespace backend {

namespace {

// Written to the database's user_version on open; a database carrying a higher number is refused.
// Raising it does not by itself convert existing tables.
constexpr int kSchemaVersion = 1;

// Runs on every open, so each statement must tolerate objects that already exist; editing a CREATE
// TABLE here leaves the table of an existing database as it was. Every table except projects
// references a project with ON DELETE CASCADE, so deleting the project row clears the rest,
// provided foreign keys are switched on for the connection.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS projects(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  brand TEXT NOT NULL,
  category TEXT NOT NULL,
  signature_hash BLOB NOT NULL,
  sdk_signature_hash BLOB
);
CREATE INDEX IF NOT EXISTS projects_by_signature ON projects(signature_hash);
CREATE TABLE IF NOT EXISTS project_records(
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  test_ads INTEGER NOT NULL,
  show_ads INTEGER NOT NULL,
  show_cross_promo INTEGER NOT NULL,
  enable_log INTEGER NOT NULL,
  campaign_type INTEGER NOT NULL,
  campaign_override INTEGER NOT NULL,
  PRIMARY KEY(project_id, platform)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS version_records(
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  version TEXT NOT NULL,
  test_ads INTEGER NOT NULL,
  show_ads INTEGER NOT NULL,
  show_cross_promo INTEGER NOT NULL,
  enable_log INTEGER NOT NULL,
  campaign_type INTEGER NOT NULL,
  campaign_override INTEGER NOT NULL,
  PRIMARY KEY(project_id, platform, version)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS placements(
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  placement TEXT NOT NULL,
  placement_type TEXT NOT NULL,
  use INTEGER NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY(project_id, platform, placement)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS banners(
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  banner_size INTEGER NOT NULL,
  banner_position INTEGER NOT NULL,
  ad_timer REAL NOT NULL,
  PRIMARY KEY(project_id, platform)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ad_keys(
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  network TEXT NOT NULL,
  ad_key TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY(project_id, platform, network)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS campaigns(
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  scope INTEGER NOT NULL,
  download_link TEXT NOT NULL,
  position INTEGER NOT NULL,
  active INTEGER NOT NULL,
  PRIMARY KEY(project_id, platform)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS promo_texts(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  message TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS promo_texts_by_project ON promo_texts(project_id, id);
CREATE TABLE IF NOT EXISTS ad_files(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  ad_type INTEGER NOT NULL,
  file_link TEXT NOT NULL,
  position INTEGER NOT NULL,
  UNIQUE(project_id, file_link)
);
)sql";

// A prepared statement, reset and cleared after each use.
class Statement {
public:
    // SQLite leaves stmt_ null when preparation fails, so the throw leaks nothing although the
    // destructor does not run. The persistent flag tells SQLite that the statement will be kept
    // for a long time.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
            throw StoreError(std::string("storage: cannot prepare a statement: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameter indexes start at 1, while the column indexes of the readers below start at 0.
    // Binding needs a statement that is not in the middle of its rows: SQLite refuses to bind
    // between a Step and the following Reset.
    Statement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    // Needed for overload resolution: without it a 32-bit argument would convert equally well to
    // int64_t, double or bool, and the call would be ambiguous.
    Statement& Bind(int index, int32_t value) { return Bind(index, static_cast<int64_t>(value)); }
    // A plain string literal also lands here, because pointer to bool beats the conversion to
    // string_view; pass text as a string or string_view, otherwise the number 1 is stored.
    Statement& Bind(int index, bool value) { return Bind(index, static_cast<int64_t>(value ? 1 : 0)); }
    Statement& Bind(int index, double value) {
        Check(sqlite3_bind_double(stmt_, index, value));
        return *this;
    }
    Statement& Bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view may end before the
        // statement is stepped. The length is passed explicitly because a string_view need not end
        // in a zero byte.
        Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    Statement& Bind(int index, const CredentialHash& hash) {
        Check(sqlite3_bind_blob(stmt_, index, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindNull(int index) {
        Check(sqlite3_bind_null(stmt_, index));
        return *this;
    }

    // True while a row is available.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        // The message is copied before the reset, since later calls on the connection can replace
        // its error text. Resetting here leaves the cached statement usable after the exception.
        const std::string message = sqlite3_errmsg(db_);
        Reset();
        throw StoreError("storage: " + message);
    }
    // Runs a statement without rows; returns the number of rows changed.
    int Run() {
        while (Step()) {
        }
        // Counts only rows the statement changed directly, not those removed by a foreign key
        // cascade. A DELETE that matches nothing gives 0, which the Remove methods turn into
        // false.
        const int changed = sqlite3_changes(db_);
        Reset();
        return changed;
    }
    // A reset alone keeps the old parameter values, so they are cleared separately; a parameter
    // the next user forgets to bind is then NULL instead of a leftover. The result of
    // sqlite3_reset is ignored because it only repeats the error of the last step, which Step has
    // already thrown.
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    double Double(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string Text(int column) const {
        // The text is requested before its size: the first call may convert the value to UTF-8,
        // and the size must be that of the converted form. The pointer is valid only until the
        // next step or reset, hence the copy. NULL becomes an empty string.
        const auto* p = sqlite3_column_text(stmt_, column);
        const int n = sqlite3_column_bytes(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }
    // Gives a hash only for a blob of exactly the expected size; NULL, text or a blob of another
    // length gives nullopt, so a partial hash is never passed on.
    std::optional<CredentialHash> Hash(int column) const {
        if (sqlite3_column_type(stmt_, column) != SQLITE_BLOB) {
            return std::nullopt;
        }
        const void* p = sqlite3_column_blob(stmt_, column);
        const int n = sqlite3_column_bytes(stmt_, column);
        CredentialHash hash{};
        if (p == nullptr || n != static_cast<int>(hash.size())) {
            return std::nullopt;
        }
        std::memcpy(hash.data(), p, hash.size());
        return hash;
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) {
            throw StoreError(std::string("storage: cannot bind a value: ") + sqlite3_errmsg(db_));
        }
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when a read scope ends, also by an exception.
struct ResetOnExit {
    // Declare it right after fetching the statement, before the first Bind. A statement left
    // unfinished would refuse the next Bind and keep its read transaction open. Values in a return
    // expression are built before this destructor runs, so returning s.Int(0) or a filled struct
    // is fine.
    Statement& s;
    ~ResetOnExit() { s.Reset(); }
};

// Reads six consecutive columns starting at `first`, in the order of LUMO_RECORD_COLUMNS; changing
// the order there means changing it here. Flags are stored as integers, and a value other than 0
// counts as true.
ProjectRecord ReadRecord(const Statement& s, int first) {
    ProjectRecord r;
    r.testAds = s.Int(first) != 0;
    r.showAds = s.Int(first + 1) != 0;
    r.showCrossPromo = s.Int(first + 2) != 0;
    r.enableLog = s.Int(first + 3) != 0;
    r.campaignType = static_cast<int32_t>(s.Int(first + 4));
    r.campaignOverride = static_cast<int32_t>(s.Int(first + 5));
    return r;
}

// The change generation that every process writing through SqliteStore bumps after a write: an 8-byte
// counter in a small file beside the database ("<db>-gen"), mapped into memory. Readers load it without
// a system call, where asking SQLite (PRAGMA data_version) takes a read transaction with its file
// locks and process-wide mutexes on every request.
class SharedGeneration {
public:
    // Failure to open, size or map the file is not an error: counter_ stays null, Available()
    // returns false, and ChangeCounter falls back to asking SQLite on every call.
    explicit SharedGeneration(const std::filesystem::path& database) {
        const std::string file = database.string() + "-gen";
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            return;
        }
        struct stat st {};
        // The file is only ever grown, never cut. New bytes read as zero, so a fresh counter
        // starts at 0, while a file already at full size keeps the count other processes have
        // reached.
        if (::fstat(fd_, &st) != 0 || (st.st_size < kSize && ::ftruncate(fd_, kSize) != 0)) {
            Close();
            return;
        }
        // MAP_SHARED is what makes an increment visible to the other processes mapping the file; a
        // private mapping would keep it local.
        void* map = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (map == MAP_FAILED) {
            Close();
            return;
        }
        counter_ = static_cast<uint64_t*>(map);
    }
    ~SharedGeneration() {
        if (counter_ != nullptr) {
            ::munmap(counter_, kSize);
        }
        Close();
    }
    SharedGeneration(const SharedGeneration&) = delete;
    SharedGeneration& operator=(const SharedGeneration&) = delete;

    bool Available() const { return counter_ != nullptr; }
    // Returns 0 when the mapping is missing, which leaves the sum in ChangeCounter to its other
    // two parts. The acquire load pairs with the release half of Bump.
    uint64_t Load() const {
        return counter_ ? std::atomic_ref<uint64_t>(*counter_).load(std::memory_order_acquire) : 0;
    }
    // An atomic read-modify-write, because several threads and processes may increment the same
    // eight bytes at once; with a plain load and store, two writes could count as one.
    void Bump() {
        if (counter_ != nullptr) {
            std::atomic_ref<uint64_t>(*counter_).fetch_add(1, std::memory_order_acq_rel);
        }
    }

private:
    // Length of both the file and the mapping; the counter occupies only the first eight bytes.
    static constexpr off_t kSize = 4096;
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd_ = -1;
    uint64_t* counter_ = nullptr;
};

} // namespace

// The connection with all state tied to it. It is opened without SQLite's own mutexes, so one
// instance, including its cached statements, must be used by one thread at a time; other threads
// need their own store.
class SqliteStore::Impl {
public:
    explicit Impl(const std::filesystem::path& file) : generation(file) {
        const int rc = sqlite3_open_v2(
            file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails; it carries the error
            // text and still has to be closed. The handle is null only when memory for it could
            // not be allocated.
            std::string message = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            db = nullptr;
            throw StoreError("storage: cannot open " + file.string() + ": " + message);
        }
        sqlite3_busy_timeout(db, 5000);
        sqlite3_extended_result_codes(db, 1);
        // With a write-ahead log, readers carry on while another connection writes.
        Exec("PRAGMA journal_mode=WAL");
        // In WAL mode this skips the sync on each commit: a power cut may lose the latest commits
        // but does not corrupt the database.
        Exec("PRAGMA synchronous=NORMAL");
        // The setting belongs to the connection, not the file, and has no effect inside a
        // transaction, so it must come before Migrate begins one. Without it the cascades in the
        // schema do nothing.
        Exec("PRAGMA foreign_keys=ON");
        Migrate();
    }
    ~Impl() {
        // Statements must be finalized before the connection closes; sqlite3_close refuses while
        // some remain. The map member would otherwise be destroyed only after this body.
        statements.clear();
        sqlite3_close(db);
    }

    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The text was allocated by SQLite, so it is copied and then released with
            // sqlite3_free before throwing.
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StoreError("storage: " + message);
        }
    }

    // The statement for a fixed SQL text, prepared on first use and kept.
    Statement& S(const char* sql) {
        auto it = statements.find(sql);
        if (it == statements.end()) {
            it = statements.emplace(sql, std::make_unique<Statement>(db, sql)).first;
        }
        return *it->second;
    }

    // The next free position from a "SELECT COALESCE(MAX(position), 0) + 1 ..." statement whose
    // parameter 1 is the project and, when given, parameter 2 the platform.
    int64_t NextPosition(const char* sql, int32_t project, std::optional<std::string_view> platform = {}) {
        // With positions 1, 2 and 7 the result is 8, so gaps are not refilled. With no rows MAX is
        // NULL, COALESCE makes it 0, and the result is 1.
        Statement& s = S(sql);
        ResetOnExit reset{s};
        s.Bind(1, project);
        if (platform) {
            s.Bind(2, *platform);
        }
        return s.Step() ? s.Int(0) : 1;
    }

    // Creates whatever is missing and stamps the version in a single transaction, so a failure
    // leaves neither half-made tables nor a wrong version. BEGIN IMMEDIATE takes the write lock at
    // the start, which makes two processes opening the same new file go one after the other. A new
    // database reports version 0.
    void Migrate() {
        Exec("BEGIN IMMEDIATE");
        try {
            Statement version(db, "PRAGMA user_version");
            const int64_t current = version.Step() ? version.Int(0) : 0;
            version.Reset();
            if (current > kSchemaVersion) {
                throw StoreError("storage: the database was made by a newer lumo-backend (schema " +
                                 std::to_string(current) + ")");
            }
            Exec(kSchema);
            Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
            Exec("COMMIT");
        } catch (...) {
            // Called directly instead of through Exec, so that a failing ROLLBACK cannot throw and
            // hide the original error.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    sqlite3* db = nullptr;
    // Keyed by the address of the SQL literal: every statement text is a literal of this file.
    std::unordered_map<const char*, std::unique_ptr<Statement>> statements;
    // After every committed write of this connection.
    void Changed() {
        ++localWrites;
        generation.Bump();
    }

    SharedGeneration generation;
    uint64_t localWrites = 0;
    uint64_t dataVersion = 0;
    // Taken from the steady clock, so a change of the system time neither stretches nor skips the
    // one-second interval.
    std::chrono::steady_clock::time_point lastVersionCheck{};
    bool versionChecked = false;
};

SqliteStore::SqliteStore(const std::filesystem::path& file) : impl_(std::make_unique<Impl>(file)) {}
SqliteStore::~SqliteStore() = default;

// Runs `body` in one write transaction and passes on whatever it throws after rolling back. Calls
// do not nest: an inner BEGIN is refused by SQLite, and that exception rolls back the outer
// transaction too.
void SqliteStore::Atomically(const std::function<void()>& body) {
    impl_->Exec("BEGIN IMMEDIATE");
    try {
        body();
    } catch (...) {
        sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    impl_->Exec("COMMIT");
    // Writes inside the body have already raised the counters, but before the commit, when another
    // connection could still read and cache the old rows. Raising them again now makes such a
    // reader load once more. After a rollback the early increments remain and cost only a needless
    // reload.
    impl_->Changed();
}

uint64_t SqliteStore::ChangeCounter() {
    // Writers through SqliteStore (this process or another) bump the shared generation at once.
    // Writers that bypass it (the sqlite3 shell) are noticed through PRAGMA data_version, asked at
    // most once a second when the shared generation works, on every call when it does not.
    const auto now = std::chrono::steady_clock::now();
    if (!impl_->generation.Available() || !impl_->versionChecked ||
        now - impl_->lastVersionCheck >= std::chrono::seconds(1)) {
        Statement& s = impl_->S("PRAGMA data_version");
        ResetOnExit reset{s};
        impl_->dataVersion = s.Step() ? static_cast<uint64_t>(s.Int(0)) : 0;
        impl_->lastVersionCheck = now;
        impl_->versionChecked = true;
    }
    // Every part only grows, so the sum changes whenever one of them does.
    return impl_->generation.Load() + (impl_->dataVersion << 32) + impl_->localWrites;
}

std::optional<Project> SqliteStore::FindProject(int32_t id) {
    Statement& s = impl_->S(
        "SELECT id, name, brand, category, signature_hash, sdk_signature_hash FROM projects WHERE id = ?1");
    ResetOnExit reset{s};
    s.Bind(1, id);
    if (!s.Step()) {
        return std::nullopt;
    }
    Project p;
    p.id = static_cast<int32_t>(s.Int(0));
    p.name = s.Text(1);
    p.brand = s.Text(2);
    p.category = s.Text(3);
    p.signatureHash = s.Hash(4).value_or(CredentialHash{});
    p.sdkSignatureHash = s.Hash(5);
    return p;
}

// Signatures are not unique in the schema, so the query stops at the first match; the index on
// signature_hash spares a table scan.
bool SqliteStore::AnyProjectWithSignature(const CredentialHash& hash) {
    Statement& s = impl_->S("SELECT 1 FROM projects WHERE signature_hash = ?1 LIMIT 1");
    ResetOnExit reset{s};
    s.Bind(1, hash);
    return s.Step();
}

// A version record replaces the platform record as a whole; fields of the two are never merged. If
// a project has a "Google" record and another for version "1.2", a request for "1.2" gets the
// second and "1.3" gets the first. With neither, the result is nullopt.
std::optional<ProjectRecord> SqliteStore::FindRecord(int32_t project, std::string_view platform,
                                                     std::string_view version) {
    {
        Statement& s = impl_->S("SELECT " LUMO_RECORD_COLUMNS " FROM version_records "
                                "WHERE project_id = ?1 AND platform = ?2 AND version = ?3");
        ResetOnExit reset{s};
        s.Bind(1, project).Bind(2, platform).Bind(3, version);
        if (s.Step()) {
            return ReadRecord(s, 0);
        }
    }
    Statement& s = impl_->S("SELECT " LUMO_RECORD_COLUMNS
                            " FROM project_records WHERE project_id = ?1 AND platform = ?2");
    ResetOnExit reset{s};
    s.Bind(1, project).Bind(2, platform);
    if (s.Step()) {
        return ReadRecord(s, 0);
    }
    return std::nullopt;
}

std::vector<Placement> SqliteStore::Placements(int32_t project, std::string_view platform) {
    Statement& s = impl_->S("SELECT placement, placement_type, use FROM placements "
                            "WHERE project_id = ?1 AND platform = ?2 ORDER BY position");
    ResetOnExit reset{s};
    s.Bind(1, project).Bind(2, platform);
    std::vector<Placement> out;
    while (s.Step()) {
        out.push_back({s.Text(0), s.Text(1), static_cast<int32_t>(s.Int(2))});
    }
    return out;
}

MediationData SqliteStore::Mediation(int32_t project) {
    MediationData data;
    {
        // The CASE fixes the platform order as Google, Apple, Amazon, then others, instead of the
        // alphabetical order of the primary key. A project without rows gives empty lists, not an
        // error.
        Statement& s = impl_->S("SELECT platform, banner_size, banner_position, ad_timer FROM banners "
                                "WHERE project_id = ?1 ORDER BY CASE platform WHEN 'Google' THEN 0 "
                                "WHEN 'Apple' THEN 1 WHEN 'Amazon' THEN 2 ELSE 3 END");
        ResetOnExit reset{s};
        s.Bind(1, project);
        while (s.Step()) {
            data.banners.push_back(
                {s.Text(0), static_cast<int32_t>(s.Int(1)), static_cast<int32_t>(s.Int(2)), s.Double(3)});
        }
    }
    Statement& s =
        impl_->S("SELECT platform, network, ad_key FROM ad_keys WHERE project_id = ?1 ORDER BY position");
    ResetOnExit reset{s};
    s.Bind(1, project);
    while (s.Step()) {
        data.keys.push_back({s.Text(0), s.Text(1), s.Text(2)});
    }
    return data;
}

// The rows of the campaign queries, which all select the same columns in the same order.
static std::vector<Campaign> ReadCampaigns(Statement& s) {
    // Expects a statement already bound by the caller, who also resets it. Columns 0 to 5 come
    // from the campaign and 6 to 8 from the joined project, so this order must match
    // LUMO_CAMPAIGNS_WITH_PROJECTS.
    std::vector<Campaign> out;
    while (s.Step()) {
        Campaign c;
        c.project = static_cast<int32_t>(s.Int(0));
        c.platform = s.Text(1);
        c.scope = static_cast<int32_t>(s.Int(2));
        c.downloadLink = s.Text(3);
        c.position = static_cast<int32_t>(s.Int(4));
        c.active = s.Int(5) != 0;
        c.name = s.Text(6);
        c.brand = s.Text(7);
        c.category = s.Text(8);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<Campaign> SqliteStore::ActiveCampaigns(std::string_view platform) {
    Statement& s = impl_->S(LUMO_CAMPAIGNS_WITH_PROJECTS
                            "WHERE c.platform = ?1 AND c.active = 1 ORDER BY c.position, c.project_id");
    ResetOnExit reset{s};
    s.Bind(1, platform);
    return ReadCampaigns(s);
}

std::vector<PromoMessage> SqliteStore::PromoTexts(const std::vector<int32_t>& projects) {
    Statement& s =
        impl_->S("SELECT id, project_id, message FROM promo_texts WHERE project_id = ?1 ORDER BY id");
    std::vector<PromoMessage> out;
    // Results follow the order of `projects`, and within a project the order of insertion; an id
    // listed twice has its messages returned twice. The reset sits inside the loop because the
    // same statement is bound anew for each project.
    for (const int32_t project : projects) {
        ResetOnExit reset{s};
        s.Bind(1, project);
        while (s.Step()) {
            out.push_back({s.Int(0), static_cast<int32_t>(s.Int(1)), s.Text(2)});
        }
    }
    return out;
}

std::vector<AdFileEntry> SqliteStore::AdFiles(const std::vector<int32_t>& projects,
                                              std::string_view platform) {
    // The inner join on campaigns acts as a filter: a project without an active campaign on this
    // platform contributes no files, even if it has some. Files sharing a position are ordered by
    // id.
    Statement& s =
        impl_->S("SELECT p.name, f.project_id, f.ad_type, f.file_link, c.download_link "
                 "FROM ad_files f JOIN projects p ON p.id = f.project_id "
                 "JOIN campaigns c ON c.project_id = f.project_id AND c.platform = ?2 AND c.active = 1 "
                 "WHERE f.project_id = ?1 ORDER BY f.position, f.id");
    std::vector<AdFileEntry> out;
    for (const int32_t project : projects) {
        ResetOnExit reset{s};
        s.Bind(1, project).Bind(2, platform);
        while (s.Step()) {
            out.push_back({s.Text(0), static_cast<int32_t>(s.Int(1)), static_cast<int32_t>(s.Int(2)),
                           s.Text(3), s.Text(4)});
        }
    }
    return out;
}

std::vector<Project> SqliteStore::Projects() {
    Statement& s = impl_->S(
        "SELECT id, name, brand, category, signature_hash, sdk_signature_hash FROM projects ORDER BY id");
    ResetOnExit reset{s};
    std::vector<Project> out;
    while (s.Step()) {
        Project p;
        p.id = static_cast<int32_t>(s.Int(0));
        p.name = s.Text(1);
        p.brand = s.Text(2);
        p.category = s.Text(3);
        p.signatureHash = s.Hash(4).value_or(CredentialHash{});
        p.sdkSignatureHash = s.Hash(5);
        out.push_back(std::move(p));
    }
    return out;
}

// An upsert rather than INSERT OR REPLACE: REPLACE would delete the old row first, and the
// cascades would take the project's records, placements, keys and campaigns with it.
void SqliteStore::PutProject(const Project& project) {
    Statement& s = impl_->S(
        "INSERT INTO projects(id, name, brand, category, signature_hash, sdk_signature_hash) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
        "brand = excluded.brand, category = excluded.category, "
        "signature_hash = excluded.signature_hash, sdk_signature_hash = excluded.sdk_signature_hash");
    s.Bind(1, project.id).Bind(2, project.name).Bind(3, project.brand).Bind(4, project.category);
    s.Bind(5, project.signatureHash);
    // The update copies this column too, so storing a project without an SDK hash erases the one
    // saved earlier.
    if (project.sdkSignatureHash) {
        s.Bind(6, *project.sdkSignatureHash);
    } else {
        s.BindNull(6);
    }
    s.Run();
    impl_->Changed();
}

// The cascades also remove the project's rows in the other tables, but the result tells only
// whether the project itself existed. The counters go up even when nothing matched, as in the
// other Remove methods; that costs readers one extra reload.
bool SqliteStore::RemoveProject(int32_t id) {
    const bool removed = impl_->S("DELETE FROM projects WHERE id = ?1").Bind(1, id).Run() > 0;
    impl_->Changed();
    return removed;
}

// REPLACE is suitable here because no table refers to this one and all columns are supplied. An
// unknown project violates the foreign key and throws.
void SqliteStore::PutRecord(int32_t project, std::string_view platform, const ProjectRecord& r) {
    Statement& s =
        impl_->S("INSERT OR REPLACE INTO project_records(project_id, platform, test_ads, show_ads, "
                 "show_cross_promo, enable_log, campaign_type, campaign_override) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    s.Bind(1, project).Bind(2, platform).Bind(3, r.testAds).Bind(4, r.showAds).Bind(5, r.showCrossPromo);
    s.Bind(6, r.enableLog).Bind(7, r.campaignType).Bind(8, r.campaignOverride).Run();
    impl_->Changed();
}

void SqliteStore::PutVersionRecord(int32_t project, std::string_view platform, std::string_view version,
                                   const ProjectRecord& r) {
    Statement& s = impl_->S("INSERT OR REPLACE INTO version_records(project_id, platform, version, test_ads, "
                            "show_ads, show_cross_promo, enable_log, campaign_type, campaign_override) "
                            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.Bind(1, project).Bind(2, platform).Bind(3, version).Bind(4, r.testAds).Bind(5, r.showAds);
    s.Bind(6, r.showCrossPromo)
        .Bind(7, r.enableLog)
        .Bind(8, r.campaignType)
        .Bind(9, r.campaignOverride)
        .Run();
    impl_->Changed();
}

// Version records of the same platform stay, so FindRecord still answers for those versions.
bool SqliteStore::RemoveRecord(int32_t project, std::string_view platform) {
    const bool removed = impl_->S("DELETE FROM project_records WHERE project_id = ?1 AND platform = ?2")
                             .Bind(1, project)
                             .Bind(2, platform)
                             .Run() > 0;
    impl_->Changed();
    return removed;
}

// Afterwards FindRecord falls back to the platform record for this version, if there is one.
bool SqliteStore::RemoveVersionRecord(int32_t project, std::string_view platform, std::string_view version) {
    const bool removed =
        impl_->S("DELETE FROM version_records WHERE project_id = ?1 AND platform = ?2 AND version = ?3")
            .Bind(1, project)
            .Bind(2, platform)
            .Bind(3, version)
            .Run() > 0;
    impl_->Changed();
    return removed;
}

// Lists platform records only; a platform that has nothing but version records appears in
// VersionRecords instead.
std::vector<std::string> SqliteStore::RecordPlatforms(int32_t project) {
    Statement& s = impl_->S("SELECT platform FROM project_records WHERE project_id = ?1 ORDER BY platform");
    ResetOnExit reset{s};
    s.Bind(1, project);
    std::vector<std::string> out;
    while (s.Step()) {
        out.push_back(s.Text(0));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> SqliteStore::VersionRecords(int32_t project) {
    Statement& s = impl_->S(
        "SELECT platform, version FROM version_records WHERE project_id = ?1 ORDER BY platform, version");
    ResetOnExit reset{s};
    s.Bind(1, project);
    std::vector<std::pair<std::string, std::string>> out;
    while (s.Step()) {
        out.emplace_back(s.Text(0), s.Text(1));
    }
    return out;
}

// A new placement goes to the end, while an existing one keeps its place because the update leaves
// position alone. With A, B and C at 1, 2 and 3, storing B again computes 4 but leaves B at 2;
// storing D puts it at 4.
void SqliteStore::PutPlacement(int32_t project, std::string_view platform, const Placement& p) {
    const int64_t next = impl_->NextPosition(
        "SELECT COALESCE(MAX(position), 0) + 1 FROM placements WHERE project_id = ?1 AND platform = ?2",
        project, platform);
    Statement& s =
        impl_->S("INSERT INTO placements(project_id, platform, placement, placement_type, use, position) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(project_id, platform, placement) DO UPDATE "
                 "SET placement_type = excluded.placement_type, use = excluded.use");
    s.Bind(1, project).Bind(2, platform).Bind(3, p.placement).Bind(4, p.placementType).Bind(5, p.use);
    s.Bind(6, next).Run();
    impl_->Changed();
}

bool SqliteStore::RemovePlacement(int32_t project, std::string_view platform, std::string_view placement) {
    const bool removed =
        impl_->S("DELETE FROM placements WHERE project_id = ?1 AND platform = ?2 AND placement = ?3")
            .Bind(1, project)
            .Bind(2, platform)
            .Bind(3, placement)
            .Run() > 0;
    impl_->Changed();
    return removed;
}

void SqliteStore::PutBanner(int32_t project, const BannerRecord& b) {
    Statement& s =
        impl_->S("INSERT OR REPLACE INTO banners(project_id, platform, banner_size, banner_position, "
                 "ad_timer) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.Bind(1, project)
        .Bind(2, b.platform)
        .Bind(3, b.bannerSize)
        .Bind(4, b.bannerPosition)
        .Bind(5, b.adTimer)
        .Run();
    impl_->Changed();
}

bool SqliteStore::RemoveBanner(int32_t project, std::string_view platform) {
    const bool removed = impl_->S("DELETE FROM banners WHERE project_id = ?1 AND platform = ?2")
                             .Bind(1, project)
                             .Bind(2, platform)
                             .Run() > 0;
    impl_->Changed();
    return removed;
}

// Positions are numbered across all platforms of the project, matching Mediation, which sorts keys
// by position alone. After a Google key at 1 and an Apple key at 2, a new Amazon key gets 3;
// replacing the Google key keeps 1.
void SqliteStore::PutKey(int32_t project, const KeyRecord& k) {
    const int64_t next = impl_->NextPosition(
        "SELECT COALESCE(MAX(position), 0) + 1 FROM ad_keys WHERE project_id = ?1", project);
    Statement& s = impl_->S("INSERT INTO ad_keys(project_id, platform, network, ad_key, position) "
                            "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(project_id, platform, network) DO UPDATE "
                            "SET ad_key = excluded.ad_key");
    s.Bind(1, project).Bind(2, k.platform).Bind(3, k.network).Bind(4, k.adKey).Bind(5, next).Run();
    impl_->Changed();
}

bool SqliteStore::RemoveKey(int32_t project, std::string_view platform, std::string_view network) {
    const bool removed =
        impl_->S("DELETE FROM ad_keys WHERE project_id = ?1 AND platform = ?2 AND network = ?3")
            .Bind(1, project)
            .Bind(2, platform)
            .Bind(3, network)
            .Run() > 0;
    impl_->Changed();
    return removed;
}

// A project has at most one campaign per platform, and storing another overwrites all of it,
// position and active flag included. The name, brand and category in `c` are not saved here; reads
// take them from the projects table.
void SqliteStore::PutCampaign(const Campaign& c) {
    Statement& s =
        impl_->S("INSERT OR REPLACE INTO campaigns(project_id, platform, scope, download_link, position, "
                 "active) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    s.Bind(1, c.project).Bind(2, c.platform).Bind(3, c.scope).Bind(4, c.downloadLink).Bind(5, c.position);
    s.Bind(6, c.active).Run();
    impl_->Changed();
}

bool SqliteStore::RemoveCampaign(int32_t project, std::string_view platform) {
    const bool removed = impl_->S("DELETE FROM campaigns WHERE project_id = ?1 AND platform = ?2")
                             .Bind(1, project)
                             .Bind(2, platform)
                             .Run() > 0;
    impl_->Changed();
    return removed;
}

// Unlike ActiveCampaigns, this includes inactive campaigns.
std::vector<Campaign> SqliteStore::Campaigns(int32_t project) {
    Statement& s = impl_->S(LUMO_CAMPAIGNS_WITH_PROJECTS "WHERE c.project_id = ?1 ORDER BY c.platform");
    ResetOnExit reset{s};
    s.Bind(1, project);
    return ReadCampaigns(s);
}

int64_t SqliteStore::AddPromoText(int32_t project, std::string_view message) {
    impl_->S("INSERT INTO promo_texts(project_id, message) VALUES(?1, ?2)")
        .Bind(1, project)
        .Bind(2, message)
        .Run();
    impl_->Changed();
    // The row id is tracked per connection, so inserts by other connections cannot alter it, and
    // Changed() inserts nothing in between.
    return sqlite3_last_insert_rowid(impl_->db);
}

bool SqliteStore::RemovePromoText(int64_t id) {
    const bool removed = impl_->S("DELETE FROM promo_texts WHERE id = ?1").Bind(1, id).Run() > 0;
    impl_->Changed();
    return removed;
}

int SqliteStore::ClearPromoTexts(int32_t project) {
    const int removed = impl_->S("DELETE FROM promo_texts WHERE project_id = ?1").Bind(1, project).Run();
    impl_->Changed();
    return removed;
}

int64_t SqliteStore::AddAdFile(const AdFile& f) {
    int64_t position = f.position;
    // Zero or a negative position asks for the end of the project's list; a positive one is stored
    // as given and may equal another file's.
    if (position <= 0) {
        position = impl_->NextPosition(
            "SELECT COALESCE(MAX(position), 0) + 1 FROM ad_files WHERE project_id = ?1", f.project);
    }
    // A link the project already has only gets a new ad type. If it sits at position 2 and is
    // added again with position 9, it stays at 2.
    Statement& s =
        impl_->S("INSERT INTO ad_files(project_id, ad_type, file_link, position) VALUES(?1, ?2, ?3, ?4) "
                 "ON CONFLICT(project_id, file_link) DO UPDATE SET ad_type = excluded.ad_type");
    s.Bind(1, f.project).Bind(2, f.adType).Bind(3, f.fileLink).Bind(4, position).Run();
    impl_->Changed();
    // The id is looked up because sqlite3_last_insert_rowid does not change when the conflict
    // branch updates an existing row, and would then return the id of an earlier insert.
    Statement& q = impl_->S("SELECT id FROM ad_files WHERE project_id = ?1 AND file_link = ?2");
    ResetOnExit reset{q};
    q.Bind(1, f.project).Bind(2, f.fileLink);
    return q.Step() ? q.Int(0) : 0;
}

bool SqliteStore::RemoveAdFile(int32_t project, std::string_view fileLink) {
    const bool removed = impl_->S("DELETE FROM ad_files WHERE project_id = ?1 AND file_link = ?2")
                             .Bind(1, project)
                             .Bind(2, fileLink)
                             .Run() > 0;
    impl_->Changed();
    return removed;
}

// Returns the project's files whether or not it has an active campaign, unlike AdFiles.
std::vector<AdFile> SqliteStore::AdFilesOf(int32_t project) {
    Statement& s = impl_->S("SELECT id, project_id, ad_type, file_link, position FROM ad_files WHERE "
                            "project_id = ?1 ORDER BY position, id");
    ResetOnExit reset{s};
    s.Bind(1, project);
    std::vector<AdFile> out;
    while (s.Step()) {
        out.push_back({s.Int(0), static_cast<int32_t>(s.Int(1)), static_cast<int32_t>(s.Int(2)), s.Text(3),
                       static_cast<int32_t>(s.Int(4))});
    }
    return out;
}

} // namespace backend
