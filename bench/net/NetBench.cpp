// bench_net: does a frame's web poll stay cheap?
// Figures, against a cpp-httplib server on 127.0.0.1 in this process:
//   idle Poll            no transfers; target at most 50 us per call
//   200 in flight        200 requests started in one frame and polled until all are done, back to back
//                        and at 60 frames per second, with the default settings (a few requests handed
//                        to curl per frame) and without that cap; target: all done within 1 s
//   Poll while waiting   200 transfers connected and waiting on a slow reply: what a frame pays then
// Exit status 0 when both targets hold.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <httplib.h>
#include <sys/socket.h>

#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequestState.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::HttpClient;
using engine::HttpRequestState;

// Also sizes the server's worker pool (3 * 200 + 64 = 664) and the idle connection limit of the
// uncapped client, so changing it moves all of them together.
constexpr int InFlightCount = 200;
// Compared with the worse mean of the two idle runs, not with single slow calls.
constexpr double IdlePollTargetUs = 50.0;
// Compared with the slowest burst of all configurations and pacings.
constexpr double BurstTargetMs = 1000.0;

// Keeps fractions of a microsecond, which matter because an idle Poll may take less than one.
double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Stats {
    double mean = 0, p50 = 0, p99 = 0, max = 0;
};

// Takes its own copy because it sorts. Percentiles are picked by index without interpolation: 200
// samples give p50 at index 100 and p99 at index 198. An empty sample returns all zeros rather
// than dividing by zero.
Stats Summarize(std::vector<double> values) {
    Stats s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    s.p50 = values[values.size() / 2];
    s.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    s.max = values.back();
    return s;
}

