/*
 * Serves HTTP/1 requests from several threads that share no connection state. Server::Start builds
 * one Worker per thread, each with its own store, service, event loop and listening socket on a
 * shared port, and starts them once every socket is listening. A Connection then cycles through
 * parse, dispatch and write on its worker's thread, so its fields need no locks. Log lines gather
 * in the worker and go in blocks to a single LogSink thread behind a mutex. Stop posts the
 * shutdown to each loop, joins the threads and waits for the log.
 */
#include "backend/Server.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_static_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include "backend/Files.h"
#include "backend/OpenStore.h"
#include "backend/Service.h"
#include "backend/SqliteStore.h"

namespace backend {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// What the connection keeps of one request; reused from request to request.
struct RequestData {
    http::verb method = http::verb::unknown;
    int version = 11;
    std::string target;
    std::string contentType;
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    std::string body;
    // The flags tell a header that was sent empty from one that was not sent at all.
    bool hasIfNoneMatch = false;
    bool hasIfModifiedSince = false;
    bool expectContinue = false;

    // Clearing, unlike building a new object, lets the strings keep their capacity. Every field
    // must be reset here, or one request's headers would carry over into the next on the same
    // connection.
    void Clear() {
        method = http::verb::unknown;
        version = 11;
        target.clear();
        contentType.clear();
        ifNoneMatch.clear();
        ifModifiedSince.clear();
        body.clear();
        hasIfNoneMatch = hasIfModifiedSince = expectContinue = false;
    }
};

// Beast's parser, keeping only the fields the server reads, into buffers that live on.
class RequestParser final : public http::basic_parser<true> {
public:
    // Holds a reference, so data must outlive the parser; Connection ensures this by declaring
    // data_ before parser_.
    explicit RequestParser(RequestData& data) : data_(data) {}

private:
    void on_request_impl(http::verb method, boost::beast::string_view, boost::beast::string_view target,
                         int version, error_code&) override {
        data_.method = method;
        data_.version = version;
        data_.target.assign(target.data(), target.size());
    }
    void on_response_impl(int, boost::beast::string_view, int, error_code&) override {}
    void on_field_impl(http::field name, boost::beast::string_view, boost::beast::string_view value,
                       error_code&) override {
        switch (name) {
        case http::field::content_type:
            data_.contentType.assign(value.data(), value.size());
            break;
        case http::field::if_none_match:
            // This header may arrive as several fields, which mean the same as one joined by
            // commas: "a" followed by "b" becomes "a", "b". The other headers kept here hold a
            // single value, so a later one replaces the earlier.
            if (data_.hasIfNoneMatch) {
                data_.ifNoneMatch += ", ";
            }
            data_.ifNoneMatch.append(value.data(), value.size());
            data_.hasIfNoneMatch = true;
            break;
        case http::field::if_modified_since:
            data_.ifModifiedSince.assign(value.data(), value.size());
            data_.hasIfModifiedSince = true;
            break;
        case http::field::expect:
            data_.expectContinue = boost::beast::iequals(value, "100-continue");
            break;
        default:
            break;
        }
    }
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
        if (length) {
            data_.body.reserve(static_cast<std::size_t>(*length));
        }
    }
    std::size_t on_body_impl(boost::beast::string_view body, error_code&) override {
        data_.body.append(body.data(), body.size());
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body, error_code&) override {
        data_.body.append(body.data(), body.size());
        return body.size();
    }
    void on_finish_impl(error_code&) override {}

    RequestData& data_;
};

const char* ReasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

Method ToMethod(http::verb verb) {
    switch (verb) {
    case http::verb::get:
        return Method::Get;
    case http::verb::head:
        return Method::Head;
    case http::verb::post:
        return Method::Post;
    default:
        return Method::Other;
    }
}

