/*
 * Gives the back-end tests their stores, servers and clients. FreshStore picks an SQLite path or
 * creates a database on a PostgreSQL server that the program finds or starts at first use;
 * SharedDemo and StartOwnServer prepare such a store and run an in-process server on it. Tests
 * reach a server through Http, which keeps one libcurl handle, or through RawConversation, which
 * writes exact bytes to a socket. The order of teardown matters: the shared demo goes after the
 * last test, the created databases at program exit, and then the PostgreSQL server if this program
 * started it.
 */
#include "tests/backend/BackendTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/Credentials.h"
#include "backend/OpenStore.h"

namespace backend::test {

namespace fs = std::filesystem;

fs::path SourceDir() {
    return fs::path(LUMO_SOURCE_DIR);
}

SeedOptions DemoSeedOptions(const fs::path& files) {
    SeedOptions seed;
    seed.files = files;
    seed.lumoSettings = SourceDir() / "content/Resources/Quorvane/Lumoworks/LumoSettings.asset.json";
    seed.quSettings = SourceDir() / "content/Resources/Quorvane/Quenta/QuSettings.asset.json";
    return seed;
}

DemoSettings RepositoryDemoSettings() {
    // The files folder stays empty because only the two settings paths are used here.
    const SeedOptions seed = DemoSeedOptions({});
    return ReadDemoSettings(seed.lumoSettings, seed.quSettings);
}

TempDir::TempDir() {
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    // Each try draws a new name from two random numbers. create_directory returns false when the
    // folder already exists, so a name held by another program is passed over rather than shared;
    // other errors throw at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            base / ("lumo-backend-test-" + std::to_string(rd()) + std::to_string(rd()));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // The error_code overload reports errors without throwing, which a destructor must not do; a
    // folder that cannot be removed is left behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {

// The tests' PostgreSQL server: the run's shared one (LUMO_TEST_POSTGRES_STATE, written by
// tests/backend/postgres-fixture.sh: "uri URI", "unavailable REASON" or "failed REASON" lines), or one
// of this program's own, started at first use and stopped when the program ends.
class PostgresServer {
public:
    static PostgresServer& Get() {
        static PostgresServer server;
        return server;
    }
    // ownDir_ is empty when the server came from the state file, so a shared server is left
    // running for the other programs. An own server is stopped before its data folder is removed.
    ~PostgresServer() {
        if (!ownDir_.empty()) {
            const std::string stop = "'" + (SourceDir() / "scripts/throwaway-postgres.sh").string() +
                                     "' stop '" + ownDir_ + "' >/dev/null 2>&1";
            [[maybe_unused]] const int ignored = std::system(stop.c_str());
            std::error_code ec;
            fs::remove_all(ownDir_, ec);
        }
    }
    const std::string& Uri() const { return uri_; }
    // The server's folder (its data, port and log), for tests that start a replica of it.
    const std::string& Dir() const { return ownDir_.empty() ? sharedDir_ : ownDir_; }
    const std::optional<std::string>& Unavailable() const { return unavailable_; }
    const std::string& Failure() const { return failure_; }

private:
    // Does not throw when there is no server: the outcome is left in uri_, unavailable_ or
    // failure_ for the callers to check.
    PostgresServer() {
        const char* state = std::getenv("LUMO_TEST_POSTGRES_STATE");
        if (state != nullptr && *state != '\0') {
            Read(state);
            return;
        }
        // mkdtemp replaces the X characters in place, so this must be a writable array, and it
        // holds the real path afterwards.
        char pattern[] = "/tmp/lumo-pg-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            failure_ = "cannot make a folder for the PostgreSQL server";
            return;
        }
        // Recorded before the script runs, so that the destructor cleans up even when the start
        // fails.
        ownDir_ = pattern;
        ::chmod(pattern, 0755);
        const std::string out = ownDir_ + "/uri.txt";
        const std::string command = "'" + (SourceDir() / "scripts/throwaway-postgres.sh").string() +
                                    "' start '" + ownDir_ + "' >'" + out + "' 2>'" + ownDir_ + "/start.err'";
        const int status = std::system(command.c_str());
        // A shell ended by a signal gives -1, which counts as a failure below.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(out);
        std::getline(in, uri_);
        // Exit code 3 means that PostgreSQL cannot be used here, with the reason on the first line
        // of the error output. Another non-zero code, or success without a URI, is a failure.
        if (code == 3) {
            std::ifstream err(ownDir_ + "/start.err");
            std::string reason;
            std::getline(err, reason);
            unavailable_ = reason;
        } else if (code != 0 || uri_.empty()) {
            failure_ = "the PostgreSQL server of the tests did not start (see " + ownDir_ + "/server.log)";
        }
    }
    // Splits each line into its first word and the rest. For "uri U" the rest is read as " U", so
    // one leading space is removed. Unknown words are ignored, and a later line replaces an
    // earlier one with the same word.
    void Read(const std::string& file) {
        std::ifstream in(file);
        std::string word, rest;
        while (in >> word && std::getline(in, rest)) {
            if (!rest.empty() && rest.front() == ' ') {
                rest.erase(rest.begin());
            }
            if (word == "uri") {
                uri_ = rest;
            } else if (word == "dir") {
                sharedDir_ = rest;
            } else if (word == "unavailable") {
                unavailable_ = rest;
            } else if (word == "failed") {
                failure_ = rest;
            }
        }
        // The loop does not run for a file that is missing or empty, so this check turns that case
        // into a failure with a message.
        if (uri_.empty() && !unavailable_ && failure_.empty()) {
            failure_ = "no PostgreSQL server for the tests: " + file + " names none";
        }
    }

    std::string uri_;
    // Kept apart from failure_ because it makes the tests skip, while a failure makes
    // FreshPostgresDatabase throw.
    std::optional<std::string> unavailable_;
    std::string failure_;
    std::string ownDir_;
    std::string sharedDir_;
};

// Returns the pointer itself by reference, so that SharedDemo can fill it and TearDown can clear
// it. A plain pointer has no destructor at exit, which leaves the moment of deletion to TearDown.
Demo*& SharedDemoSlot() {
    static Demo* demo = nullptr;
    return demo;
}

// Skips every test of the program when the PostgreSQL pass cannot have a server, and takes the
// shared demo down (its server, its folder) after the last test.
class BackendEnvironment : public ::testing::Environment {
public:
    // Runs before static objects are destroyed, so the demo's server is gone before its database
    // is dropped. When no test used the demo, the pointer is null and delete does nothing.
    void TearDown() override {
        delete SharedDemoSlot();
        SharedDemoSlot() = nullptr;
    }
    void SetUp() override {
        if (!OnPostgres()) {
            return;
        }
        // This call finds or starts the server. Only an unavailable server skips here; a failed
        // start surfaces later as an exception from FreshPostgresDatabase.
        if (const auto why = PostgresUnavailable()) {
            GTEST_SKIP() << "PostgreSQL tests skipped: " << *why;
        }
    }
};
// Registered during static initialization, before RUN_ALL_TESTS, so a test program needs no code
// of its own for it. GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const backendEnvironment =
    ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

// Uses a new connection for this one command and closes it on success and on failure alike, so no
// session is left to block a later DROP DATABASE.
void RunSql(const std::string& uri, const std::string& sql) {
    PGconn* c = PQconnectdb(uri.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. A
        // failed connection still needs PQfinish.
        const std::string message = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot connect to the tests' PostgreSQL server: " + message);
    }
    // Without this, libpq prints notices to stderr, for example when DROP DATABASE IF EXISTS finds
    // nothing to drop.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    // Commands that return no rows and queries that return rows report success with different
    // codes.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string message = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) {
        throw std::runtime_error("SQL of the tests failed: " + message);
    }
}

