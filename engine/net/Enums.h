#pragma once

#include <cstdint>

namespace engine {

enum class HttpMethod : int32_t { Get, Post };

// How a request ended. InProgress until the client fills the state in.
enum class WebResult : int32_t {
    InProgress,
    Success,
    ConnectionError,     // no usable reply: refused, unresolved, TLS failure, time-out, aborted
    ProtocolError,       // the server replied with an HTTP error status (>= 400), or redirected too often
    DataProcessingError, // the reply arrived but could not be taken in (too large, bad encoding)
};

} // namespace engine
