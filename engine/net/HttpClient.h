#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/net/HttpClientSettings.h"

namespace engine {

class HttpRequestState;

// Runs HTTP requests on libcurl's multi interface without threads of its own: Start() queues a
// transfer, and Poll(), called once per frame by the frame loop on the main thread, moves every
// transfer forward without blocking and delivers the finished ones. All requests of one client
// share its connection and DNS caches. Main thread only.
//
// libcurl lives in the HTTP module (HttpModule.h), loaded in the background from the start: requests
// started before it is ready wait, in order, for the first Poll after it is. When it cannot be
// loaded, every request ends in a Poll as a ConnectionError whose error names the module and why,
// and ModuleFailure() says the same.
class HttpClient {
public:
    explicit HttpClient(HttpClientSettings settings = {});
    // Cancels every transfer still in flight; none of their callbacks run.
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Queues `state` for sending (its outcome is reset first); the next Poll hands it to curl, up
    // to Settings().maxStartsPerPoll a frame. The client holds the state until it finishes or is
    // cancelled. False when `state` is null or already in flight. Nothing is called back from
    // inside Start: even a request that cannot be set up finishes in a Poll.
    bool Start(std::shared_ptr<HttpRequestState> state);

    // Non-blocking: advances all transfers, then fills in the states of the finished ones and
    // calls their onComplete, in the order they finished. Callbacks may Start and Cancel requests;
    // they must not destroy the client. A Poll from inside a callback returns at once.
    void Poll();

    // Stops a request whose owner goes away: the transfer is removed, the state ends as a
    // ConnectionError "Request aborted", and onComplete is dropped without being called. True
    // when a transfer was in flight. Safe to call on a finished or never-started state.
    bool Cancel(HttpRequestState& state);

    // Requests started and not yet delivered, including those still waiting for their turn.
    std::size_t InFlight() const;

    const HttpClientSettings& Settings() const;

    // Why the HTTP module cannot be loaded; empty while it loads and once it has.
    const std::string& ModuleFailure() const;

    // Sends one request and waits for its outcome on the calling thread, which may be any thread
    // (a worker's own uploads); waits for the module first. onComplete is not called.
    static void SendBlocking(HttpRequestState& state, const HttpClientSettings& settings);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace engine
