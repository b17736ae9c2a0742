// The HTTP module: HttpClient's transfers on libcurl's multi interface, built as the shared module
// lumo_http_curl that HttpModule opens (see HttpTransport.h). Only its entry point is exported.
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "engine/net/HttpRequestState.h"
#include "engine/net/HttpTransport.h"
#include "engine/net/WWWForm.h"

// Contents:
//   process-wide curl set-up
//   Transfer: what one easy handle carries while it runs, and its curl callbacks
//   outcome texts: turning curl codes and HTTP statuses into result + error
//   option set-up of one transfer
//   CurlTransfers: handle pool, admission a few per frame, detaching; Start, Poll, Cancel
//   CurlTransport and the module's entry point

namespace engine {

namespace {

constexpr std::string_view AbortedText = "Request aborted";
constexpr std::string_view TooLargeText = "Response body exceeds the size limit";
constexpr std::string_view SetupFailedText = "Cannot set up the request";

// curl_global_init must run once before any handle and is not safe to race, so the module's entry
// point does it, once. It is never undone: the module stays open to the end of the process.
bool CurlReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct Transfer {
    std::shared_ptr<HttpRequestState> state;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::size_t maxBodyBytes = 0;
    bool bodyTooLarge = false;
    bool bodyReserved = false;
    std::string statusLine; // of the last reply, so a followed redirect does not leave its own
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
};

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    auto& body = transfer.state->body;
    if (transfer.maxBodyBytes != 0 && n > transfer.maxBodyBytes - body.size()) {
        // Content-Length is checked before the body starts (CURLOPT_MAXFILESIZE); this catches
        // chunked and compressed replies, which only show their size as they arrive.
        transfer.bodyTooLarge = true;
        return 0; // anything but n ends the transfer with CURLE_WRITE_ERROR
    }
    // No exception may cross back into curl's C code; a failed allocation ends the transfer instead
    // ("Failed to store response body").
    try {
        if (!transfer.bodyReserved) {
            transfer.bodyReserved = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0) {
                // The announced length is only a hint from the server, so the reservation is capped.
                constexpr size_t reserveCap = 16u * 1024u * 1024u;
                body.reserve(std::min(static_cast<size_t>(length), reserveCap));
            }
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(data);
        body.insert(body.end(), bytes, bytes + n);
    } catch (...) {
        return 0;
    }
    return n;
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
        transfer.statusLine.assign(line);
        transfer.state->responseHeaders.clear(); // a followed redirect's headers are not the reply's
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        transfer.state->responseHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return n;
}

std::string_view ReasonPhrase(long code) {
    switch (code) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return {};
    }
}

// The status line as the server sent it ("HTTP/1.1 404 Not Found"). HTTP/2 replies carry no
// reason phrase, so the usual one is added to keep the text readable.
std::string StatusText(std::string_view statusLine, long code) {
    std::string text = statusLine.empty() ? "HTTP " + std::to_string(code) : std::string(statusLine);
    const size_t firstSpace = text.find(' ');
    const bool hasReason =
        firstSpace != std::string::npos && text.find(' ', firstSpace + 1) != std::string::npos;
    const std::string_view reason = ReasonPhrase(code);
    if (!hasReason && !reason.empty()) {
        text.push_back(' ');
        text.append(reason);
    }
    return text;
}

struct Outcome {
    WebResult result;
    std::string error;
};