// The databases this program made, dropped when it ends.
struct MadeDatabases {
    std::mutex mutex;
    std::vector<std::string> names;
    ~MadeDatabases() {
        const std::string& uri = PostgresServer::Get().Uri();
        for (const std::string& name : names) {
            // An exception leaving a destructor would end the program, so a failed drop is ignored
            // and the remaining names are still tried.
            try {
                // FORCE ends sessions that are still connected; otherwise one open connection
                // would make the drop fail.
                RunSql(uri, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            } catch (const std::exception&) {
            }
        }
    }
};
MadeDatabases& Made() {
    static MadeDatabases made;
    return made;
}

} // namespace

// A non-empty state variable selects PostgreSQL whatever LUMO_TEST_STORE says; an empty one counts
// as unset.
bool OnPostgres() {
    const char* kind = std::getenv("LUMO_TEST_STORE");
    const char* state = std::getenv("LUMO_TEST_POSTGRES_STATE");
    return (kind != nullptr && std::string_view(kind) == "postgres") || (state != nullptr && *state != '\0');
}

std::optional<std::string> PostgresUnavailable() {
    return PostgresServer::Get().Unavailable();
}

std::string FreshPostgresDatabase() {
    PostgresServer& server = PostgresServer::Get();
    (void)Made(); // made after the server object, so it drops its databases while the server is known
    if (server.Unavailable()) {
        throw std::runtime_error("no PostgreSQL server: " + *server.Unavailable());
    }
    if (!server.Failure().empty()) {
        throw std::runtime_error(server.Failure());
    }
    static std::atomic<int> counter{0};
    // The process id keeps programs on a shared server apart, and the counter keeps the calls of
    // one program apart: process 4711 gets t4711_0, then t4711_1. Such names need no quoting in
    // SQL.
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    RunSql(server.Uri(), "CREATE DATABASE " + name);
    {
        // Only a database that was really created is recorded for dropping. The lock allows calls
        // from several threads.
        std::lock_guard lock(Made().mutex);
        Made().names.push_back(name);
    }
    const std::string& uri = server.Uri();
    // Replaces what follows the last slash: a URI ending in "/postgres" becomes one ending in
    // "/t4711_0". This needs a server URI that ends in its database name.
    return uri.substr(0, uri.rfind('/') + 1) + name;
}

