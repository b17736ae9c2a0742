#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace tests {

// A real HTTP server on 127.0.0.1 (a free port), run on its own thread for the length of a test.
// It records every request it receives. Routes:
//   GET  /text                 a short text body
//   GET  /binary               the 256 byte values 0..255
//   GET  /bytes/<n>            n bytes, sent with Content-Length
//   GET  /chunked/<n>          n bytes, sent chunked (no length known in advance)
//   GET  /status/<code>        that status, body "status <code>"
//   GET  /redirect/<n>         302 to /redirect/<n-1>; /redirect/0 answers "arrived"
//   GET  /hold                 waits until ReleaseHeld() (or the server goes away), then "released"
//   GET  /item?i=<n>           "item <n>"
//   GET  /echo-header          the request's X-Probe header sent back as X-Echo
//   POST /form                 "ok"
class LoopbackServer {
public:
    struct Received {
        std::string method;
        std::string path;
        std::string contentType;
        std::string body;
        std::vector<std::pair<std::string, std::string>> params; // as parsed by the server
    };

    LoopbackServer();
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string Url(std::string_view path) const;
    std::vector<Received> Requests() const;
    // Requests currently waiting in /hold.
    int Held() const { return held.load(); }
    void ReleaseHeld();

    static std::string TextBody() { return "hello, loopback"; }

private:
    void Record(const httplib::Request& request);

    httplib::Server server;
    std::thread thread;
    int port = -1;

    mutable std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    std::atomic<int> held{0};
    std::vector<Received> received;
};

// A loopback port with nothing listening on it: bound once, then closed.
int ClosedLoopbackPort();

} // namespace tests
