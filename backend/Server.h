// The back-end HTTP server, as a library class that the program, the game's tests and the game's demo
// start in-process:
//
//     backend::ServerOptions options;
//     options.database = dir / "backend.sqlite";
//     options.files = dir / "files";
//     backend::Server server(options);
//     server.Start();                     // port 0: an ephemeral loopback port
//     std::string base = server.BaseUrl(); // "http://127.0.0.1:PORT"
//     ...
//     server.Stop();
//
// Design: Boost.Beast's HTTP/1.1 parser on Asio; one io_context, one SO_REUSEPORT acceptor, one
// Store connection and one reply cache per worker thread, so that no lock is taken on the request
// path (the kernel spreads new connections over the workers). Keep-alive, TCP_NODELAY, fixed
// per-connection buffers, request size caps, idle time-outs, one log line per request.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backend/Store.h"

namespace backend {

struct ServerOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;              // 0: an ephemeral port, read it with Port()
    int threads = 0;                // 0: one per hardware thread
    std::filesystem::path database; // a SQLite file
    std::string store;              // or a PostgreSQL URI ("postgresql://..."); used when not empty
    std::filesystem::path files;
    bool eea = false;  // the answer of /getconfig/pubvendors
    bool cache = true; // the reply and project caches; off only to measure the store

    std::size_t maxHeaderBytes = 8 * 1024;        // 431 beyond
    std::size_t maxBodyBytes = 64 * 1024;         // 413 beyond
    std::size_t maxFields = 256;                  // 413 beyond
    std::chrono::milliseconds idleTimeout{30000}; // a connection waiting longer for a request is closed

    // Opens the store of one worker. Default: OpenStore(store) when `store` is set, else a
    // SqliteStore on `database`.
    std::function<std::unique_ptr<Store>()> storeFactory;
    // Receives the log in chunks of whole lines (from any worker thread, one call at a time).
    // Default: standard error.
    std::function<void(std::string_view)> logSink;
    bool logRequests = true;
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server(); // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the stores and the files folder, binds and starts the workers. Throws std::runtime_error
    // (or StoreError) with a readable reason.
    void Start();
    // Closes the listening sockets and every connection, and joins the workers. Idempotent.
    void Stop();

    uint16_t Port() const;
    std::string BaseUrl() const;
    int Threads() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace backend