std::string StartPostgresReplica(const fs::path& dir) {
    const PostgresServer& server = PostgresServer::Get();
    // The folder is unknown when a state file has no "dir" line, even if its URI works.
    if (server.Dir().empty()) {
        throw std::runtime_error("no PostgreSQL server folder to make a replica of");
    }
    ::chmod(dir.c_str(), 0755);
    const fs::path out = dir / "uri.txt";
    const std::string command = "'" + (SourceDir() / "scripts/throwaway-postgres.sh").string() +
                                "' replica '" + (dir / "replica").string() + "' '" + server.Dir() + "' >'" +
                                out.string() + "' 2>'" + (dir / "replica.err").string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::stringstream err;
        err << std::ifstream(dir / "replica.err").rdbuf();
        throw std::runtime_error("the replica did not start: " + err.str());
    }
    std::string uri;
    std::getline(std::ifstream(out), uri);
    // Keeps the last slash, so the caller can append a database name directly.
    return uri.substr(0, uri.rfind('/') + 1);
}

void StopPostgresReplica(const fs::path& dir) {
    const std::string command = "'" + (SourceDir() / "scripts/throwaway-postgres.sh").string() + "' stop '" +
                                (dir / "replica").string() + "' >/dev/null 2>&1";
    // The result is ignored, so a failed stop does not throw.
    [[maybe_unused]] const int ignored = std::system(command.c_str());
}

std::string FreshStore(const fs::path& dir, const std::string& file) {
    return OnPostgres() ? FreshPostgresDatabase() : (dir / file).string();
}

std::string StoreArgument(const std::string& location) {
    // The quotes keep the shell from acting on characters such as & in a URI. The location itself
    // must contain no single quote.
    return (IsPostgresLocation(location) ? "--store '" : "--db '") + location + "'";
}