Outcome TransportOutcome(CURLcode code, const Transfer& transfer) {
    auto connection = [](std::string_view text) {
        return Outcome{WebResult::ConnectionError, std::string(text)};
    };
    auto data = [](std::string_view text) {
        return Outcome{WebResult::DataProcessingError, std::string(text)};
    };
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return connection("Cannot connect to destination host");
    case CURLE_COULDNT_RESOLVE_HOST:
        return connection("Cannot resolve destination host");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return connection("Cannot resolve proxy");
    case CURLE_OPERATION_TIMEDOUT:
        return connection("Request timeout");
    case CURLE_URL_MALFORMAT:
        return connection("Malformed URL");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return connection("Unsupported protocol");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return connection("Unable to complete SSL connection");
    case CURLE_SEND_ERROR:
        return connection("Failed to transmit data");
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return connection("Failed to receive data");
    case CURLE_GOT_NOTHING:
        return connection("Received no data in response");
    case CURLE_OUT_OF_MEMORY:
        return connection("Out of memory");
    case CURLE_TOO_MANY_REDIRECTS:
        return Outcome{WebResult::ProtocolError, "Redirect limit exceeded"};
    case CURLE_FILESIZE_EXCEEDED:
        return data(TooLargeText);
    case CURLE_WRITE_ERROR:
        return data(transfer.bodyTooLarge ? TooLargeText : "Failed to store response body");
    case CURLE_BAD_CONTENT_ENCODING:
        return data("Failed to decode response body");
    default:
        return connection(transfer.errorBuffer[0] != '\0' ? std::string_view(transfer.errorBuffer.data())
                                                          : std::string_view(curl_easy_strerror(code)));
    }
}

void MarkAborted(HttpRequestState& state) {
    state.result = WebResult::ConnectionError;
    state.error = AbortedText;
    state.body.clear();
    state.isDone = true;
}

// Writes the outcome of a finished transfer into its state.
void Fill(Transfer& transfer, CURLcode code) {
    HttpRequestState& state = *transfer.state;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    state.responseCode = status;
    if (code == CURLE_OK && status >= 400) {
        state.result = WebResult::ProtocolError;
        state.error = StatusText(transfer.statusLine, status);
    } else if (code == CURLE_OK) {
        state.result = WebResult::Success;
        state.error.clear();
    } else {
        Outcome outcome = TransportOutcome(code, transfer);
        state.result = outcome.result;
        state.error = std::move(outcome.error);
        if (state.result != WebResult::ProtocolError) {
            // A cut-off body is worse than none: nobody should parse half a reply.
            state.body.clear();
            state.body.shrink_to_fit();
        }
    }
    state.isDone = true;
}