// Writes decimal digits without a temporary string. They come out lowest first, so 304 fills the
// array as 4, 0, 3 and is copied backwards. The do loop makes 0 give one digit, and 24 places are
// enough for the 20 digits of a 64-bit value.
void AppendNumber(std::string& out, std::size_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

// The log's view of a target: the path only (a query could carry anything), printable, bounded.
void AppendLoggedPath(std::string& out, std::string_view target) {
    const std::size_t q = target.find('?');
    const std::string_view path = q == std::string_view::npos ? target : target.substr(0, q);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t written = 0;
    for (const char ch : path) {
        if (++written > 256) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(ch);
        // Escaping controls and spaces keeps each request on one line with its columns intact. The
        // percent sign is escaped too, so a path that already holds %20 is logged as %2520 and
        // cannot be confused with one holding a raw space.
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (path.empty()) {
        out.push_back('-');
    }
}

// The log writer, shared by all workers. Workers hand over whole buffers and never wait for the sink:
// one thread of its own writes them, so that a slow disk (a full page cache throttling writers, say)
// delays the log, not the answers. Should the writer fall more than kMaxQueued bytes behind, further
// lines are counted and the count is logged instead.
class LogSink {
public:
    explicit LogSink(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
        writer_ = std::thread([this] { Run(); });
    }
    // Run looks at the queue before it obeys stop_, so chunks handed over earlier are still
    // written. Callers of Write must be gone by now.
    ~LogSink() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    void Write(std::string&& chunk) {
        if (chunk.empty()) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // Past the limit the chunk is refused whole, and its newlines are counted since each
            // log line ends in one. queuedBytes_ covers queue_ only; the batch being written has
            // already been taken off.
            if (queuedBytes_ + chunk.size() > kMaxQueued) {
                for (const char c : chunk) {
                    dropped_ += c == '\n' ? 1 : 0;
                }
                return;
            }
            queuedBytes_ += chunk.size();
            queue_.push_back(std::move(chunk));
        }
        wake_.notify_one();
    }

    // Returns once everything handed over so far has reached the sink.
    void Drain() {
        std::unique_lock lock(mutex_);
        // An empty queue is not enough: Run takes the batch out before it writes it, and writing_
        // covers that gap.
        idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
    }

private:
    static constexpr std::size_t kMaxQueued = 64 * 1024 * 1024;

    void Run() {
        std::vector<std::string> batch;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty() && stop_) {
                return;
            }
            batch.swap(queue_);
            queuedBytes_ = 0;
            const uint64_t dropped = std::exchange(dropped_, 0);
            writing_ = true;
            // The lock is released while the sink runs, which is what lets Write return quickly
            // when the sink is slow. This object calls sink_ on this thread alone, so its calls do
            // not overlap.
            lock.unlock();
            for (const std::string& chunk : batch) {
                sink_(chunk);
            }
            if (dropped > 0) {
                sink_("log: " + std::to_string(dropped) +
                      " request lines dropped, the log could not keep up\n");
            }
            batch.clear();
            lock.lock();
            writing_ = false;
            if (queue_.empty()) {
                idle_.notify_all();
            }
        }
    }

    std::function<void(std::string_view)> sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    uint64_t dropped_ = 0;
    bool writing_ = false;
    bool stop_ = false;
    std::thread writer_;
};

class Worker;

// One client connection. It is owned by the handler of its pending operation, which holds a
// shared_ptr, and it dies when a handler returns without starting another. The Worker keeps only a
// raw pointer, for time-outs and shutdown. At most one read or write is pending at a time, so the
// buffers are not used by two at once.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Worker& worker, tcp::socket socket, const tcp::endpoint& peer);
    ~Connection();
    void Start();
    // Closing makes the pending operation finish with an error, and its handler then lets go of
    // the object. The handler does not run inside this call, so the Worker can call it while
    // walking its set.
    void Close() {
        error_code ignored;
        socket_.close(ignored);
    }
    Clock::time_point Deadline() const { return deadline_; }

private:
    void Process();
    void ReadMore();
    void Dispatch();
    void Fail(int status);
    void Compose(const Reply& reply, bool keepAlive);
    void Written(error_code ec, std::size_t bytes);
    void Shutdown();
    void Linger();

    Worker& worker_;
    tcp::socket socket_;
    boost::beast::flat_static_buffer<16 * 1024> buffer_;
    RequestData data_;
    std::optional<RequestParser> parser_;
    // reply_ and head_ are members because a write refers to their memory until Written runs.
    Reply reply_;
    std::string head_;
    std::string error_;
    char peer_[INET6_ADDRSTRLEN] = "-";
    Clock::time_point deadline_{};
    Clock::time_point started_{};
    bool continueSent_ = false;
    bool keepAlive_ = true;
    int status_ = 0;
    bool linger_ = false;
};

