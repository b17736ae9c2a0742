// The HTTP module: libcurl is not in the process until the module is loaded, on a thread of its own;
// the module is found in the build tree (after the installed layout); requests started before it is
// ready wait for it and then get their own replies; a module that cannot be loaded fails every request with a
// reason that names the module and every place tried; a worker thread's blocking send goes through it too.
//
// The tests that look at what the process has loaded, or that set where the module is looked for,
// run in a fresh child process (a death test in the "threadsafe" style re-executes this binary).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/net/HttpClient.h"
#include "engine/net/HttpModule.h"
#include "engine/net/HttpRequestState.h"
#include "engine/net/WWWForm.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/engine/net/LoopbackServer.h"

using namespace engine;

namespace {

using moduletest::Finish;
using moduletest::IsMapped;

std::filesystem::path BuildTreeModule() {
    return HttpModuleCandidates().back();
}

std::filesystem::path ScratchFolder() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("lumo-http-module-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// Polls like a frame loop until every request is delivered; bounded so a lost one fails.
bool PollUntilIdle(HttpClient& client) {
    for (int frame = 0; frame < 4000 && client.InFlight() != 0; ++frame) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return client.InFlight() == 0;
}

} // namespace

// The children of the death tests below.
[[noreturn]] static void LoadInTheBackgroundChild() {
    if (IsMapped("libcurl") || IsMapped(kHttpModuleFileName)) {
        Finish(false, "libcurl was in the process before the module was loaded");
    }
    tests::LoopbackServer server;
    HttpClient client; // starts the loading
    struct Sent {
        std::shared_ptr<HttpRequestState> state;
        std::int64_t code;
        int calls = 0;
    };
    std::vector<Sent> sent;
    for (const auto& [path, code] :
         {std::pair{"/text", 200}, std::pair{"/status/404", 404}, std::pair{"/status/503", 503}}) {
        sent.push_back({HttpRequestState::Get(server.Url(path)), code});
    }
    for (Sent& s : sent) {
        s.state->onComplete = [&s](HttpRequestState&) { ++s.calls; };
        if (!client.Start(s.state) || client.Start(s.state)) {
            Finish(false, "a request was refused, or taken twice");
        }
    }
    const bool waited = client.InFlight() == sent.size();
    const bool idle = PollUntilIdle(client);
    bool each = true;
    for (const Sent& s : sent) {
        each = each && s.calls == 1 && s.state->isDone && s.state->responseCode == s.code;
    }
    Finish(waited && idle && each && IsMapped(kHttpModuleFileName) && IsMapped("libcurl") &&
               client.ModuleFailure().empty() && sent[0].state->Text() == tests::LoopbackServer::TextBody(),
           "idle " + std::to_string(idle) + ", each delivered once with its own reply " +
               std::to_string(each));
}

[[noreturn]] static void MissingModuleChild() {
    const auto nowhere = ScratchFolder() / "nowhere" / kHttpModuleFileName;
    if (!UseHttpModuleCandidates({nowhere})) {
        Finish(false, "the candidates could not be set before the first client");
    }
    HttpClient client;
    auto early = HttpRequestState::Get("http://127.0.0.1:1/");
    int calls = 0;
    early->onComplete = [&calls](HttpRequestState&) { ++calls; };
    client.Start(early);
    const bool idle = PollUntilIdle(client);
    // Started after the failure is known: ends in the next Poll, not inside Start.
    auto late = HttpRequestState::Get("http://127.0.0.1:1/");
    client.Start(late);
    const bool lateWaits = !late->isDone;
    client.Poll();
    HttpRequestState blocking;
    blocking.url = "http://127.0.0.1:1/";
    HttpClient::SendBlocking(blocking, HttpClientSettings{});
    const std::string& why = early->error;
    Finish(idle && calls == 1 && early->result == WebResult::ConnectionError &&
               why.find(kHttpModuleFileName) != std::string::npos &&
               why.find(nowhere.string() + ": not found") != std::string::npos &&
               client.ModuleFailure() == why && lateWaits && late->isDone && late->error == why &&
               blocking.isDone && blocking.error == why && !IsMapped("libcurl") &&
               !UseHttpModuleCandidates({BuildTreeModule()}),
           "early: " + why + "; late: " + late->error + "; blocking: " + blocking.error);
}

TEST(HttpModuleDeathTest, CurlLoadsOnItsOwnThreadAndRequestsStartedMeanwhileGetTheirOwnReplies) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadInTheBackgroundChild(), ::testing::ExitedWithCode(0), "");
}

TEST(HttpModuleDeathTest, AMissingModuleFailsEveryRequestNamingItAndWhereItLooked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MissingModuleChild(), ::testing::ExitedWithCode(0), "");
}

TEST(HttpModule, TheFirstCandidateThatLoadsIsUsedAndEveryFailureIsNamed) {
    const auto folder = ScratchFolder();
    const auto missing = folder / "missing" / kHttpModuleFileName;
    const auto notAModule = folder / kHttpModuleFileName;
    std::ofstream(notAModule) << "not a shared object\n";
    std::string error;
    EXPECT_EQ(OpenHttpModule({missing, notAModule}, error), nullptr);
    EXPECT_NE(error.find(missing.string() + ": not found"), std::string::npos) << error;
    EXPECT_NE(error.find(notAModule.string()), std::string::npos) << error;
    EXPECT_EQ(OpenHttpModule({}, error), nullptr);
    EXPECT_NE(error.find("nowhere to look"), std::string::npos) << error;

    HttpTransport* transport = OpenHttpModule({missing, notAModule, BuildTreeModule()}, error);
    ASSERT_NE(transport, nullptr) << error;
    EXPECT_NE(error.find("not found"), std::string::npos) << "the failures before it are still named";
    std::string shared;
    EXPECT_EQ(WaitForHttpModule(shared), transport) << "the process-wide module is the same one: " << shared;
    std::filesystem::remove_all(folder);
}

// A worker thread sends and waits; the outcome is the one a polled client would give.
TEST(HttpModule, ABlockingSendFromAnotherThreadEndsLikeAPolledOne) {
    tests::LoopbackServer server;
    struct Case {
        std::string url;
        WebResult result;
        std::int64_t code;
    };
    const std::vector<Case> cases = {
        {server.Url("/form"), WebResult::Success, 200},
        {server.Url("/status/404"), WebResult::ProtocolError, 404},
        {"http://127.0.0.1:" + std::to_string(tests::ClosedLoopbackPort()) + "/", WebResult::ConnectionError,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        WWWForm form;
        form.AddField("Events", "a b&c");
        const auto state = HttpRequestState::Post(c.url, form);
        std::thread worker([&state] { HttpClient::SendBlocking(*state, HttpClientSettings{}); });
        worker.join();
        EXPECT_TRUE(state->isDone);
        EXPECT_EQ(state->result, c.result) << state->error;
        EXPECT_EQ(state->responseCode, c.code);
    }
    const auto received = server.Requests();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].body, "Events=a+b%26c");
}
