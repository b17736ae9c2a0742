#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace engine {

// Transport settings of one HttpClient, applied to every request it starts.
struct HttpClientSettings {
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{30'000}; // whole transfer; zero means no limit
    // A reply body above this is refused (DataProcessingError); zero means no limit. Replies come
    // from a server we do not control, so the default is finite.
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
    std::string userAgent = "Lumoworks/0.1";
    int maxRedirects = 5;           // zero: redirects are not followed, the 3xx reply is the outcome
    std::size_t handlePoolSize = 8; // finished transfer handles kept for reuse
    // Idle kept-alive connections held for reuse. curl's own default shrinks with the number of
    // transfers in flight, which throws away almost every connection at the end of a burst.
    long maxIdleConnections = 32;
    // Requests handed to curl per Poll; the rest wait for later frames in the order started. Opening
    // and writing a connection costs tens of microseconds, so a burst of a few hundred would
    // otherwise land in one frame. Zero means no limit.
    std::size_t maxStartsPerPoll = 16;
    // Certificate bundle for TLS verification; empty uses the system's. Verification itself is
    // always on: there is no setting to turn it off.
    std::string caBundlePath;
};

} // namespace engine