// One thread with everything it needs. OpenStore and Listen run on the starting thread, before
// Run; after that the fields belong to the worker's thread, and only RequestStop and Join are
// called from outside.
class Worker {
public:
    Worker(const ServerOptions& options, LogSink& log, const FilesRoot& files)
        : options_(options), log_(log), files_(files), acceptor_(ioc_), tick_(ioc_) {
        logBuffer_.reserve(64 * 1024);
    }

    void OpenStore() {
        std::unique_ptr<Store> store = options_.storeFactory ? options_.storeFactory()
                                       : !options_.store.empty()
                                           ? backend::OpenStore(options_.store)
                                           : std::make_unique<SqliteStore>(options_.database);
        ServiceOptions so;
        so.eea = options_.eea;
        so.maxFields = options_.maxFields;
        so.cache = options_.cache;
        service_ = std::make_unique<Service>(std::move(store), files_, so);
    }

    // Binds the worker's own listening socket on the shared port.
    uint16_t Listen(const tcp::endpoint& endpoint) {
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        // Lets the workers' sockets bind the same address and port, with the kernel spreading
        // connections over them. It must be set on every one of them before bind.
        acceptor_.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true));
        acceptor_.bind(endpoint);
        // Inherited by every accepted socket: no setsockopt per connection.
        acceptor_.set_option(tcp::no_delay(true));
        // Wake the worker only once a request's first bytes are there (HTTP clients speak first):
        // no empty read and no extra trip through epoll per new connection.
        error_code ignored;
        acceptor_.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_DEFER_ACCEPT>(5), ignored);
        acceptor_.listen(asio::socket_base::max_listen_connections);
        return acceptor_.local_endpoint().port();
    }

    void Run() {
        thread_ = std::thread([this] {
            // Both calls queue work before run() starts, which would otherwise return at once. The
            // last flush hands over lines that no tick will pick up any more.
            Accept();
            Tick();
            ioc_.run();
            FlushLog();
        });
    }

    // Called from another thread, so the work is posted to the worker's own loop, where stopping_
    // and connections_ can be used without a lock. Once the acceptor, the timer and the sockets
    // are closed, their handlers end without starting new work and run() returns.
    void RequestStop() {
        asio::post(ioc_, [this] {
            stopping_ = true;
            error_code ignored;
            acceptor_.close(ignored);
            tick_.cancel();
            for (Connection* c : connections_) {
                c->Close();
            }
        });
    }

    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // --- for connections ---
    asio::io_context& Context() { return ioc_; }
    Service& Svc() { return *service_; }
    const ServerOptions& Options() const { return options_; }
    bool Stopping() const { return stopping_; }
    void Add(Connection* c) { connections_.insert(c); }
    void Remove(Connection* c) { connections_.erase(c); }

    // The Date header's value, formatted once per second.
    std::string_view Date() {
        // The returned view points into date_, which a later second overwrites, so callers have to
        // copy it at once, as Compose does.
        const std::time_t now = std::time(nullptr);
        if (now != dateSecond_) {
            dateSecond_ = now;
            date_ = HttpDate(now);
        }
        return date_;
    }

    void LogRequest(std::string_view peer, std::string_view method, std::string_view target, int status,
                    Clock::duration took, std::size_t bytes) {
        if (!options_.logRequests) {
            return;
        }
        AppendTimestamp();
        logBuffer_ += peer;
        logBuffer_.push_back(' ');
        logBuffer_ += method;
        logBuffer_.push_back(' ');
        AppendLoggedPath(logBuffer_, target);
        logBuffer_.push_back(' ');
        AppendNumber(logBuffer_, static_cast<std::size_t>(status));
        logBuffer_.push_back(' ');
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%lld.%03lldms ", static_cast<long long>(us / 1000),
                      static_cast<long long>(us % 1000));
        logBuffer_ += buffer;
        AppendNumber(logBuffer_, bytes);
        logBuffer_ += "B\n";
        if (logBuffer_.size() >= 32 * 1024) {
            FlushLog();
        }
    }

    // Flushes right away, unlike LogRequest, so an error is passed on without waiting for the next
    // tick. Errors are logged even when request logging is off.
    void LogError(std::string_view what) {
        AppendTimestamp();
        logBuffer_ += "error: ";
        logBuffer_ += what;
        logBuffer_.push_back('\n');
        FlushLog();
    }