// A loopback server on its own thread. Once constructed it is accepting, so clients can start at
// once; /item answers immediately, and /hold parks its worker until Release(true).
class BenchServer {
public:
    BenchServer() {
        // One worker per kept-alive connection, or requests queue behind idle ones.
        server.new_task_queue = [] { return new httplib::ThreadPool(3 * InFlightCount + 64); };
        server.set_keep_alive_max_count(100000);
        server.set_keep_alive_timeout(30);
        // Replaces the library's default socket options, so address reuse is set here again. The
        // callback runs while binding, which is how listenFd is known by the time of the second
        // listen call below.
        server.set_socket_options([this](socket_t fd) {
            int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            listenFd = fd;
        });
        server.Get("/item", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("item " + request.get_param_value("i"), "text/plain");
        });
        // The held count tells the benchmark how many requests have really arrived. The predicate
        // covers spurious wakeups and lets a request that comes after the release pass straight
        // through; the 20 s limit keeps a worker from being parked for good. The lock is dropped
        // before replying so the other woken handlers can go on.
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& response) {
            ++held;
            std::unique_lock lock(mutex);
            releasedChanged.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
            lock.unlock();
            --held;
            response.set_content("released", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            throw std::runtime_error("bench server could not bind");
        }
        // The library listens with a backlog of 5; a burst of 200 connects would overflow it and
        // wait a second for SYN retransmission. Listening again on the same socket raises it.
        ::listen(listenFd, 1024);
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits for the accept loop to be up, so the constructor does not return a server that
        // stop() could miss.
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Order matters: parked /hold handlers are let go first, or shutting down would wait for them
    // up to their 20 s limit. Then stop() ends the accept loop, and only then can join() return.
    ~BenchServer() {
        Release(true);
        server.stop();
        thread.join();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    int Held() const { return held.load(); }
    void Release(bool value) {
        {
            // The flag changes under the mutex so that a handler between testing it and going to
            // sleep cannot miss the notification. Release(false) notifies too, but waiters test
            // the flag again and stay asleep.
            std::lock_guard lock(mutex);
            released = value;
        }
        releasedChanged.notify_all();
    }

private:
    httplib::Server server;
    std::thread thread;
    int port = -1;
    socket_t listenFd = -1;
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    std::atomic<int> held{0};
};

Stats IdlePoll(HttpClient& client, int calls) {
    // The first 1000 calls are not recorded, so one-time costs and cold caches stay out of the
    // figures.
    for (int i = 0; i < 1000; ++i) {
        client.Poll();
    }
    std::vector<double> each;
    each.reserve(static_cast<size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        const auto start = Clock::now();
        client.Poll();
        each.push_back(Micros(Clock::now() - start));
    }
    return Summarize(std::move(each));
}

// curl_multi_perform on an empty multi handle, the floor Poll would pay if it always called it.
Stats RawIdlePerform(int calls) {
    // No easy handle is ever added, so each call does only curl's fixed work. The result is
    // printed for reference and does not count towards a target.
    CURLM* multi = curl_multi_init();
    std::vector<double> each;
    each.reserve(static_cast<size_t>(calls));
    int running = 0;
    for (int i = 0; i < calls; ++i) {
        const auto start = Clock::now();
        curl_multi_perform(multi, &running);
        each.push_back(Micros(Clock::now() - start));
    }
    curl_multi_cleanup(multi);
    return Summarize(std::move(each));
}

// totalMs covers starting the requests as well as polling them; frames is the number of Poll
// calls; succeeded counts replies with the right body, not merely finished ones.
struct BurstResult {
    double totalMs = 0;
    int succeeded = 0;
    int frames = 0;
    Stats poll;
};

// Starts all requests before the first Poll, then polls until each has completed. A zero frame
// means back to back. The round makes every body distinct, so a reply delivered to the wrong
// request or left from an earlier round is not counted: round 3, item 7 expects "item 3007".
BurstResult Burst(HttpClient& client, BenchServer& server, Clock::duration frame, int round) {
    std::vector<std::shared_ptr<HttpRequestState>> states;
    int done = 0;
    const auto start = Clock::now();
    for (int i = 0; i < InFlightCount; ++i) {
        auto state = HttpRequestState::Get(server.Url("/item?i=" + std::to_string(round * 1000 + i)));
        // The counter is a plain int read by the loop below, so this relies on completions being
        // reported on the polling thread.
        state->onComplete = [&done](HttpRequestState&) { ++done; };
        client.Start(state);
        // Moved only after Start has been given the state; the vector keeps the results readable
        // after the loop.
        states.push_back(std::move(state));
    }
    std::vector<double> polls;
    auto nextFrame = start;
    // Bounded: ten seconds' worth of frames at most.
    while (done < InFlightCount && Clock::now() - start < std::chrono::seconds(10)) {
        const auto pollStart = Clock::now();
        client.Poll();
        polls.push_back(Micros(Clock::now() - pollStart));
        if (frame.count() > 0) {
            // Deadlines advance from the start, not from the end of each Poll, so a slow Poll does
            // not shift later frames: after a 20 ms Poll the 16.7 ms deadline has passed and the
            // next Poll follows at once. The final frame's sleep is included in the total, so
            // three paced polls report about 50 ms.
            nextFrame += frame;
            std::this_thread::sleep_until(nextFrame);
        }
    }
    BurstResult result;
    result.totalMs = Micros(Clock::now() - start) / 1000.0;
    result.frames = static_cast<int>(polls.size());
    // Replies are checked after the clock has been read, so comparing text does not add to the
    // total.
    for (size_t i = 0; i < states.size(); ++i) {
        const bool right = states[i]->result == engine::WebResult::Success &&
                           states[i]->Text() == "item " + std::to_string(round * 1000 + static_cast<int>(i));
        result.succeeded += right ? 1 : 0;
    }
    result.poll = Summarize(std::move(polls));
    return result;
}

// Measures Poll while nothing can finish: fill the server with parked requests, sample, then
// release and drain.
Stats PollWhileWaiting(HttpClient& client, BenchServer& server, int calls) {
    // Must come before the first request, because an earlier Release(true) would let /hold answer
    // immediately.
    server.Release(false);
    std::vector<std::shared_ptr<HttpRequestState>> states;
    for (int i = 0; i < InFlightCount; ++i) {
        states.push_back(HttpRequestState::Get(server.Url("/hold")));
        client.Start(states.back());
    }
    const auto start = Clock::now();
    // Polling is what gets requests going, a capped number per call by default, so this repeats
    // until the server holds them all. The short sleep gives the server threads time to run.
    while (server.Held() < InFlightCount && Clock::now() - start < std::chrono::seconds(10)) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::vector<double> each;
    for (int i = 0; i < calls; ++i) {
        const auto pollStart = Clock::now();
        client.Poll();
        each.push_back(Micros(Clock::now() - pollStart));
    }
    // A shortfall is only reported: the samples then describe fewer waiting transfers, and the
    // exit status does not change.
    if (server.Held() < InFlightCount) {
        std::printf("  (only %d of %d reached the server)\n", server.Held(), InFlightCount);
    }
    server.Release(true);
    const auto drainStart = Clock::now();
    // Lets the released replies arrive before returning, so the client is normally empty when its
    // caller destroys it.
    while (client.InFlight() > 0 && Clock::now() - drainStart < std::chrono::seconds(10)) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Summarize(std::move(each));
}

void PrintStats(const char* label, const Stats& s) {
    std::printf("  %-44s mean %8.3f us  p50 %8.3f us  p99 %8.3f us  max %8.3f us\n", label, s.mean, s.p50,
                s.p99, s.max);
}

} // namespace

