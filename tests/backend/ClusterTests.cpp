// The back end as several servers (scripts/run-cluster.sh): PostgreSQL, two lumo-backend servers and
// HAProxy in front, all on loopback. The game's six operations through the balancer; an admin change
// reaches both servers; a server killed under load costs no request; a database restart heals by
// itself.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the cluster script with LUMO_BACKEND naming the built executable, and returns the script's
// exit code, or -1 when the shell was ended by a signal. The program and script paths are
// single-quoted here, while `args` goes in as it stands, so callers quote their own folder names
// and can append redirections.
int Script(const std::string& args) {
    const std::string command = std::string("LUMO_BACKEND='") + LUMO_BACKEND_EXE + "' bash '" +
                                (SourceDir() / "scripts/run-cluster.sh").string() + "' " + args;
    const int status = std::system(command.c_str());
    // std::system hands back a wait status, not the exit code. On Linux an exit of 3 arrives as
    // 768 (3 * 256), and WEXITSTATUS makes it 3 again, the value the test compares with to skip.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A running cluster in a folder of its own, stopped at the end.
class Cluster {
public:
    // A failed start does not throw: the exit code is kept for Status(), so that the test can tell
    // a skip from a failure. Only a failure to make the folder throws.
    Cluster() {
        // mkdtemp overwrites the X's in place with the name it made, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/lumo-cluster-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        dir_ = pattern;
        status_ = Script("start '" + dir_ + "' 2 >'" + dir_ + "/start.out' 2>'" + dir_ + "/start.err'");
        // If there is no cluster.env, the stream does not open, the loop body does not run and
        // lookups through operator[] give empty strings.
        std::ifstream in(dir_ + "/cluster.env");
        std::string line;
        while (std::getline(in, line)) {
            // Cuts at the first '=' only, so a value may contain more of them: "STORE=host=/x
            // port=1" gives the key STORE and the value "host=/x port=1". Lines without '=' are
            // skipped.
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) {
                env_[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
    }
    // Runs on a skip or a failed ASSERT too, since both return from the test body. The stop comes
    // before the removal because the script is given this folder to work from. The error_code
    // overload keeps a file that cannot be removed from throwing out of the destructor.
    ~Cluster() {
        Script("stop '" + dir_ + "' >/dev/null 2>&1");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int Status() const { return status_; }
    std::string StartErrors() const {
        std::ifstream in(dir_ + "/start.err");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Looks up with find, because the map's own operator[] would insert missing keys and cannot be
    // used on a const object.
    std::string operator[](const std::string& key) const {
        const auto it = env_.find(key);
        return it == env_.end() ? std::string() : it->second;
    }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
    int status_ = -1;
    std::map<std::string, std::string> env_;
};

struct Operation {
    bool post;
    std::string path;
    Fields fields;
};

// The order is part of the contract: the test uses entry 0 as the project record whose ShowAds it
// watches. The promoted projects are the next two ids, so project 5000 asks for the links of 5001
// and 5002 and for the icon of 5001. The SDK-key call falls back to the ordinary signature when
// the settings hold no separate one.
std::vector<Operation> SixOperations(const DemoSettings& s) {
    const std::string id = std::to_string(s.projectId);
    return {
        {true,
         "/lumo/fetchproject.php",
         {{"ProjectId", id}, {"Signature", s.signature}, {"Version", "1.0.0"}, {"Platform", s.platform}}},
        {true,
         "/lumo/fetchadplacements.php",
         {{"ProjectId", id}, {"Signature", s.signature}, {"Platform", s.platform}}},
        {true,
         "/qu/fetchServerAdIds.php",
         {{"Signature", s.sdkSignature.empty() ? s.signature : s.sdkSignature},
          {"ProjectId", id},
          {"Platform", s.platform}}},
        {true,
         "/tesselads/scripts/fetchcpproject.php",
         {{"ProjectId", id},
          {"Signature", s.signature},
          {"Platform", s.platform},
          {"Brand", s.brand},
          {"Category", s.category}}},
        {true,
         "/tesselads/scripts/fetchcpadurl.php",
         {{"ProjectId1", std::to_string(s.projectId + 1)},
          {"ProjectId2", std::to_string(s.projectId + 2)},
          {"Signature", s.signature},
          {"Platform", s.platform},
          {"Count", "2"}}},
        {false, "/tesselads/ads/" + std::to_string(s.projectId + 1) + "/icon.png", {}},
    };
}

Response Send(Http& http, const Operation& op) {
    return op.post ? http.Post(op.path, op.fields) : http.Get(op.path);
}

// Polls `base` until the project record's ShowAds reads `want`, at most `limit`.
bool WaitForShowAds(const std::string& base, const Operation& record, bool want, Clock::duration limit) {
    Http http(base);
    const auto giveUp = Clock::now() + limit;
    // Searches the raw text instead of parsing it, so it depends on the reply having no space
    // after the colon. A failed request or a refusal lacks the text and simply counts as "not
    // yet".
    const std::string needle = std::string("\"ShowAds\":") + (want ? "true" : "false");
    while (Clock::now() < giveUp) {
        if (Send(http, record).body.find(needle) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The stages lean on each other and cannot be reordered: the replies recorded first are the
// yardstick for the load and for the restart, so ShowAds has to be back at its recorded value
// before either begins.
TEST(BackendCluster, TwoServersBehindHaproxyOnPostgres) {
    Cluster cluster;
    if (cluster.Status() == 3) {
        GTEST_SKIP() << "no PostgreSQL server or HAProxy here: " << cluster.StartErrors();
    }
    ASSERT_EQ(cluster.Status(), 0) << cluster.StartErrors();
    const std::string balancer = cluster["BALANCER"];
    const std::vector<std::string> servers = {cluster["SERVER_1"], cluster["SERVER_2"]};
    ASSERT_FALSE(balancer.empty());
    const DemoSettings s = RepositoryDemoSettings();
    const std::vector<Operation> ops = SixOperations(s);

    // The six operations through the balancer answer what each server answers directly.
    std::vector<std::string> expected;
    {
        // The first server's direct answer is the reference. Asking the second one directly as
        // well separates a difference between the servers from one that the balancer brings in.
        Http direct(servers[0]);
        Http other(servers[1]);
        Http through(balancer);
        for (const Operation& op : ops) {
            SCOPED_TRACE(op.path);
            const Response d = Send(direct, op);
            ASSERT_EQ(d.status, 200);
            ASSERT_FALSE(HasErrorLumo(d.body, true)) << d.body;
            EXPECT_EQ(Send(other, op).body, d.body);
            for (int i = 0; i < 4; ++i) { // round robin: both servers answer through the balancer
                const Response b = Send(through, op);
                EXPECT_EQ(b.status, 200);
                EXPECT_EQ(b.body, d.body);
            }
            // Filled in the order of `ops`, so expected[k] belongs to ops[k] in the load and
            // restart stages. A failed ASSERT leaves the test before a gap could shift the
            // indexes.
            expected.push_back(d.body);
        }
    }

    // An admin change (another process, on the shared database) reaches both servers.
    const std::string store = cluster["STORE"];
    const std::string admin = std::string("'") + LUMO_BACKEND_EXE + "' admin --store '" + store + "' ";
    const std::string quiet = " >/dev/null 2>&1";
    // Returns the raw wait status. It is 0 just when the command ran and exited with 0, which is
    // what the callers test for.
    auto setShowAds = [&](bool on) {
        return std::system((admin + "record set --project " + std::to_string(s.projectId) + " --platform " +
                            s.platform + " --show-ads " + (on ? "true" : "false") + quiet)
                               .c_str());
    };
    ASSERT_EQ(setShowAds(false), 0);
    for (const std::string& server : servers) {
        EXPECT_TRUE(WaitForShowAds(server, ops[0], false, std::chrono::seconds(10))) << server;
    }
    ASSERT_EQ(setShowAds(true), 0);
    // Both servers must show the restored value before the load starts; otherwise a server still
    // giving the older reply would be counted as a wrong answer.
    for (const std::string& server : servers) {
        EXPECT_TRUE(WaitForShowAds(server, ops[0], true, std::chrono::seconds(10))) << server;
    }

    // Load through the balancer while server 1 is killed: the balancer sends what met the dead
    // server to the other one, so every request is answered, and answered right.
    std::atomic<int> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::string firstFailure;
    std::mutex failureMutex;
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            Http http(balancer);
            for (int i = 0; i < 20000 && !stop; ++i) {
                // Clients start at different operations and then walk round the list: client 3
                // starts at 3, and its fourth request has (3 + 3) % 6 = 0.
                const std::size_t k = static_cast<std::size_t>(c + i) % ops.size();
                const Response r = Send(http, ops[k]);
                if (r.status != 200 || r.body != expected[k]) {
                    // The increment returns the old count, so exactly one thread sees 0 and writes
                    // the message. The main thread reads it after the joins.
                    if (failed++ == 0) {
                        std::lock_guard lock(failureMutex);
                        firstFailure = ops[k].path + ": " + std::to_string(r.status) + " " + r.error +
                                       "\n  answered: " + r.body + "\n  expected: " + expected[k];
                    }
                }
                ++done;
            }
        });
    }
    // One deadline covers both waits. The first lets 400 answers through, so that the kill lands
    // in the middle of running load. If time runs out, the second loop ends and the count check
    // below reports it.
    const auto giveUp = Clock::now() + std::chrono::seconds(20);
    while (done < 400 && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int beforeKill = done;
    EXPECT_EQ(Script("kill-server '" + cluster.Dir() + "' 1"), 0);
    while (done < beforeKill + 2000 && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Clients finish the request they are in and then leave. Joining them before the checks makes
    // the counters final.
    stop = true;
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_GE(done, beforeKill + 2000) << "the load went on after the kill";
    EXPECT_EQ(failed, 0) << "first failure: " << firstFailure;

    // The database restarts; the surviving server takes its connections up again by itself.
    ASSERT_EQ(Script("restart-db '" + cluster.Dir() + "'"), 0);
    {
        Http http(balancer);
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const Response r = Send(http, ops[k]);
            EXPECT_EQ(r.status, 200) << ops[k].path;
            EXPECT_EQ(r.body, expected[k]) << ops[k].path;
        }
    }
    ASSERT_EQ(setShowAds(false), 0) << "the admin command works after the restart";
    // Index 1 is the second server, the one still running. The replies above equal the recorded
    // ones, so they alone would not show that new changes arrive; this one differs from them.
    EXPECT_TRUE(WaitForShowAds(servers[1], ops[0], false, std::chrono::seconds(10)))
        << "changes after the restart reach the server";
}

} // namespace
} // namespace backend::test