// Sets every option of `transfer`'s easy handle from its state and the client's settings. False when
// an option is refused or a header line is unsafe.
bool Configure(Transfer& transfer, const HttpClientSettings& settings) {
    CURL* easy = transfer.easy;
    const HttpRequestState& state = *transfer.state;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };

    set(CURLOPT_URL, state.url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    set(CURLOPT_NOSIGNAL, 1L);
    // Only the web: a redirect from a hostile server must not reach file:// or other schemes.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, settings.maxRedirects > 0 ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, static_cast<long>(settings.maxRedirects));
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundlePath.empty()) {
        set(CURLOPT_CAINFO, settings.caBundlePath.c_str());
    }
    set(CURLOPT_USERAGENT, settings.userAgent.c_str());
    set(CURLOPT_ACCEPT_ENCODING,
        ""); // every encoding curl can decode; the size cap applies after decoding
    if (transfer.maxBodyBytes != 0) {
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBodyBytes));
    }
    set(CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    set(CURLOPT_ERRORBUFFER, transfer.errorBuffer.data());

    if (state.method == HttpMethod::Post) {
        set(CURLOPT_POST, 1L);
        // The size goes first so that the copy is binary-safe rather than up to a zero byte.
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state.requestBody.size()));
        set(CURLOPT_COPYPOSTFIELDS, state.requestBody.c_str());
        const std::string type =
            state.contentType.empty() ? std::string(WWWForm::ContentType) : state.contentType;
        // An empty Expect saves the 100-continue round trip curl would make for larger bodies.
        for (const std::string& line : {"Content-Type: " + type, std::string("Expect:")}) {
            curl_slist* extended = curl_slist_append(transfer.headers, line.c_str());
            if (extended == nullptr) {
                return false;
            }
            transfer.headers = extended;
        }
        set(CURLOPT_HTTPHEADER, transfer.headers);
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    for (const std::string& line : state.requestHeaders) {
        // A header line with a line break would smuggle a second header (or request).
        if (line.find_first_of("\r\n") != std::string::npos) {
            return false;
        }
        curl_slist* extended = curl_slist_append(transfer.headers, line.c_str());
        if (extended == nullptr) {
            return false;
        }
        transfer.headers = extended;
    }
    if (transfer.headers != nullptr) {
        set(CURLOPT_HTTPHEADER, transfer.headers);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------

class CurlTransfers final : public HttpTransfers {
public:
    explicit CurlTransfers(const HttpClientSettings& clientSettings);
    ~CurlTransfers() override;
    CurlTransfers(const CurlTransfers&) = delete;
    CurlTransfers& operator=(const CurlTransfers&) = delete;

    bool Start(std::shared_ptr<HttpRequestState> state) override;
    void Poll() override;
    bool Cancel(HttpRequestState& state) override;
    std::size_t InFlight() const override { return transfers.size(); }

private:
    HttpClientSettings settings;
    CURLM* multi = nullptr;
    // Every request started and not yet delivered, handed to curl or still waiting its turn.
    std::unordered_map<const HttpRequestState*, std::unique_ptr<Transfer>> transfers;
    // Started but not yet handed to curl, in Start order (see maxStartsPerPoll).
    std::deque<Transfer*> waiting;
    std::vector<CURL*> idleHandles;
    bool delivering = false;

    CURL* AcquireHandle() {
        if (!idleHandles.empty()) {
            CURL* easy = idleHandles.back();
            idleHandles.pop_back();
            return easy;
        }
        return curl_easy_init();
    }

    void ReleaseHandle(CURL* easy) {
        if (idleHandles.size() < settings.handlePoolSize) {
            // Reset drops our options and callback pointers; the connections stay with the multi handle.
            curl_easy_reset(easy);
            idleHandles.push_back(easy);
        } else {
            curl_easy_cleanup(easy);
        }
    }

    // Hands the transfer to curl. False when it cannot even be set up.
    bool Admit(Transfer& transfer) {
        transfer.easy = multi != nullptr ? AcquireHandle() : nullptr;
        if (transfer.easy == nullptr || !Configure(transfer, settings) ||
            curl_multi_add_handle(multi, transfer.easy) != CURLM_OK) {
            Detach(transfer); // removing a handle that was never added is a harmless no-op
            return false;
        }
        return true;
    }

    // Whether curl has anything to do this frame. curl_multi_perform visits every transfer and
    // polls its socket one by one, so with many slow transfers a frame would pay for all of them;
    // one poll over all sockets plus curl's timer answers the same question for much less. This is
    // the test curl's event-driven interface relies on too: a timer or a ready socket.
    bool Due() {
        long timeoutMs = -1;
        if (curl_multi_timeout(multi, &timeoutMs) != CURLM_OK || timeoutMs == 0) {
            return true;
        }
        int ready = 0;
        return curl_multi_wait(multi, nullptr, 0, 0, &ready) != CURLM_OK || ready > 0;
    }

    // Takes the transfer out of the multi handle and gives its easy handle back to the pool.
    void Detach(Transfer& transfer) {
        if (transfer.easy != nullptr) {
            curl_multi_remove_handle(multi, transfer.easy);
            ReleaseHandle(transfer.easy);
            transfer.easy = nullptr;
        }
        curl_slist_free_all(transfer.headers);
        transfer.headers = nullptr;
    }

    // Removes a transfer from our books; the caller still holds the state.
    std::shared_ptr<HttpRequestState> Forget(Transfer& transfer) {
        std::shared_ptr<HttpRequestState> state = transfer.state;
        Detach(transfer);
        transfers.erase(state.get());
        return state;
    }
};

// ---------------------------------------------------------------------------------------------

CurlTransfers::CurlTransfers(const HttpClientSettings& clientSettings) : settings(clientSettings) {
    if (CurlReady()) {
        multi = curl_multi_init();
    }
    if (multi != nullptr) {
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, settings.maxIdleConnections);
    }
}

