/*
 * Wraps a shared HttpRequestState in a movable handle and runs it on the HTTP client of the
 * current world. Start() hands the state to the client, EarlyFrame polls that client, and the
 * outcome comes back through the same state: the accessors read it and its callback wakes the
 * routine parked by await_suspend. The destructor, move assignment and Dispose all end an
 * unfinished transfer through Cancel(). Accessors check for a null state, which is what a
 * moved-from handle has.
 */
#include "engine/web/WebRequest.h"

#include <optional>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequestState.h"

namespace engine {

namespace {

WorldStatic<HttpClientSettings> webSettings;

// The world's HTTP client, polled once per frame in the early phase (after a pending scene load,
// whose service is created first).
class WebService final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Web;
    HttpClient client{webSettings.Get()};
    bool failureLogged = false;
    void EarlyFrame() override {
        client.Poll();
        if (!failureLogged && !client.ModuleFailure().empty()) {
            // Every request of the world fails with this reason too; the log says it once, loudly.
            failureLogged = true;
            Debug::LogError("WebRequest: " + client.ModuleFailure());
        }
    }
};

// Needs a current world, unlike Cancel(), which does its own lookups.
HttpClient& Client() {
    return World::Require().Service<WebService>().client;
}

} // namespace

HttpClientSettings& WebRequest::Settings() {
    return webSettings.Get();
}

WebRequest::WebRequest(std::shared_ptr<HttpRequestState> requestState) : state(std::move(requestState)) {}

WebRequest WebRequest::Get(std::string url) {
    return WebRequest(HttpRequestState::Get(std::move(url)));
}

WebRequest WebRequest::Post(std::string url, const WWWForm& form) {
    return WebRequest(HttpRequestState::Post(std::move(url), form));
}

WebRequest::WebRequest(WebRequest&& other) noexcept
    : state(std::move(other.state)), started(other.started), textCache(std::move(other.textCache)),
      textCached(other.textCached) {
    // With a null state and this flag cleared, the destructor of the moved-from handle cancels
    // nothing.
    other.started = false;
}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    if (this != &other) {
        // The old transfer must be cancelled before its state is overwritten, since Cancel()
        // reaches it through that state. The self check above keeps a self-assignment from
        // cancelling its own request.
        Cancel();
        state = std::move(other.state);
        started = other.started;
        textCache = std::move(other.textCache);
        textCached = other.textCached;
        other.started = false;
    }
    return *this;
}

WebRequest::~WebRequest() {
    Cancel();
}

void WebRequest::Cancel() {
    if (state && started && !state->isDone) {
        // A request can outlive its world or the client, so both lookups may give null and the
        // cancel is then skipped.
        if (World* world = World::Current()) {
            if (auto* service = world->FindService<WebService>()) {
                service->client.Cancel(*state);
            }
        }
    }
}

void WebRequest::Start() {
    if (started || !state) {
        return;
    }
    // Not reset by completion or Dispose, so a handle sends at most once; a later Send() only
    // waits for the same transfer.
    started = true;
    Client().Start(state);
}

void WebRequest::SendWebRequest() {
    Start();
}

WebRequest::SendAwaiter WebRequest::Send() {
    Start();
    return SendAwaiter{this};
}

// Send() has already started the transfer when this is asked, so a request that is done by then
// continues without being parked, as does a handle with no state.
bool WebRequest::SendAwaiter::await_ready() const noexcept {
    return !request->state || request->state->isDone;
}

void WebRequest::SendAwaiter::await_suspend(SuspendedRoutine h) {
    CoroutineScheduler& scheduler = World::Require().Coroutines();
    const CoroutineScheduler::Ticket ticket = scheduler.Park(h);
    // The callback holds only the ticket: a routine stopped meanwhile makes it stale, and a
    // request cancelled with its owner never calls it.
    request->state->onComplete = [ticket](HttpRequestState&) {
        if (World* world = World::Current()) {
            world->Coroutines().Signal(ticket);
        }
    };
}

bool WebRequest::isDone() const {
    return state && state->isDone;
}

WebResult WebRequest::result() const {
    return state ? state->result : WebResult::InProgress;
}

const std::string& WebRequest::error() const {
    static const std::string none;
    return state ? state->error : none;
}

std::int64_t WebRequest::responseCode() const {
    return state ? state->responseCode : 0;
}

// Until the request is done the text is rebuilt on each call, which changes the string behind a
// reference returned earlier. The first call after completion fills the cache for good.
const std::string& WebRequest::text() const {
    if (!textCached || (state && !state->isDone)) {
        textCache = state ? state->Text() : std::string();
        textCached = state && state->isDone;
    }
    return textCache;
}

const std::vector<std::uint8_t>& WebRequest::data() const {
    static const std::vector<std::uint8_t> none;
    return state ? state->body : none;
}

const std::string& WebRequest::url() const {
    static const std::string none;
    return state ? state->url : none;
}

void WebRequest::Dispose() {
    Cancel();
}

} // namespace engine

namespace engine {

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (state) {
        // Headers are appended, not replaced: setting the same name twice leaves two entries, each
        // in the form "Name: value".
        state->requestHeaders.push_back(name + ": " + value);
    }
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
    return state ? state->ResponseHeader(name) : std::string();
}

} // namespace engine
