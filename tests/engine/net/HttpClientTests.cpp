/*
 * Fetches over real connections from HTTP and TLS servers on loopback and compares the outcome
 * with what each route is known to send. A test starts requests, then pumps Poll from its own
 * thread until a condition holds or the frame budget runs out, and only then reads the request
 * state. Completion callbacks run inside those Poll calls and append to a list in the fixture,
 * which is how a test tells "called back once" from "ended without a callback". The parameterised
 * suites run one body over a table of rows, so a new case is usually a new row.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequestState.h"
#include "engine/net/WWWForm.h"
#include "tests/engine/net/LoopbackServer.h"
#include "tests/engine/net/SelfSignedCertificate.h"

// Contents:
//   fixture: a loopback server, a recorder of completions, a bounded poll loop
//   outcomes by route (table): bodies, statuses, redirects, size limit
//   transport failures (table), time-out, TLS verification (table)
//   forms
//   cancel, client destruction, callbacks that start and cancel, many at once

namespace {

// Turns a row's `label` into the last part of the test name, such as
// Cases/HttpClientRoute.EndsWithExpectedOutcome/Binary. GoogleTest requires these suffixes to be
// unique within a suite and made of letters, digits and underscores.
template <class Case> std::string CaseLabel(const testing::TestParamInfo<Case>& tested) {
    return tested.param.label;
}

using engine::HttpClient;
using engine::HttpClientSettings;
using engine::HttpRequestState;
using engine::WebResult;
using testing::ElementsAre;
using testing::Pair;
using testing::UnorderedElementsAre;

// Byte i is i % 251, so index 250 holds 250 and index 251 starts again at 0. The loopback server
// computes its /bytes and /chunked bodies by the same formula from offset 0; changing one side
// alone fails the rows that compare them.
std::string Pattern(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

// The first byte is NUL, so a body handled as a C string anywhere on the way would come back
// empty, and the upper half catches any text conversion.
std::string AllByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}

// Returns a fresh copy for each caller, so a test can tighten one field, such as the total
// timeout, without touching the others.
HttpClientSettings TestSettings() {
    HttpClientSettings settings;
    settings.connectTimeout = std::chrono::seconds(2);
    settings.totalTimeout = std::chrono::seconds(5);
    return settings;
}

class HttpClientTest : public testing::Test {
protected:
    // A snapshot taken inside the callback, so it keeps the outcome as the callback saw it even if
    // the state changes later. The raw pointer serves as identity only; holding a shared_ptr here
    // would upset the tests that expect use_count() to be 1.
    struct Completion {
        const HttpRequestState* state;
        WebResult result;
        bool isDone;
    };

    // Starts `state` with a callback that records its completion.
    std::shared_ptr<HttpRequestState> StartRecorded(HttpClient& client,
                                                    std::shared_ptr<HttpRequestState> state) {
        // Captures the fixture but not `state`: a shared_ptr stored in the state's own callback
        // would make the state own itself. The client is a local of the test body, so it is gone
        // before the fixture that `this` points to.
        state->onComplete = [this](HttpRequestState& done) {
            completions.push_back({&done, done.result, done.isDone});
        };
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(client.Start(state));
        return state;
    }

    // Polls like a frame loop until `done` holds; bounded so a lost request fails instead of hanging.
    template <class Predicate>
    static bool PollUntil(HttpClient& client, Predicate done, int maxFrames = 4000) {
        // The predicate is tested right after each Poll, so it sees the effects of that very call,
        // and at least one Poll happens even if the condition already holds. The default 4000
        // frames sleep at least 1 ms each, which gives a request four seconds or more.
        for (int frame = 0; frame < maxFrames; ++frame) {
            client.Poll();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static bool PollUntilIdle(HttpClient& client) {
        // InFlight counts a request from Start onwards, including those not yet handed over for
        // sending, so zero means that nothing is left waiting either.
        return PollUntil(client, [&] { return client.InFlight() == 0; });
    }

    // Returns the state even when polling ran out of frames, so the caller's own checks still run
    // and show how far the request got.
    std::shared_ptr<HttpRequestState> Fetch(HttpClient& client, std::shared_ptr<HttpRequestState> state) {
        StartRecorded(client, state);
        EXPECT_TRUE(PollUntilIdle(client)) << state->url;
        return state;
    }

    // Matches by address, so the state must still be alive when this is called; a freed one could
    // share its address with a later request.
    int CompletionsOf(const HttpRequestState& state) const {
        int count = 0;
        for (const auto& completion : completions) {
            count += completion.state == &state ? 1 : 0;
        }
        return count;
    }

    // Each test has a server of its own, so its request log and held count start from nothing and
    // exact counts can be checked.
    tests::LoopbackServer server;
    std::vector<Completion> completions;
};

// ---------------------------------------------------------------------------------------------

struct RouteCase {
    const char* label;
    const char* path;
    // Zero stands for no limit in these rows; any other value is the largest body that is still
    // accepted.
    size_t maxBodyBytes;
    WebResult result;
    int64_t responseCode;
    std::string error;
    // Empty in the rows that exceed the limit: the client is expected to drop what it had already
    // received rather than hand over a truncated body.
    std::string body;
};

class HttpClientRoute : public HttpClientTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(HttpClientRoute, EndsWithExpectedOutcome) {
    const RouteCase& c = GetParam();
    HttpClientSettings settings = TestSettings();
    settings.maxBodyBytes = c.maxBodyBytes;
    // Sits between the two redirect rows: /redirect/3 needs three hops and arrives, while
    // /redirect/9 would need nine and has to end on one of the 302 replies.
    settings.maxRedirects = 5;
    HttpClient client(settings);

    auto state = Fetch(client, HttpRequestState::Get(server.Url(c.path)));

    EXPECT_TRUE(state->isDone);
    EXPECT_EQ(state->result, c.result);
    EXPECT_EQ(state->responseCode, c.responseCode);
    EXPECT_EQ(state->error, c.error);
    // The size is compared on its own, and the content below only as a boolean, so a mismatch in a
    // 64 KiB binary body reports two numbers and a sentence instead of dumping both bodies.
    EXPECT_EQ(state->body.size(), c.body.size());
    EXPECT_TRUE(state->Text() == c.body) << "body differs from what the server sent";
    // Must stop the test on failure, because the lines below index the first element.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].state, state.get());
    EXPECT_EQ(completions[0].result, c.result);
    EXPECT_TRUE(completions[0].isDone);
}

constexpr size_t NoLimit = 0;
// Compared in full with the client's error text, so rewording the message there means changing it
// here.
const std::string TooLarge = "Response body exceeds the size limit";

// The limit is inclusive: 4096 bytes pass a limit of 4096 and 4097 do not. /bytes announces its
// length up front while /chunked does not, so there the excess shows only as data arrives; 65537
// bytes come as sixteen blocks of 4096 and a last one of a single byte, which alone breaks the
// limit. Rows over the limit still expect code 200, because the status line came before the body,
// and the 404 and 500 rows keep the body the server sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientRoute,
    testing::Values(
        RouteCase{"Text", "/text", NoLimit, WebResult::Success, 200, "", tests::LoopbackServer::TextBody()},
        RouteCase{"Binary", "/binary", NoLimit, WebResult::Success, 200, "", AllByteValues()},
        RouteCase{"NoContent", "/status/204", NoLimit, WebResult::Success, 204, "", ""},
        RouteCase{"NotFound", "/status/404", NoLimit, WebResult::ProtocolError, 404, "HTTP/1.1 404 Not Found",
                  "status 404"},
        RouteCase{"ServerError", "/status/500", NoLimit, WebResult::ProtocolError, 500,
                  "HTTP/1.1 500 Internal Server Error", "status 500"},
        RouteCase{"RedirectsFollowed", "/redirect/3", NoLimit, WebResult::Success, 200, "", "arrived"},
        RouteCase{"RedirectLimit", "/redirect/9", NoLimit, WebResult::ProtocolError, 302,
                  "Redirect limit exceeded", ""},
        RouteCase{"LengthAtLimit", "/bytes/4096", 4096, WebResult::Success, 200, "", Pattern(4096)},
        RouteCase{"LengthOverLimit", "/bytes/4097", 4096, WebResult::DataProcessingError, 200, TooLarge, ""},
        RouteCase{"ChunkedAtLimit", "/chunked/65536", 65536, WebResult::Success, 200, "", Pattern(65536)},
        RouteCase{"ChunkedOneOver", "/chunked/65537", 65536, WebResult::DataProcessingError, 200, TooLarge,
                  ""},
        RouteCase{"ChunkedFarOver", "/chunked/4194304", 65536, WebResult::DataProcessingError, 200, TooLarge,
                  ""}),
    CaseLabel<RouteCase>);

// ---------------------------------------------------------------------------------------------

struct FailureCase {
    const char* label;
    // May contain the marker {closed}, which the test body swaps for a port number; the other rows
    // are used as they stand.
    std::string url;
    std::string error;
};

class HttpClientFailure : public HttpClientTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(HttpClientFailure, IsAConnectionError) {
    std::string url = GetParam().url;
    if (const size_t at = url.find("{closed}"); at != std::string::npos) {
        // Chosen now rather than at registration, so no server started since can have taken it.
        url.replace(at, 8, std::to_string(tests::ClosedLoopbackPort()));
    }
    HttpClient client(TestSettings());
    auto state = Fetch(client, HttpRequestState::Get(url));

    EXPECT_EQ(state->result, WebResult::ConnectionError);
    EXPECT_EQ(state->error, GetParam().error);
    // Zero means that no status line was ever received, which sets these failures apart from an
    // error reply by a server.
    EXPECT_EQ(state->responseCode, 0);
    EXPECT_TRUE(state->body.empty());
    EXPECT_EQ(CompletionsOf(*state), 1);
}

// Port 99999 lies above 65535, the highest TCP port, so that row has to fail while the URL is
// parsed, before any connection is tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientFailure,
    testing::Values(FailureCase{"Refused", "http://127.0.0.1:{closed}/text",
                                "Cannot connect to destination host"},
                    // Only http and https may be fetched, so a server cannot point us at local files.
                    FailureCase{"FileScheme", "file:///etc/hostname", "Unsupported protocol"},
                    FailureCase{"BadPort", "http://127.0.0.1:99999/text", "Malformed URL"}),
    CaseLabel<FailureCase>);

TEST_F(HttpClientTest, SlowServerTimesOut) {
    HttpClientSettings settings = TestSettings();
    // Well below the five seconds for which /hold may park a request, so the client's timeout is
    // sure to come first. The fixture's server lets the parked handler go when it is destroyed.
    settings.totalTimeout = std::chrono::milliseconds(300);
    HttpClient client(settings);

    auto state = Fetch(client, HttpRequestState::Get(server.Url("/hold")));

    EXPECT_EQ(state->result, WebResult::ConnectionError);
    EXPECT_EQ(state->error, "Request timeout");
    EXPECT_EQ(CompletionsOf(*state), 1);
    EXPECT_EQ(server.Requests().size(), 1u); // it did reach the server: the reply was what was late
}

// A TLS server on 127.0.0.1 whose certificate no system trust store knows.
class TlsLoopbackServer {
public:
    // The certificate names `certifiedAddress`; the server listens on 127.0.0.1 whatever it says.
    explicit TlsLoopbackServer(const std::string& certifiedAddress) : certificate(certifiedAddress) {
        server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(tests::LoopbackServer::TextBody(), "text/plain");
        });
        // Binding happens before the thread starts, so `port` is settled by the time Url can be
        // called, and the system picks a free one.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits for the accept loop, so that neither an early request nor an early stop() meets a
        // server that is not running yet.
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~TlsLoopbackServer() {
        // stop() makes listen_after_bind return; joining first would wait for ever, and destroying
        // a joinable thread would end the process.
        server.stop();
        thread.join();
    }

    std::string Url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port) + path;
    }
    const tests::SelfSignedCertificate& Certificate() const { return certificate; }

private:
    // Must stay declared before `server`, whose initialiser reads the certificate and key from it:
    // members are initialised in the order of declaration.
    tests::SelfSignedCertificate certificate;
    httplib::SSLServer server{certificate.Certificate(), certificate.Key()};
    std::thread thread;
    int port = -1;
};

struct TlsCase {
    const char* label;
    const char* certifiedAddress;
    // When true, the server's own certificate is written to a PEM file and given to the client as
    // its CA bundle; when false, the client keeps its default trust settings.
    bool trustServerCertificate;
    WebResult result;
    std::string error;
    std::string body;
};

class HttpClientTls : public HttpClientTest, public testing::WithParamInterface<TlsCase> {};

// Verification is always on: an unknown certificate is refused, and so is a trusted one that names
// another host; trusting the right certificate is the only way in.
TEST_P(HttpClientTls, ServerCertificateIsVerified) {
    TlsLoopbackServer tlsServer(GetParam().certifiedAddress);
    HttpClientSettings settings = TestSettings();
    // The process id in the name keeps test processes that run at the same time from overwriting
    // or deleting each other's bundle.
    const auto bundle =
        std::filesystem::temp_directory_path() / ("lumo-net-test-ca-" + std::to_string(::getpid()) + ".pem");
    if (GetParam().trustServerCertificate) {
        tlsServer.Certificate().WritePem(bundle);
        settings.caBundlePath = bundle.string();
    }
    HttpClient client(settings);
    auto state = Fetch(client, HttpRequestState::Get(tlsServer.Url("/text")));
    // Removed only after the fetch, as the client may not open the bundle before it connects.
    // Removing a file that does not exist is no error, so the row that wrote none passes through
    // here as well.
    std::filesystem::remove(bundle);

    EXPECT_EQ(state->result, GetParam().result);
    EXPECT_EQ(state->error, GetParam().error);
    EXPECT_EQ(state->Text(), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpClientTls,
                         testing::Values(TlsCase{"Untrusted", "127.0.0.1", false, WebResult::ConnectionError,
                                                 "Unable to complete SSL connection", ""},
                                         TlsCase{"TrustedOtherHost", "127.0.0.2", true,
                                                 WebResult::ConnectionError,
                                                 "Unable to complete SSL connection", ""},
                                         TlsCase{"Trusted", "127.0.0.1", true, WebResult::Success, "",
                                                 tests::LoopbackServer::TextBody()}),
                         CaseLabel<TlsCase>);

// ---------------------------------------------------------------------------------------------

TEST_F(HttpClientTest, FormFieldsArriveInOrderAndIntact) {
    HttpClient client(TestSettings());
    engine::WWWForm form;
    form.AddField("ProjectId", 1207);
    form.AddField("Greeting", "Grüße 東京");
    // Sent unescaped, this name would split the pair at the ampersand and arrive as two fields.
    form.AddField("a&b", "x=y");
    // Form decoding turns a bare plus into a space, so this value survives only if its plus is
    // percent-encoded; otherwise it would arrive as "1 1 = 2".
    form.AddField("Sum", "1+1 = 2");
    form.AddField("Empty", "");

    auto state = Fetch(client, HttpRequestState::Post(server.Url("/form"), form));
    ASSERT_EQ(state->result, WebResult::Success) << state->error;
    EXPECT_EQ(state->Text(), "ok");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& received = requests[0];
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(received.body, form.Encode());
    EXPECT_THAT(received.params,
                UnorderedElementsAre(Pair("ProjectId", "1207"), Pair("Greeting", "Grüße 東京"),
                                     Pair("a&b", "x=y"), Pair("Sum", "1+1 = 2"), Pair("Empty", "")));
    // The server's parsed params are keyed, not ordered; the raw body shows the order.
    std::vector<size_t> positions;
    // Looks for the names as they are encoded on the wire, hence a%26b. Rising positions mean that
    // the fields were written in the order of the AddField calls.
    for (const char* name : {"ProjectId=", "Greeting=", "a%26b=", "Sum=", "Empty="}) {
        positions.push_back(received.body.find(name));
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << received.body;
    // Position 0 also shows that no stray separator comes before the first field.
    EXPECT_EQ(positions.front(), 0u);
}

// Handles are pooled: a GET after a POST must not carry the POST's method or body along.
TEST_F(HttpClientTest, PooledHandleForgetsPreviousRequest) {
    HttpClient client(TestSettings());
    engine::WWWForm form;
    form.AddField("k", "v");
    // Fetch returns only when the client is idle, so the POST has given its handle back before the
    // GET starts. Started together, the two would overlap and could not share one handle.
    Fetch(client, HttpRequestState::Post(server.Url("/form"), form));
    auto get = Fetch(client, HttpRequestState::Get(server.Url("/text")));

    EXPECT_EQ(get->result, WebResult::Success);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/text");
    EXPECT_EQ(requests[1].body, "");
}

// ---------------------------------------------------------------------------------------------

TEST_F(HttpClientTest, CancelStopsTransferWithoutCallback) {
    HttpClient client(TestSettings());
    auto state = StartRecorded(client, HttpRequestState::Get(server.Url("/hold")));
    EXPECT_FALSE(client.Start(state)) << "a request in flight cannot be started twice";
    // Waits until the server has parked the request, so that Cancel hits a live transfer and not
    // one still waiting to be sent.
    ASSERT_TRUE(PollUntil(client, [&] { return server.Held() == 1; }));

    EXPECT_TRUE(client.Cancel(*state));
    EXPECT_EQ(client.InFlight(), 0u);
    // Only the local variable may still own the state; a second owner would mean that the client
    // keeps finished requests alive.
    EXPECT_EQ(state.use_count(), 1) << "the client must let go of a cancelled state";
    EXPECT_TRUE(state->isDone);
    EXPECT_EQ(state->result, WebResult::ConnectionError);
    EXPECT_EQ(state->error, "Request aborted");

    // Lets the handler finish, so its late reply goes out to a transfer that no longer exists. The
    // polls that follow give a stray completion the chance to show up before the list is checked.
    server.ReleaseHeld();
    ASSERT_TRUE(PollUntil(client, [&] { return server.Held() == 0; }));
    for (int frame = 0; frame < 20; ++frame) {
        client.Poll();
    }
    EXPECT_TRUE(completions.empty());
    // The request has already ended, so a second Cancel finds nothing to do and says so by
    // returning false.
    EXPECT_FALSE(client.Cancel(*state));
}

TEST_F(HttpClientTest, DestroyingClientCancelsEverything) {
    std::vector<std::shared_ptr<HttpRequestState>> states;
    {
        // The inner scope ends the client while all three requests are parked at the server;
        // `states` lives outside it so that the outcome can be read afterwards.
        HttpClient client(TestSettings());
        for (int i = 0; i < 3; ++i) {
            states.push_back(StartRecorded(client, HttpRequestState::Get(server.Url("/hold"))));
        }
        ASSERT_TRUE(PollUntil(client, [&] { return server.Held() == 3; }));
    }
    EXPECT_TRUE(completions.empty());
    for (const auto& state : states) {
        EXPECT_EQ(state.use_count(), 1);
        EXPECT_EQ(state->error, "Request aborted");
        EXPECT_FALSE(state->onComplete) << "captures must not outlive the client";
    }
}

// A callback is where game code continues, so it starts and cancels requests from inside Poll.
TEST_F(HttpClientTest, CallbackMayResendAndCancel) {
    HttpClient client(TestSettings());
    auto held = StartRecorded(client, HttpRequestState::Get(server.Url("/hold")));
    ASSERT_TRUE(PollUntil(client, [&] { return server.Held() == 1; }));

    auto text = HttpRequestState::Get(server.Url("/text"));
    int textCalls = 0;
    // Captures `text` by reference, so the state does not own itself through its own callback.
    text->onComplete = [&](HttpRequestState& done) {
        ++textCalls;
        if (textCalls == 1) {
            EXPECT_TRUE(client.Cancel(*held));
            // Replaces the callback while it is running, and the next line still uses its
            // captures. The client therefore has to keep the running callable somewhere other than
            // in `onComplete`. The new callback only counts, which ends the chain at two calls.
            done.onComplete = [&](HttpRequestState&) { ++textCalls; };
            // Restarting from inside the callback works only if the client already regards the
            // request as finished. It is in flight again before Poll returns, so PollUntilIdle
            // does not stop after the first reply.
            EXPECT_TRUE(client.Start(text));
        }
    };
    ASSERT_TRUE(client.Start(text));
    ASSERT_TRUE(PollUntilIdle(client));

    EXPECT_EQ(textCalls, 2);
    EXPECT_EQ(text->result, WebResult::Success);
    EXPECT_EQ(text->Text(), tests::LoopbackServer::TextBody()) << "a resent state starts with an empty body";
    EXPECT_TRUE(completions.empty()) << "the cancelled request must not call back";
    EXPECT_EQ(held->error, "Request aborted");
}

TEST_F(HttpClientTest, CancelBeforeFirstPollSendsNothing) {
    HttpClient client(TestSettings());
    auto first = StartRecorded(client, HttpRequestState::Get(server.Url("/item?i=1")));
    auto dropped = StartRecorded(client, HttpRequestState::Get(server.Url("/item?i=2")));
    auto last = StartRecorded(client, HttpRequestState::Get(server.Url("/item?i=3")));

    // No Poll has run yet, so the request is still queued; the count falls from three to two at
    // once, and the server must never see i=2.
    EXPECT_TRUE(client.Cancel(*dropped));
    EXPECT_EQ(client.InFlight(), 2u);
    ASSERT_TRUE(PollUntilIdle(client));

    EXPECT_EQ(dropped->error, "Request aborted");
    EXPECT_EQ(CompletionsOf(*dropped), 0);
    EXPECT_EQ(first->Text(), "item 1");
    EXPECT_EQ(last->Text(), "item 3");
    std::vector<std::string> served;
    for (const auto& request : server.Requests()) {
        // Takes the value of the `i` parameter as the server saw it. The comparison ignores order
        // because the two remaining requests may arrive in either one.
        served.push_back(request.params.empty() ? "" : request.params[0].second);
    }
    EXPECT_THAT(served, UnorderedElementsAre("1", "3"));
}

// Requests are handed to curl a few per frame; whatever the cap, each one gets its own reply once.
class HttpClientBurst : public HttpClientTest, public testing::WithParamInterface<size_t> {};

TEST_P(HttpClientBurst, EachRequestGetsItsOwnReply) {
    constexpr int count = 64;
    HttpClientSettings settings = TestSettings();
    // With a cap of 1 the 64 requests need at least 64 polls to get started, with 16 at least
    // four.
    settings.maxStartsPerPoll = GetParam();
    HttpClient client(settings);
    std::vector<std::shared_ptr<HttpRequestState>> states;
    for (int i = 0; i < count; ++i) {
        states.push_back(
            StartRecorded(client, HttpRequestState::Get(server.Url("/item?i=" + std::to_string(i)))));
    }
    // Checked before the first Poll, so requests held back by the cap have to be counted as well.
    EXPECT_EQ(client.InFlight(), static_cast<size_t>(count));
    ASSERT_TRUE(PollUntilIdle(client));

    ASSERT_EQ(completions.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(states[i]->result, WebResult::Success) << states[i]->error;
        // The index comes back in the body, so replies swapped between requests are noticed even
        // though every one of them succeeded.
        EXPECT_EQ(states[i]->Text(), "item " + std::to_string(i));
        EXPECT_EQ(CompletionsOf(*states[i]), 1);
        EXPECT_EQ(states[i].use_count(), 1);
    }
    EXPECT_EQ(server.Requests().size(), static_cast<size_t>(count));
}

INSTANTIATE_TEST_SUITE_P(StartsPerPoll, HttpClientBurst, testing::Values(0u, 1u, 16u),
                         [](const testing::TestParamInfo<size_t>& tested) {
                             return tested.param == 0 ? std::string("Unlimited")
                                                      : "Cap" + std::to_string(tested.param);
                         });

} // namespace