private:
    void AppendTimestamp() {
        const auto now = std::chrono::system_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        const std::time_t second = static_cast<std::time_t>(ms / 1000);
        if (second != stampSecond_) {
            stampSecond_ = second;
            struct tm tm {};
            gmtime_r(&second, &tm);
            char buffer[96];
            std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            stamp_ = buffer;
        }
        char millis[16];
        std::snprintf(millis, sizeof(millis), ".%03dZ ", static_cast<int>(ms % 1000));
        logBuffer_ += stamp_;
        logBuffer_ += millis;
    }

    void FlushLog() {
        if (logBuffer_.empty()) {
            return;
        }
        std::string full;
        full.reserve(64 * 1024);
        full.swap(logBuffer_);
        log_.Write(std::move(full));
    }

    // Keeps one accept pending at a time. peer_ is a single buffer for the client's address, so
    // the new Connection must have formatted it before Accept is called again.
    void Accept() {
        acceptor_.async_accept(ioc_, peer_, [this](error_code ec, tcp::socket socket) {
            if (stopping_ || ec == asio::error::operation_aborted) {
                return;
            }
            if (ec) {
                // Out of descriptors and the like: say so, and try again shortly.
                LogError("accept: " + ec.message());
                // Waiting 50 ms avoids a tight loop, as a lack of descriptors would make the next
                // accept fail at once. The handler's copy of timer keeps the timer alive until it
                // fires.
                auto timer = std::make_shared<asio::steady_timer>(ioc_, std::chrono::milliseconds(50));
                timer->async_wait([this, timer](error_code) {
                    if (!stopping_) {
                        Accept();
                    }
                });
                return;
            }
            // TCP_NODELAY comes from the listening socket (Linux copies it to accepted sockets).
            std::make_shared<Connection>(*this, std::move(socket), peer_)->Start();
            Accept();
        });
    }

    void Tick() {
        tick_.expires_after(std::chrono::milliseconds(100));
        tick_.async_wait([this](error_code ec) {
            // Both tests are needed: cancel() yields an error, but a handler that was already
            // queued when the stop came sees success.
            if (ec || stopping_) {
                return;
            }
            FlushLog();
            // Every tenth tick, about once a second, closes connections past their deadline, so a
            // time-out can be late by roughly that much. The closed ones leave connections_ later,
            // in their destructor.
            if (++ticks_ % 10 == 0) {
                const auto now = Clock::now();
                std::vector<Connection*> late;
                for (Connection* c : connections_) {
                    if (c->Deadline() < now) {
                        late.push_back(c);
                    }
                }
                for (Connection* c : late) {
                    c->Close();
                }
            }
            Tick();
        });
    }

    const ServerOptions& options_;
    LogSink& log_;
    const FilesRoot& files_;
    std::unordered_set<Connection*> connections_;
    std::unique_ptr<Service> service_;
    std::string logBuffer_;
    std::string stamp_;
    std::time_t stampSecond_ = -1;
    std::string date_;
    std::time_t dateSecond_ = -1;
    unsigned ticks_ = 0;
    bool stopping_ = false;
    // Declared after connections_ so that it is destroyed first: handlers still held by the loop
    // can own Connections, whose destructor erases them from that set. The acceptor and the timer
    // come after it because they are built on it.
    asio::io_context ioc_{1};
    tcp::acceptor acceptor_;
    tcp::endpoint peer_;
    asio::steady_timer tick_;
    std::thread thread_;
};

Connection::Connection(Worker& worker, tcp::socket socket, const tcp::endpoint& peer)
    : worker_(worker), socket_(std::move(socket)) {
    // The address from accept(), formatted without an allocation (and without getpeername()).
    const auto* address = peer.data();
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, peer_, sizeof(peer_));
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, peer_,
                    sizeof(peer_));
    }
    head_.reserve(512);
    reply_.body.reserve(1024);
}

