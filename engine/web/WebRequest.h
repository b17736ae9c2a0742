// WebRequest: an HTTP request that a waiting routine awaits on the main thread.
//
//     auto request = engine::WebRequest::Post(url, form);
//     co_await request.Send();
//     if (request.result() != engine::WebResult::Success) { ... request.error() ... }
//     const std::string& body = request.text();
//     request.Dispose();
//
// Transfers run on the world's HttpClient (libcurl's multi interface, polled once per frame after
// a pending scene load); the routine resumes in the coroutine pass of the frame that collected the
// reply. A request destroyed or disposed while in flight is cancelled, and nothing resumes: a
// routine stopped with its behaviour never sees its reply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/CoroutineScheduler.h"
#include "engine/net/Enums.h"
#include "engine/net/HttpClientSettings.h"
#include "engine/net/WWWForm.h"

namespace engine {

class HttpRequestState;

class WebRequest {
public:
    static WebRequest Get(std::string url);
    static WebRequest Post(std::string url, const WWWForm& form);

    WebRequest(WebRequest&& other) noexcept;
    WebRequest& operator=(WebRequest&& other) noexcept;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest();

    struct SendAwaiter {
        WebRequest* request;
        bool await_ready() const noexcept;
        void await_suspend(SuspendedRoutine h);
        void await_resume() const noexcept {}
    };
    // Adds a request header ("If-None-Match", "\"etag\""); before Send. Values with a line break
    // make the request fail instead of being sent.
    void SetRequestHeader(const std::string& name, const std::string& value);
    // A header of the reply (any letter case of the name), or empty.
    std::string GetResponseHeader(std::string_view name) const;
    // Starts the transfer (once) and gives an awaiter that resumes when it has finished.
    SendAwaiter Send();
    // Starts the transfer without waiting; poll isDone().
    void SendWebRequest();

    bool isDone() const;
    WebResult result() const;
    const std::string& error() const;
    std::int64_t responseCode() const;
    // The reply body as text and as bytes (kept for successes and HTTP error statuses).
    const std::string& text() const;
    const std::vector<std::uint8_t>& data() const;
    const std::string& url() const;
    // Cancels a transfer still in flight; the outcome read afterwards is that of a cancelled request.
    void Dispose();

    // The transport settings of the world's client (time-outs, body cap); change them before the
    // first request of a world.
    static HttpClientSettings& Settings();

private:
    explicit WebRequest(std::shared_ptr<HttpRequestState> requestState);
    void Start();
    void Cancel();

    std::shared_ptr<HttpRequestState> state;
    bool started = false;
    mutable std::string textCache;
    mutable bool textCached = false;
};

} // namespace engine
