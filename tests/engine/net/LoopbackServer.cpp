#include "tests/engine/net/LoopbackServer.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tests {

namespace {

// Bytes [offset, offset + count) of the test pattern; a prime period, so a dropped or repeated
// block shows.
std::string Bytes(size_t offset, size_t count) {
    // Depends only on the absolute position: Bytes(4096, 1) is 4096 % 251 = 80, the same byte that
    // Bytes(0, 4097) ends with. A body sent in blocks therefore equals one sent whole.
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((offset + i) % 251);
    }
    return bytes;
}

} // namespace

LoopbackServer::LoopbackServer() {
    // Enough workers that the concurrency tests never queue behind kept-alive connections.
    server.new_task_queue = [] { return new httplib::ThreadPool(96); };
    // An idle kept-alive connection occupies a worker, so a short limit in seconds frees it soon
    // and keeps shutdown quick.
    server.set_keep_alive_timeout(1);

    server.Get("/text", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_content(TextBody(), "text/plain");
    });
    server.Get("/echo-header", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_header("X-Echo", request.get_header_value("X-Probe"));
        response.set_content("echoed", "text/plain");
    });
    server.Get("/binary", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        std::string bytes(256, '\0');
        for (int i = 0; i < 256; ++i) {
            bytes[static_cast<size_t>(i)] = static_cast<char>(i);
        }
        response.set_content(bytes, "application/octet-stream");
    });
    server.Get(R"(/bytes/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_content(Bytes(0, std::stoul(request.matches[1])), "application/octet-stream");
    });
    server.Get(R"(/chunked/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        const size_t total = std::stoul(request.matches[1]);
        // The library calls this again and again with the number of bytes sent so far. For a total
        // of 65537 it writes sixteen blocks of 4096, then one byte, and the next call finds the
        // offset at the total and ends the body. A failed write returns false, which stops the
        // transfer when the client has hung up.
        response.set_chunked_content_provider(
            "application/octet-stream", [total](size_t offset, httplib::DataSink& sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                const std::string block = Bytes(offset, std::min<size_t>(4096, total - offset));
                return sink.write(block.data(), block.size());
            });
    });
    server.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.status = std::stoi(request.matches[1]);
        // HTTP allows no body in a 204 reply.
        if (response.status != 204) {
            response.set_content("status " + std::string(request.matches[1]), "text/plain");
        }
    });
    server.Get(R"(/redirect/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        // Counts down through the path: /redirect/3 leads to 2, 1 and 0, which makes three
        // redirects before "arrived".
        const int left = std::stoi(request.matches[1]);
        if (left == 0) {
            response.set_content("arrived", "text/plain");
        } else {
            response.set_redirect("/redirect/" + std::to_string(left - 1));
        }
    });
    server.Get("/hold", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        // Raised after Record, so once a test sees n requests held, all n are in the log too.
        ++held;
        {
            // Bounded, so a test that forgets to release cannot hang the run.
            std::unique_lock lock(mutex);
            // Nothing here sets `released` back, so after one release later requests to /hold are
            // answered at once.
            releasedChanged.wait_for(lock, std::chrono::seconds(5), [this] { return released; });
        }
        --held;
        response.set_content("released", "text/plain");
    });
    server.Get("/item", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_content("item " + request.get_param_value("i"), "text/plain");
    });
    server.Post("/form", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_content("ok", "text/plain");
    });

    int listenFd = -1;
    // This hook is handed the listening descriptor, which is needed below to call listen again. It
    // replaces the library's default options, so address reuse is set here explicitly.
    server.set_socket_options([&listenFd](socket_t fd) {
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listenFd = fd;
    });
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::runtime_error("loopback server could not bind");
    }
    // The library listens with a backlog of 5: a burst of connects overflows it and the kernel drops
    // SYNs, which costs a second of retransmission. Listening again on the same socket raises it.
    ::listen(listenFd, 256);
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    // Comes first because stopping waits for running handlers, and one parked in /hold would
    // otherwise delay it until its own wait runs out.
    ReleaseHeld();
    server.stop();
    thread.join();
}

std::string LoopbackServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

std::vector<LoopbackServer::Received> LoopbackServer::Requests() const {
    // Returns a copy made under the lock, so the caller can walk it while handlers keep adding
    // entries.
    std::lock_guard lock(mutex);
    return received;
}

void LoopbackServer::ReleaseHeld() {
    {
        // The flag changes under the mutex, so a handler that has just tested it and is about to
        // sleep cannot miss the notification.
        std::lock_guard lock(mutex);
        released = true;
    }
    releasedChanged.notify_all();
}

void LoopbackServer::Record(const httplib::Request& request) {
    Received entry{request.method, request.path, request.get_header_value("Content-Type"), request.body, {}};
    // Holds the query parameters and, for a URL-encoded POST, the fields of the body as well, both
    // already decoded.
    for (const auto& [name, value] : request.params) {
        entry.params.emplace_back(name, value);
    }
    std::lock_guard lock(mutex);
    received.push_back(std::move(entry));
}

// Binds to port 0 so that the system picks a free port, reads the number back and closes the
// socket without ever listening. Nothing reserves the port afterwards, so callers should use it
// right away.
int ClosedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket() failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("could not bind a loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace tests