// Takes the raw pointer out of the Worker's set, so Tick and RequestStop never meet a dead
// connection.
Connection::~Connection() {
    worker_.Remove(this);
}

// Kept apart from the constructor because shared_from_this() works only once a shared_ptr owns the
// object.
void Connection::Start() {
    worker_.Add(this);
    deadline_ = Clock::now() + worker_.Options().idleTimeout;
    Process();
}

// Pushes the current request as far as the buffered bytes allow, then hands over to a read, a 100
// Continue, an answer or an error. Bytes of a following request stay in buffer_ and are parsed on
// the next round without a read. An empty parser_ marks the start of a request; a half-read one
// keeps its parser and deadline.
void Connection::Process() {
    for (;;) {
        if (!parser_) {
            data_.Clear();
            parser_.emplace(data_);
            parser_->eager(true);
            parser_->header_limit(static_cast<std::uint32_t>(worker_.Options().maxHeaderBytes));
            parser_->body_limit(static_cast<std::uint64_t>(worker_.Options().maxBodyBytes));
            continueSent_ = false;
            // The whole request, however slowly it trickles in, must arrive within the time-out.
            deadline_ = Clock::now() + worker_.Options().idleTimeout;
        }
        if (buffer_.size() == 0) {
            return ReadMore();
        }
        error_code ec;
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more) {
            // The parser used nothing of a full buffer, so one piece of the request exceeds 16
            // KiB. Another read would have no room and could never complete it.
            if (buffer_.size() == buffer_.max_size()) {
                return Fail(431);
            }
            if (parser_->is_header_done() && data_.expectContinue && !continueSent_) {
                break; // answer 100 Continue before waiting for the body
            }
            return ReadMore();
        }
        if (ec == http::error::body_limit) {
            return Fail(413);
        }
        if (ec == http::error::header_limit) {
            return Fail(431);
        }
        if (ec) {
            return Fail(400);
        }
        if (parser_->is_done()) {
            return Dispatch();
        }
        if (parser_->is_header_done() && data_.expectContinue && !continueSent_) {
            break;
        }
        if (used == 0) {
            return ReadMore();
        }
    }
    // Expect: 100-continue on a request whose size is acceptable.
    continueSent_ = true;
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this()](error_code ec, std::size_t) {
                          if (ec) {
                              return self->Close();
                          }
                          self->Process();
                      });
}

void Connection::ReadMore() {
    if (worker_.Stopping()) {
        return Close();
    }
    socket_.async_read_some(buffer_.prepare(buffer_.max_size() - buffer_.size()),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                                if (ec) {
                                    // End of stream between requests is the normal end of keep-alive.
                                    return self->Close();
                                }
                                self->buffer_.commit(n);
                                self->Process();
                            });
}

// Answers a request that could not be parsed or is too large, without asking the Service. The
// connection cannot go on afterwards, because it is unknown where the next request would begin.
void Connection::Fail(int status) {
    reply_.Clear();
    reply_.status = status;
    reply_.contentType = "text/plain; charset=utf-8";
    reply_.body = ReasonPhrase(status);
    started_ = Clock::now();
    status_ = status;
    Compose(reply_, false);
    keepAlive_ = false;
    // The client may still be sending the rest of a refused request: read and drop it after the
    // answer, so that closing does not reset the connection before the client has read the answer.
    linger_ = true;
    std::array<asio::const_buffer, 2> buffers = {asio::buffer(head_), asio::buffer(reply_.body)};
    asio::async_write(socket_, buffers, [self = shared_from_this()](error_code ec, std::size_t bytes) {
        self->Written(ec, bytes);
    });
}

