#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/Enums.h"

namespace engine {

class WWWForm;

// One HTTP request and, once HttpClient has finished it, its outcome. The caller fills in what to
// send, hands a shared_ptr to HttpClient::Start, and reads the outcome when isDone is true (or in
// onComplete). While the request is in flight the client keeps the state alive and is the only
// writer of the outcome fields; everything here is main-thread only.
class HttpRequestState : public std::enable_shared_from_this<HttpRequestState> {
public:
    using CompletionCallback = std::function<void(HttpRequestState&)>;

    static std::shared_ptr<HttpRequestState> Get(std::string url);
    static std::shared_ptr<HttpRequestState> Post(std::string url, const WWWForm& form);

    // What to send.
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::string requestBody; // sent on Post only, with contentType
    std::string contentType;
    // Extra request header lines, "Name: value" (a conditional GET's If-None-Match, ...).
    std::vector<std::string> requestHeaders;

    // The outcome, written by HttpClient.
    WebResult result = WebResult::InProgress;
    std::string error;         // human-readable; empty on Success
    int64_t responseCode = 0;  // last HTTP status seen; 0 when no reply came
    std::vector<uint8_t> body; // kept on Success and ProtocolError, empty otherwise
    // Header lines of the last reply (after any redirect): names as sent, values trimmed.
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    // The value of the first reply header of that name (any letter case), or empty.
    std::string ResponseHeader(std::string_view name) const;
    bool isDone = false;

    // Called once from HttpClient::Poll when the request finishes, never after Cancel. It is
    // released right after the call, so whatever it captures does not outlive the request.
    CompletionCallback onComplete;

    // The body as text (bytes as they came; the back end sends UTF-8).
    std::string Text() const { return std::string(body.begin(), body.end()); }

    // Back to "not sent yet"; HttpClient::Start does this so a state can be sent again. Inline: the
    // HTTP module calls it too and links nothing of the engine.
    void ResetOutcome() {
        result = WebResult::InProgress;
        error.clear();
        responseCode = 0;
        body.clear();
        responseHeaders.clear();
        isDone = false;
    }
};

// Runs the completion callbacks of finished requests, each once, with `delivering` set meanwhile
// (callbacks start and cancel requests, so the caller has done its bookkeeping first). A request an
// earlier callback sent again is skipped. Inline for the same reason as ResetOutcome.
inline void DeliverFinished(const std::vector<std::shared_ptr<HttpRequestState>>& finished,
                            bool& delivering) {
    struct DeliveryGuard {
        bool& flag;
        explicit DeliveryGuard(bool& f) : flag(f) { flag = true; }
        ~DeliveryGuard() { flag = false; }
    } guard(delivering);
    for (const auto& state : finished) {
        if (!state->isDone) {
            continue;
        }
        auto callback = std::move(state->onComplete);
        state->onComplete = nullptr;
        if (callback) {
            callback(*state);
        }
    }
}

} // namespace engine
