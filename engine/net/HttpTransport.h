// HttpTransport: what the HTTP module provides. The libcurl-backed transfers live in a shared module
// of their own (lumo_http_curl), which HttpModule opens on a thread of its own while the program
// starts, so neither libcurl's two dozen libraries nor TLS set-up hold up the first frames. The
// module exports one C function, kHttpModuleEntry, returning its process-wide transport; objects it
// creates are deleted through their virtual destructors (module and engine share one C++ runtime),
// and the module stays open to the end of the process.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/net/HttpClientSettings.h"
#include "engine/net/HttpRequestState.h"

namespace engine {

// The transfers of one HttpClient; the semantics of HttpClient's Start, Poll, Cancel and InFlight.
class HttpTransfers {
public:
    virtual ~HttpTransfers() = default;
    virtual bool Start(std::shared_ptr<HttpRequestState> state) = 0;
    virtual void Poll() = 0;
    virtual bool Cancel(HttpRequestState& state) = 0;
    virtual std::size_t InFlight() const = 0;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual std::unique_ptr<HttpTransfers> NewTransfers(const HttpClientSettings& settings) = 0;
    // Sends `state` and waits for its outcome on the calling thread (any thread); onComplete is not
    // called.
    virtual void SendBlocking(HttpRequestState& state, const HttpClientSettings& settings) = 0;
};

// Raised whenever the interfaces above, HttpClientSettings or HttpRequestState change, so a stale
// module is refused instead of being called with the wrong layout.
inline constexpr int kHttpModuleVersion = 1;

// The module's one exported symbol: `HttpTransport* lumo_http_transport(int version)`, null when the
// module was built for another version or libcurl cannot be set up.
inline constexpr const char* kHttpModuleEntry = "lumo_http_transport";
using HttpModuleEntry = HttpTransport* (*)(int version);

} // namespace engine