void Connection::Dispatch() {
    started_ = Clock::now();
    Request request;
    request.method = ToMethod(data_.method);
    request.target = data_.target;
    request.body = data_.body;
    request.contentType = data_.contentType;
    request.ifNoneMatch = data_.ifNoneMatch;
    request.ifModifiedSince = data_.ifModifiedSince;
    request.hasIfNoneMatch = data_.hasIfNoneMatch;
    request.hasIfModifiedSince = data_.hasIfModifiedSince;
    reply_.Clear();
    error_.clear();
    // Runs to its end on the worker's thread, so this worker's other connections wait for it.
    worker_.Svc().Handle(request, reply_, error_);
    if (!error_.empty()) {
        worker_.LogError(error_);
    }
    status_ = reply_.status;
    // keep_alive() covers both the version's default and the Connection header. During a stop the
    // answer says close, so the client does not expect to send more.
    keepAlive_ = parser_->keep_alive() && !worker_.Stopping();
    Compose(reply_, keepAlive_);
    // No body goes out for HEAD, 204 and 304, though Compose still announces a length for HEAD.
    const bool sendBody =
        request.method != Method::Head && !reply_.headOnly && reply_.status != 204 && reply_.status != 304;
    std::array<asio::const_buffer, 2> buffers = {asio::buffer(head_),
                                                 sendBody ? asio::buffer(reply_.body) : asio::const_buffer()};
    // A new period for the answer, as the earlier one was for receiving the request. The whole
    // write has to end within it.
    deadline_ = Clock::now() + worker_.Options().idleTimeout;
    asio::async_write(socket_, buffers, [self = shared_from_this()](error_code ec, std::size_t bytes) {
        self->Written(ec, bytes);
    });
}

void Connection::Compose(const Reply& reply, bool keepAlive) {
    head_.clear();
    head_ += "HTTP/1.1 ";
    AppendNumber(head_, static_cast<std::size_t>(reply.status));
    head_.push_back(' ');
    head_ += ReasonPhrase(reply.status);
    head_ += "\r\nServer: lumo-backend\r\nDate: ";
    head_ += worker_.Date();
    head_ += "\r\n";
    // These two statuses have no body by definition, so they get no Content-Type or
    // Content-Length.
    if (reply.status != 204 && reply.status != 304) {
        if (!reply.contentType.empty()) {
            head_ += "Content-Type: ";
            head_ += reply.contentType;
            head_ += "\r\n";
        }
        head_ += "Content-Length: ";
        AppendNumber(head_, reply.headOnly ? reply.bodyLength : reply.body.size());
        head_ += "\r\n";
    }
    // Inserted as it stands: each line in it must end in CRLF, or it would run into what follows.
    head_ += reply.headers;
    // HTTP/1.1 stays open by default and needs no header for it; HTTP/1.0 closes by default and
    // must be told.
    if (!keepAlive) {
        head_ += "Connection: close\r\n";
    } else if (data_.version == 10) {
        head_ += "Connection: keep-alive\r\n";
    }
    head_ += "\r\n";
}

void Connection::Written(error_code ec, std::size_t bytes) {
    // Logged before the error check, so a broken write is recorded too, and before the next
    // request overwrites data_. A request that failed before its target was read is shown with "-"
    // as its method. bytes counts header and body.
    worker_.LogRequest(peer_, data_.target.empty() ? std::string_view("-") : http::to_string(data_.method),
                       data_.target, status_, Clock::now() - started_, bytes);
    if (ec) {
        return Close();
    }
    if (!keepAlive_) {
        return Shutdown();
    }
    if (reply_.body.capacity() > 256 * 1024) {
        std::string().swap(reply_.body); // a large file was sent: do not keep its buffer
    }
    // Dropping the parser tells Process to begin a new request; it looks at buffer_ first, where a
    // pipelined one may be waiting.
    parser_.reset();
    Process();
}

void Connection::Shutdown() {
    error_code ignored;
    if (!linger_) {
        // The whole request was read: closing sends the FIN, with no reset (one system call less
        // per connection than shutdown and close, which counts when every launch connects anew).
        socket_.close(ignored);
        return;
    }
    // Sends the end of stream while the receiving side stays open. The two seconds limit how long
    // a client can hold the connection with leftover data; Tick enforces them.
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    deadline_ = Clock::now() + std::chrono::seconds(2);
    Linger();
}

// The bytes read are never committed, so every round reuses the same space. It ends when the
// client closes, an error comes up or the Worker closes the socket.
void Connection::Linger() {
    buffer_.consume(buffer_.size());
    socket_.async_read_some(buffer_.prepare(buffer_.max_size()),
                            [self = shared_from_this()](error_code ec, std::size_t) {
                                if (ec) {
                                    return self->Close();
                                }
                                self->Linger();
                            });
}

} // namespace