// Keeps the order of the fields and any repeated names. The field "a b" with the value "1&2"
// becomes a+b=1%262.
std::string FormEncode(const Fields& fields) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto escape = [](std::string& out, const std::string& text) {
        for (const char ch : text) {
            // char may be signed, and a negative value would index outside hex. As unsigned, the
            // byte 0xE9 splits into 14 and 9 and gives %E9.
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~') {
                out.push_back(static_cast<char>(c));
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0x0F]);
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out.push_back('&');
        }
        escape(out, name);
        out.push_back('=');
        escape(out, value);
    }
    return out;
}

namespace {

std::once_flag curlInit;

// libcurl may deliver a body in several pieces, so each is appended. Returning a count other than
// the one received would abort the transfer.
std::size_t WriteBody(char* data, std::size_t size, std::size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// Receives one header line per call. "Content-Type: text/html\r\n" is stored as content-type with
// the value text/html. Lines without a colon, such as a plain status line or the closing blank
// line, are passed over, and a repeated name keeps its last value.
std::size_t WriteHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* headers = static_cast<std::map<std::string, std::string>*>(user);
    std::string line(data, size * n);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) {
            value.erase(value.begin());
        }
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
            value.pop_back();
        }
        (*headers)[name] = value;
    }
    return size * n;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

Http::Http(std::string baseUrl) : base_(std::move(baseUrl)) {
    // The global set-up must come before the first handle and run once, however many clients are
    // made.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
}

Http::~Http() {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// Get and PostBody set the method on the handle first and leave the common options to this method.
// A transport error is returned in the response rather than thrown, and status is 0 when no
// response code was received.
Response Http::Perform(const std::string& url, const std::vector<std::string>& headers) {
    CURL* c = static_cast<CURL*>(curl_);
    Response r;
    curl_slist* list = nullptr;
    for (const std::string& h : headers) {
        list = curl_slist_append(list, h.c_str());
    }
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    // The handle keeps these addresses between requests while r belongs to this call only, so they
    // must be set anew each time.
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Both options are needed: the first keeps this request off an existing connection, the second
    // closes its connection afterwards so that no later request takes it.
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, fresh_ ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, fresh_ ? 1L : 0L);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        r.error = curl_easy_strerror(rc);
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    // libcurl does not copy the list, so the handle must let go of it before it is freed.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    return r;
}

Response Http::Post(const std::string& path, const Fields& fields) {
    return PostBody(path, FormEncode(fields), {"Content-Type: application/x-www-form-urlencoded"});
}

Response Http::PostBody(const std::string& path, const std::string& body,
                        const std::vector<std::string>& headers) {
    CURL* c = static_cast<CURL*>(curl_);
    // Options stay on the handle, so what an earlier Get set is undone here. NOBODY is cleared
    // before POST is chosen, because clearing it after a HEAD request can switch the method to
    // GET.
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 0L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so body must live until Perform returns; the pointer is
    // dropped after that. The explicit size lets a body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    Response r = Perform(base_ + path, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    return r;
}

Response Http::Get(const std::string& path, const std::vector<std::string>& headers, bool pathAsIs,
                   bool head) {
    CURL* c = static_cast<CURL*>(curl_);
    // Switches the handle back from an earlier POST. It also clears NOBODY, so the choice of HEAD
    // has to come after it.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_NOBODY, head ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, pathAsIs ? 1L : 0L);
    return Perform(base_ + path, headers);
}