int main() {
    // Declared before every client, so it is destroyed after them and outlives their connections.
    BenchServer server;
    engine::HttpClientSettings defaults;
    defaults.connectTimeout = std::chrono::seconds(5);
    defaults.totalTimeout = std::chrono::seconds(10);
    // For comparison: every request handed to curl in the frame it was started, and enough idle
    // connections kept that a second burst reuses all of them.
    engine::HttpClientSettings unthrottled = defaults;
    unthrottled.maxStartsPerPoll = 0;
    unthrottled.maxIdleConnections = 2 * InFlightCount;

    bool pass = true;
    std::printf("bench_net: %d requests in flight to a loopback cpp-httplib server\n\n", InFlightCount);

    std::printf("Poll with nothing in flight (200000 calls each):\n");
    double worstIdleMean = 0;
    {
        HttpClient fresh(defaults);
        const Stats s = IdlePoll(fresh, 200000);
        PrintStats("fresh client", s);
        worstIdleMean = std::max(worstIdleMean, s.mean);
    }
    {
        // A client that has run transfers and holds kept-alive connections.
        HttpClient used(defaults);
        // Run only to leave connections behind; its timing and success count are dropped. It uses
        // round 0, while the measured bursts start at 1.
        Burst(used, server, Clock::duration::zero(), 0);
        const Stats s = IdlePoll(used, 200000);
        PrintStats("after a burst (connections cached)", s);
        worstIdleMean = std::max(worstIdleMean, s.mean);
    }
    PrintStats("reference: raw curl_multi_perform, empty", RawIdlePerform(200000));

    std::printf("\n%d requests started in one frame, time until all are done (cold: new client;\n"
                "warm: the same client again, kept-alive connections reused):\n",
                InFlightCount);
    double worstBurstMs = 0;
    // Holds the settings by reference, so both settings objects must outlive the configs array, as
    // they do in main.
    struct Config {
        const char* name;
        const engine::HttpClientSettings& settings;
    };
    struct Pacing {
        const char* name;
        Clock::duration frame;
    };
    const Config configs[] = {{"default settings", defaults}, {"no start cap, 400 idle", unthrottled}};
    const Pacing pacings[] = {{"back to back", Clock::duration::zero()},
                              {"60 fps", std::chrono::microseconds(16667)}};
    int round = 1;
    for (const Config& config : configs) {
        for (const Pacing& pacing : pacings) {
            // One client per combination, shared by its four repeats: the first has no connections
            // yet and is the cold row, the later three are warm. Four combinations give rounds 1
            // to 16.
            HttpClient client(config.settings);
            for (int repeat = 0; repeat < 4; ++repeat) {
                const BurstResult r = Burst(client, server, pacing.frame, round++);
                std::printf(
                    "  %-22s %-12s %-4s %8.2f ms %6d polls %3d/%d ok  poll mean %7.1f us  max %7.1f us\n",
                    config.name, pacing.name, repeat == 0 ? "cold" : "warm", r.totalMs, r.frames, r.succeeded,
                    InFlightCount, r.poll.mean, r.poll.max);
                worstBurstMs = std::max(worstBurstMs, r.totalMs);
                // A single wrong or unfinished reply fails the run, even when both time targets
                // are met.
                pass = pass && r.succeeded == InFlightCount;
            }
        }
    }

    std::printf("\nPoll with %d transfers connected and waiting for their reply (2000 calls):\n",
                InFlightCount);
    {
        HttpClient client(defaults);
        PrintStats("default settings", PollWhileWaiting(client, server, 2000));
    }

    // The idle target judges the mean, so one slow call among 200000 hardly moves it, while the
    // burst target takes the worst round.
    const bool idleOk = worstIdleMean <= IdlePollTargetUs;
    const bool burstOk = worstBurstMs <= BurstTargetMs;
    pass = pass && idleOk && burstOk;
    std::printf("\nTargets:\n");
    std::printf("  idle Poll mean %.3f us (at most %.0f us): %s\n", worstIdleMean, IdlePollTargetUs,
                idleOk ? "met" : "MISSED");
    std::printf("  %d in flight done in %.2f ms, slowest round (at most %.0f ms): %s\n", InFlightCount,
                worstBurstMs, BurstTargetMs, burstOk ? "met" : "MISSED");
    return pass ? 0 : 1;
}