class Server::Impl {
public:
    explicit Impl(ServerOptions o) : options(std::move(o)) {
        if (!options.logSink) {
            options.logSink = [](std::string_view chunk) {
                std::size_t done = 0;
                while (done < chunk.size()) {
                    const ssize_t n = ::write(2, chunk.data() + done, chunk.size() - done);
                    if (n <= 0) {
                        return;
                    }
                    done += static_cast<std::size_t>(n);
                }
            };
        }
        log = std::make_unique<LogSink>(options.logSink);
    }

    ServerOptions options;
    std::unique_ptr<LogSink> log;
    std::unique_ptr<FilesRoot> files;
    // Declared after options, log and files, so it is destroyed before the things its workers
    // refer to.
    std::vector<std::unique_ptr<Worker>> workers;
    uint16_t port = 0;
    bool running = false;
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() {
    Stop();
}

// A second call while running does nothing. A failed call leaves running false and no workers
// behind, so it can be tried again on the same object.
void Server::Start() {
    Impl& s = *impl_;
    if (s.running) {
        return;
    }
    if (s.options.files.empty()) {
        throw std::runtime_error("server: no files folder given");
    }
    if (!s.options.storeFactory && s.options.store.empty() && s.options.database.empty()) {
        throw std::runtime_error("server: no database given");
    }
    const int threads = s.options.threads > 0
                            ? s.options.threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    s.files = std::make_unique<FilesRoot>(s.options.files);
    // Partial copies of an interrupted `file add` are never served; they go here too.
    if (const std::size_t removed = s.files->RemovePartialFiles(); removed > 0) {
        s.log->Write("files: removed " + std::to_string(removed) +
                     " partial file(s) of interrupted copies\n");
    }
    error_code ec;
    // Accepts a numeric address only; names are not resolved, so "localhost" is refused.
    const auto address = asio::ip::make_address(s.options.host, ec);
    if (ec) {
        throw std::runtime_error("server: not an IP address: " + s.options.host);
    }
    try {
        uint16_t port = s.options.port;
        // The probe closes at the end of this block, before the workers bind. Port 0 needs no
        // probe, because the system then picks a free port.
        if (port != 0) {
            // SO_REUSEPORT would let us share a port that another server (another lumo-backend,
            // say) already listens on; a plain bind first finds out.
            asio::io_context probeContext;
            tcp::acceptor probe(probeContext);
            probe.open(address.is_v6() ? tcp::v6() : tcp::v4());
            probe.set_option(asio::socket_base::reuse_address(true));
            probe.bind(tcp::endpoint(address, port));
        }
        for (int i = 0; i < threads; ++i) {
            auto worker = std::make_unique<Worker>(s.options, *s.log, *s.files);
            worker->OpenStore();
            // Feeds the bound port to the next round: with port 0 the first worker may get 40000,
            // and the rest then bind 40000 as well.
            port = worker->Listen(tcp::endpoint(address, port));
            s.workers.push_back(std::move(worker));
        }
        s.port = port;
    } catch (const boost::system::system_error& e) {
        s.workers.clear();
        throw std::runtime_error("server: cannot listen on " + s.options.host + ":" +
                                 std::to_string(s.options.port) + ": " + e.code().message());
    } catch (...) {
        s.workers.clear();
        throw;
    }
    // Threads start after the last worker is listening, so the error paths above have no running
    // thread to stop.
    for (auto& w : s.workers) {
        w->Run();
    }
    s.running = true;
}

// All workers are asked before any is joined, so they wind down at the same time. Each flushes its
// log before its thread ends, which is why Drain comes after the joins.
void Server::Stop() {
    Impl& s = *impl_;
    if (!s.running) {
        return;
    }
    for (auto& w : s.workers) {
        w->RequestStop();
    }
    for (auto& w : s.workers) {
        w->Join();
    }
    s.workers.clear();
    s.log->Drain();
    s.running = false;
}

uint16_t Server::Port() const {
    return impl_->port;
}

std::string Server::BaseUrl() const {
    const std::string& host = impl_->options.host;
    // An IPv6 address contains colons and needs brackets to be told apart from the port.
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(impl_->port);
}

int Server::Threads() const {
    return static_cast<int>(impl_->workers.size());
}

} // namespace backend
