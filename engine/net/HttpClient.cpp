#include "engine/net/HttpClient.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/HttpModule.h"
#include "engine/net/HttpRequestState.h"
#include "engine/net/HttpTransport.h"

// The transfers themselves run in the HTTP module (CurlTransport.cpp). Until it has been loaded, the
// requests started wait here in order; the first Poll after it is ready hands them over, and when it
// cannot be loaded they all end in a Poll with the reason.

namespace engine {

namespace {

constexpr std::string_view AbortedText = "Request aborted";

void MarkAborted(HttpRequestState& state) {
    state.result = WebResult::ConnectionError;
    state.error = AbortedText;
    state.body.clear();
    state.isDone = true;
}

} // namespace

struct HttpClient::Impl {
    HttpClientSettings settings;
    std::unique_ptr<HttpTransfers> transfers;            // once the module is loaded
    std::deque<std::shared_ptr<HttpRequestState>> early; // started before that, in order
    std::string failure;                                 // why the module cannot be loaded
    bool delivering = false;

    // Non-blocking: takes the module once it is loaded and hands it the early requests.
    void Connect() {
        if (transfers != nullptr || !failure.empty()) {
            return;
        }
        HttpTransport* transport = nullptr;
        if (!TryHttpModule(transport, failure)) {
            return;
        }
        if (transport == nullptr) {
            return; // failure says why
        }
        transfers = transport->NewTransfers(settings);
        while (!early.empty()) {
            std::shared_ptr<HttpRequestState> state = std::move(early.front());
            early.pop_front();
            transfers->Start(std::move(state));
        }
    }

    // Without a module, every waiting request ends as a connection error naming it.
    void FailEarly() {
        std::vector<std::shared_ptr<HttpRequestState>> finished(early.begin(), early.end());
        early.clear();
        for (const auto& state : finished) {
            state->result = WebResult::ConnectionError;
            state->error = failure;
            state->isDone = true;
        }
        DeliverFinished(finished, delivering);
    }
};

HttpClient::HttpClient(HttpClientSettings settings) : impl(std::make_unique<Impl>()) {
    impl->settings = std::move(settings);
    StartLoadingHttpModule();
    impl->Connect();
}

HttpClient::~HttpClient() {
    // Taken out first: a dropped callback's captures may call Cancel on us while we tear down.
    auto early = std::move(impl->early);
    impl->early.clear();
    for (const auto& state : early) {
        MarkAborted(*state);
        auto dropped = std::move(state->onComplete);
    }
    impl->transfers.reset();
}

bool HttpClient::Start(std::shared_ptr<HttpRequestState> state) {
    if (!state) {
        return false;
    }
    if (impl->transfers != nullptr) {
        return impl->transfers->Start(std::move(state));
    }
    if (std::find(impl->early.begin(), impl->early.end(), state) != impl->early.end()) {
        return false;
    }
    state->ResetOutcome();
    impl->early.push_back(std::move(state));
    return true;
}

void HttpClient::Poll() {
    if (impl->delivering) {
        return;
    }
    impl->Connect();
    if (impl->transfers != nullptr) {
        impl->transfers->Poll();
    } else if (!impl->failure.empty()) {
        impl->FailEarly();
    }
}

bool HttpClient::Cancel(HttpRequestState& state) {
    if (impl->transfers != nullptr) {
        return impl->transfers->Cancel(state);
    }
    // Dropping onComplete may release the last outside owner of the state; keep it alive meanwhile.
    const auto keepAlive = state.weak_from_this().lock();
    const auto dropped = std::move(state.onComplete);
    state.onComplete = nullptr;
    const auto it = std::find_if(impl->early.begin(), impl->early.end(),
                                 [&state](const auto& waiting) { return waiting.get() == &state; });
    if (it == impl->early.end()) {
        return false;
    }
    impl->early.erase(it);
    MarkAborted(state);
    return true;
}

std::size_t HttpClient::InFlight() const {
    return impl->early.size() + (impl->transfers != nullptr ? impl->transfers->InFlight() : 0);
}

const HttpClientSettings& HttpClient::Settings() const {
    return impl->settings;
}

const std::string& HttpClient::ModuleFailure() const {
    return impl->failure;
}

void HttpClient::SendBlocking(HttpRequestState& state, const HttpClientSettings& settings) {
    std::string failure;
    HttpTransport* transport = WaitForHttpModule(failure);
    if (transport == nullptr) {
        state.ResetOutcome();
        state.result = WebResult::ConnectionError;
        state.error = failure;
        state.isDone = true;
        return;
    }
    transport->SendBlocking(state, settings);
}

} // namespace engine