CurlTransfers::~CurlTransfers() {
    // Taken out first: a dropped callback's captures may call Cancel on us while we tear down.
    auto leaving = std::move(transfers);
    transfers.clear();
    waiting.clear();
    for (auto& [key, transfer] : leaving) {
        Detach(*transfer);
        MarkAborted(*transfer->state);
        auto dropped = std::move(transfer->state->onComplete);
    }
    for (CURL* easy : idleHandles) {
        curl_easy_cleanup(easy);
    }
    if (multi != nullptr) {
        curl_multi_cleanup(multi);
    }
}

bool CurlTransfers::Start(std::shared_ptr<HttpRequestState> state) {
    if (!state || transfers.contains(state.get())) {
        return false;
    }
    state->ResetOutcome();
    auto transfer = std::make_unique<Transfer>();
    transfer->state = state;
    transfer->maxBodyBytes = settings.maxBodyBytes;
    waiting.push_back(transfer.get());
    transfers.emplace(state.get(), std::move(transfer));
    return true;
}

void CurlTransfers::Poll() {
    if (delivering) {
        return;
    }
    std::vector<std::shared_ptr<HttpRequestState>> finished;

    // Admitting a burst of requests in one frame would open and write all their connections in it.
    const std::size_t cap = settings.maxStartsPerPoll;
    for (std::size_t admitted = 0; !waiting.empty() && (cap == 0 || admitted < cap); ++admitted) {
        Transfer& transfer = *waiting.front();
        waiting.pop_front();
        if (!Admit(transfer)) {
            transfer.state->result = WebResult::ConnectionError;
            transfer.state->error = SetupFailedText;
            transfer.state->isDone = true;
            finished.push_back(Forget(transfer));
        }
    }

    // Nothing to advance when idle, so an idle frame costs next to nothing.
    if (transfers.size() > waiting.size() && Due()) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // Read before Forget: the message does not survive removing its handle.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            char* privateData = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
            auto& transfer = *reinterpret_cast<Transfer*>(privateData);
            Fill(transfer, code);
            finished.push_back(Forget(transfer));
        }
    }

    // Callbacks run after the bookkeeping, over our own list, because they start and cancel requests.
    DeliverFinished(finished, delivering);
}

bool CurlTransfers::Cancel(HttpRequestState& state) {
    // Dropping onComplete may release the last outside owner of the state; keep it alive meanwhile.
    const auto keepAlive = state.weak_from_this().lock();
    const auto dropped = std::move(state.onComplete);
    state.onComplete = nullptr;

    const auto it = transfers.find(&state);
    if (it == transfers.end()) {
        return false;
    }
    Transfer* transfer = it->second.get();
    if (const auto queued = std::find(waiting.begin(), waiting.end(), transfer); queued != waiting.end()) {
        waiting.erase(queued);
    }
    const auto forgotten = Forget(*transfer);
    MarkAborted(state);
    return true;
}

// ---------------------------------------------------------------------------------------------

class CurlTransport final : public HttpTransport {
public:
    std::unique_ptr<HttpTransfers> NewTransfers(const HttpClientSettings& settings) override {
        return std::make_unique<CurlTransfers>(settings);
    }

    void SendBlocking(HttpRequestState& state, const HttpClientSettings& settings) override {
        Transfer transfer;
        // Held only for the call: the state belongs to the caller, who waits for it here.
        transfer.state = std::shared_ptr<HttpRequestState>(&state, [](HttpRequestState*) {});
        transfer.maxBodyBytes = settings.maxBodyBytes;
        state.ResetOutcome();
        transfer.easy = curl_easy_init();
        if (transfer.easy == nullptr || !Configure(transfer, settings)) {
            state.result = WebResult::ConnectionError;
            state.error = SetupFailedText;
            state.isDone = true;
        } else {
            const CURLcode code = curl_easy_perform(transfer.easy);
            Fill(transfer, code);
        }
        if (transfer.easy != nullptr) {
            curl_easy_cleanup(transfer.easy);
        }
        curl_slist_free_all(transfer.headers);
    }
};

} // namespace
} // namespace engine

extern "C" __attribute__((visibility("default"))) engine::HttpTransport* lumo_http_transport(int version) {
    if (version != engine::kHttpModuleVersion || !engine::CurlReady()) {
        return nullptr;
    }
    static engine::CurlTransport transport;
    return &transport;
}