std::vector<std::string> RawConversation(uint16_t port, const std::vector<std::string>& steps,
                                         int timeoutMs) {
    // There is one entry per step from the start, so a failed connection or an early end leaves
    // empty strings instead of a shorter result.
    std::vector<std::string> heard(steps.size());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return heard;
    }
    // One deadline covers the whole conversation; a slow step leaves less time for the later ones.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[16384];
    for (std::size_t step = 0; step < steps.size(); ++step) {
        const std::string& bytes = steps[step];
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
            // connection an error here instead of a signal that would end the test program.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            // Ends only the sending: the reading below still runs and can collect an answer the
            // server gave before closing.
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        // Before a further step: until one whole answer head has come; after the last: until the close.
        const bool last = step + 1 == steps.size();
        // Only the end of the head is awaited between steps, so body bytes that arrive later are
        // added to the next step's text.
        std::string& out = heard[step];
        while (std::chrono::steady_clock::now() < end &&
               (last || out.find("\r\n\r\n") == std::string::npos)) {
            pollfd p{fd, POLLIN, 0};
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count());
            // The deadline may pass after the loop condition was checked. A negative time would
            // make poll wait without limit, so at least 1 ms is used.
            if (::poll(&p, 1, std::max(left, 1)) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            // Zero means that the server closed its side, the normal end of the last step.
            if (n <= 0) {
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return heard;
}

std::string RawExchange(uint16_t port, const std::string& bytes, int timeoutMs) {
    return RawConversation(port, {bytes}, timeoutMs).front();
}

// Case does not matter. "Login FAILED" is an error unless ignoreFailed is set; the words in the
// list below count either way.
bool HasErrorLumo(const std::string& body, bool ignoreFailed) {
    const std::string lower = Lower(body);
    if (!ignoreFailed && lower.find("failed") != std::string::npos) {
        return true;
    }
    for (const char* word : {"sorry", "invalid", "mismatch"}) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool HasErrorQu(const std::string& body) {
    return HasErrorLumo(body, false);
}

bool IsSdkKeyRefusal(const std::string& body) {
    return body.find("Failed") != std::string::npos || body.find("Invalid") != std::string::npos ||
           body.find("No Data") != std::string::npos;
}

// Text after a second line break is dropped: "ab\ncd\nef" has breaks at 2 and 5, so the second
// part has 5 - 2 - 1 = 2 characters, "cd". Without a break the second part is empty.
std::pair<std::string, std::string> TwoLines(const std::string& body) {
    const std::size_t nl = body.find('\n');
    if (nl == std::string::npos) {
        return {body, {}};
    }
    const std::size_t nl2 = body.find('\n', nl + 1);
    return {body.substr(0, nl),
            body.substr(nl + 1, nl2 == std::string::npos ? std::string::npos : nl2 - nl - 1)};
}

// Builds the demo at the first call and returns the same one afterwards. There is no lock, so
// first calls must not come from several threads at once.
Demo& SharedDemo() {
    Demo*& demo = SharedDemoSlot();
    if (demo == nullptr) {
        auto d = std::make_unique<Demo>();
        SeedOptions seed = DemoSeedOptions(d->Files());
        d->store = FreshStore(d->dir.Path());
        if (IsPostgresLocation(d->store)) {
            seed.store = d->store;
        } else {
            seed.database = d->store;
        }
        d->report = SeedDemo(seed);
        d->settings = RepositoryDemoSettings();
        ServerOptions options;
        if (IsPostgresLocation(d->store)) {
            options.store = d->store;
        } else {
            options.database = d->store;
        }
        options.files = d->Files();
        options.threads = 4;
        options.logRequests = false;
        d->server = std::make_unique<Server>(options);
        d->server->Start();
        // The slot is filled only after everything has succeeded. If a step above throws, the
        // unique_ptr cleans up and the next call starts again.
        demo = d.release();
    }
    return *demo;
}

std::string OwnServer::Log() {
    // The log sink appends from the server's side, so the text is copied under the same lock.
    std::lock_guard lock(logMutex);
    return log;
}

std::unique_ptr<OwnServer> StartOwnServer(int threads) {
    auto s = std::make_unique<OwnServer>();
    // The block below opens the store and closes it again before the server is given the same
    // location.
    s->store = FreshStore(s->dir.Path());
    { OpenStore(s->store); }
    ServerOptions options;
    if (IsPostgresLocation(s->store)) {
        options.store = s->store;
    } else {
        options.database = s->store;
    }
    options.files = s->Files();
    options.threads = threads;
    // The object stays at this address when the unique_ptr is returned, so the sink can keep a
    // plain pointer. It must not be used after the OwnServer is gone.
    OwnServer* raw = s.get();
    options.logSink = [raw](std::string_view chunk) {
        std::lock_guard lock(raw->logMutex);
        raw->log.append(chunk);
    };
    s->server = std::make_unique<Server>(options);
    s->server->Start();
    return s;
}

// Fills the store through its own connection, which closes on return. The plain credentials exist
// only in the result; the projects receive their hashes.
SmallWorld PopulateSmallWorld(const std::string& location, const fs::path& files) {
    SmallWorld w;
    w.signature = NewCredential(40);
    w.sdkSignature = w.signature;
    w.otherSignature = NewCredential(40);
    const std::unique_ptr<Store> opened = OpenStore(location);
    Store& store = *opened;
    auto project = [&](int32_t id, const char* name, const char* brand, const char* category,
                       const std::string& signature) {
        Project p;
        p.id = id;
        p.name = name;
        p.brand = brand;
        p.category = category;
        p.signatureHash = HashCredential(signature);
        store.PutProject(p);
    };
    project(42, "Test Game", "Palisto", "Simulation", w.signature);
    project(43, "Local Friend", "Palisto", "Simulation", w.otherSignature);
    // This credential and the next are not returned, so a test cannot sign requests as project 44
    // or 45.
    project(44, "Everyone's Game", "Durnhold", "Word", NewCredential(40));
    project(45, "Other Brand", "Vornic", "Simulation", NewCredential(40));

    ProjectRecord record;
    record.testAds = true;
    record.showAds = true;
    record.showCrossPromo = true;
    record.enableLog = false;
    record.campaignType = 1;
    record.campaignOverride = 3;
    store.PutRecord(42, "Google", record);
    store.PutPlacement(42, "Google", {"MainMenu", "Network", 1});
    store.PutPlacement(42, "Google", {"LevelFailed", "CrossPromo", 2});
    store.PutPlacement(42, "Google", {"LevelComplete", "Both", 0});
    store.PutBanner(42, {"Google", 4, 2, 20.0});
    store.PutKey(42, {"Google", "ISKey", "test-is-key"});
    store.PutKey(42, {"Google", "AdmobAppId", "ca-app-pub-0000000000000000~0000000000"});

    // The third value is the scope: 0 is local, 1 is brand and 3 is universal. Project 42 also has
    // a universal campaign of its own.
    store.PutCampaign({43, "Google", 0, "https://example.test/local", 1, true, {}, {}, {}});
    store.PutCampaign({44, "Google", 3, "https://example.test/universal", 2, true, {}, {}, {}});
    store.PutCampaign({45, "Google", 1, "https://example.test/otherbrand", 3, true, {}, {}, {}});
    store.PutCampaign({42, "Google", 3, "https://example.test/self", 0, true, {}, {}, {}});
    store.AddPromoText(43, "Play Local Friend");
    store.AddPromoText(44, "Play Everyone's Game");
    store.AddPromoText(45, "Play Other Brand");
    store.AddPromoText(42, "Play Test Game");
    // Projects 42 and 45 have campaigns and texts but no files.
    for (const int32_t id : {43, 44}) {
        const fs::path dir = files / std::to_string(id);
        fs::create_directories(dir);
        // The PNG signature followed by plain text, not a decodable image. The id makes the two
        // icons differ, while both posters have the same bytes.
        const std::string png("\x89PNG\r\n\x1a\n-icon-" + std::to_string(id));
        std::ofstream(dir / "icon.png", std::ios::binary) << png;
        std::ofstream(dir / "poster.jpg", std::ios::binary) << std::string("\xFF\xD8\xFF-poster");
        // The stored path is relative to the files folder, for example "43/icon.png".
        store.AddAdFile({0, id, 1, std::to_string(id) + "/icon.png", 0});
        store.AddAdFile({0, id, 2, std::to_string(id) + "/poster.jpg", 0});
    }
    return w;
}

} // namespace backend::test
