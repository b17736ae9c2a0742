/*
 * Runs web requests against a local LoopbackServer and checks what a waiting coroutine, or a
 * caller that polls, gets back. The Fetcher routines send a request, wait for it and append the
 * outcome to a log. The tests start a routine, run the world with RunUntilWall until the log has
 * the expected number of entries, then compare the log with the expected text or with what the
 * server recorded. Time-outs run on the manual clock of TestWorld, while the 30.0 given to
 * RunUntilWall caps the real waiting time. The last test runs in a child process.
 */
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/core/Composition.h"
#include "engine/core/GameObject.h"
#include "engine/net/HttpModule.h"
#include "engine/testing/TestWorld.h"
#include "engine/web/WebRequest.h"
#include "tests/engine/net/LoopbackServer.h"

using namespace engine;

namespace {

class Fetcher final : public Behaviour {
public:
    // The tests wait on the number of entries, so an added push_back breaks their conditions:
    // Fetch writes three, FetchWithin two, FetchWithHeader and PostForm one.
    std::vector<std::string> log;

    // The address is taken by value: the coroutine frame then owns it, and the temporary made by
    // server.Url() may die while the routine waits.
    Coroutine Fetch(std::string url) {
        WebRequest request = WebRequest::Get(std::move(url));
        log.push_back("sent");
        co_await request.Send();
        // No test compares this frame number; the entry matters for the count.
        log.push_back("frame " + std::to_string(Time::frameCount()));
        log.push_back(request.result() == WebResult::Success
                          ? "ok " + request.text()
                          : "failed " + std::to_string(request.responseCode()));
        request.Dispose();
    }
    // A request that gives up after `seconds` of real time.
    Coroutine FetchWithin(std::string url, double seconds) {
        WebRequest request = WebRequest::Get(std::move(url));
        // The await gives true when the request ends first and false when the wait does.
        const bool answered = co_await WithTimeout(request.Send(), WaitForSecondsRealtime(seconds));
        if (!answered) {
            request.Dispose();
        }
        log.push_back((answered ? "answered at frame " : "gave up at frame ") +
                      std::to_string(Time::frameCount()));
        // After a time-out this reads the result of a disposed request, which must not be Success.
        log.push_back(request.result() == WebResult::Success ? "ok" : "not ok");
    }
    Coroutine FetchWithHeader(std::string url, std::string value) {
        WebRequest request = WebRequest::Get(std::move(url));
        request.SetRequestHeader("X-Probe", value);
        co_await request.Send();
        // The name is asked for in lower case on purpose, to show that letter case does not
        // matter.
        log.push_back(request.result() == WebResult::Success ? "echo " + request.GetResponseHeader("x-echo")
                                                             : "failed");
    }
    Coroutine PostForm(std::string url, WWWForm form) {
        WebRequest request = WebRequest::Post(std::move(url), form);
        co_await request.Send();
        log.push_back(request.text());
    }
};

} // namespace

TEST(WebRequest, ARoutineAwaitsTheReplyOnTheMainThread) {
    tests::LoopbackServer server;
    testkit::TestWorld t;
    auto* f = GameObject::Create("F")->AddComponent<Fetcher>();
    f->StartCoroutine(f->Fetch(server.Url("/text")));
    f->StartCoroutine(f->Fetch(server.Url("/status/404")));
    // StartCoroutine runs a routine up to its first co_await, so both have logged before the world
    // makes a step.
    EXPECT_EQ(f->log, (std::vector<std::string>{"sent", "sent"}));
    // Two routines with three entries each make six.
    ASSERT_TRUE(t.RunUntilWall([&] { return f->log.size() == 6; }, 30.0));
    // The two replies may come in either order, so the entries are searched for, not indexed.
    EXPECT_NE(std::find(f->log.begin(), f->log.end(), "ok " + tests::LoopbackServer::TextBody()),
              f->log.end());
    EXPECT_NE(std::find(f->log.begin(), f->log.end(), "failed 404"), f->log.end());
}

TEST(WebRequest, FormFieldsArriveInOrder) {
    tests::LoopbackServer server;
    testkit::TestWorld t;
    auto* f = GameObject::Create("F")->AddComponent<Fetcher>();
    WWWForm form;
    form.AddField("ProjectId", 1001);
    form.AddField("Signature", "a b&c=d");
    form.AddField("Platform", "Google");
    f->StartCoroutine(f->PostForm(server.Url("/form"), form));
    ASSERT_TRUE(t.RunUntilWall([&] { return f->log.size() == 1; }, 30.0));
    const auto received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    // In the signature the space becomes +, & becomes %26 and = becomes %3D, so the value cannot
    // be taken for further fields.
    EXPECT_EQ(received[0].body, "ProjectId=1001&Signature=a+b%26c%3Dd&Platform=Google");
}

TEST(WebRequest, RequestHeadersAreSentAndReplyHeadersRead) {
    tests::LoopbackServer server;
    testkit::TestWorld t;
    auto* f = GameObject::Create("F")->AddComponent<Fetcher>();
    f->StartCoroutine(f->FetchWithHeader(server.Url("/echo-header"), "\"etag-1\""));
    ASSERT_TRUE(t.RunUntilWall([&] { return f->log.size() == 1; }, 30.0));
    EXPECT_EQ(f->log[0], "echo \"etag-1\""); // the reply's name matched in any letter case
    // A value with a line break would smuggle a header: the request fails and nothing is sent.
    f->StartCoroutine(f->FetchWithHeader(server.Url("/echo-header"), "x\r\nX-Evil: 1"));
    ASSERT_TRUE(t.RunUntilWall([&] { return f->log.size() == 2; }, 30.0));
    EXPECT_EQ(f->log[1], "failed");
    // The one request counted here is the first, good one.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(WebRequest, DestroyingTheOwnerCancelsTheTransfer) {
    tests::LoopbackServer server;
    testkit::TestWorld t;
    GameObject* go = GameObject::Create("F");
    auto* f = go->AddComponent<Fetcher>();
    f->StartCoroutine(f->Fetch(server.Url("/hold")));
    // Waiting for the held request makes sure that the transfer is under way before its owner is
    // destroyed.
    ASSERT_TRUE(t.RunUntilWall([&] { return server.Held() == 1; }, 30.0));
    Object::Destroy(go);
    t.Step(3);
    server.ReleaseHeld();
    // The condition never holds, so the world runs for the whole 0.2 seconds and the returned
    // value says nothing.
    t.RunUntilWall([] { return false; }, 0.2); // time for a reply that must not arrive
    // The fetcher went with its object, so its log must not be read here; the world's routine
    // count and log show the outcome instead.
    EXPECT_EQ(t.world().Coroutines().ActiveCount(), 0u);
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0);
}

TEST(WebRequest, ARefusedConnectionIsAConnectionError) {
    testkit::TestWorld t;
    WebRequest request =
        WebRequest::Get("http://127.0.0.1:" + std::to_string(tests::ClosedLoopbackPort()) + "/");
    // No routine waits for this request, so the test polls isDone() while the world runs.
    request.SendWebRequest();
    ASSERT_TRUE(t.RunUntilWall([&] { return request.isDone(); }, 30.0));
    EXPECT_EQ(request.result(), WebResult::ConnectionError);
    EXPECT_FALSE(request.error().empty());
}

TEST(WebRequest, ARequestWithATimeOutGivesUpOnAHeldReplyAndTakesAPromptOne) {
    tests::LoopbackServer server;
    testkit::TestWorld t;
    auto* f = GameObject::Create("F")->AddComponent<Fetcher>();
    f->StartCoroutine(f->FetchWithin(server.Url("/hold"), 0.5)); // 30 frames of the manual clock
    ASSERT_TRUE(t.RunUntilWall([&] { return f->log.size() == 2; }, 30.0));
    EXPECT_EQ(f->log, (std::vector<std::string>{"gave up at frame 30", "not ok"}));
    // The reply is released after the checks above, so it cannot be what ended the wait.
    server.ReleaseHeld();

    // Without this the next wait would end at once, as the log already holds two entries.
    f->log.clear();
    f->StartCoroutine(f->FetchWithin(server.Url("/text"), 3600.0));
    ASSERT_TRUE(t.RunUntilWall([&] { return f->log.size() == 2; }, 30.0));
    // The first entry names a frame that depends on how fast the real reply came, so it is not
    // compared.
    EXPECT_EQ(f->log[1], "ok");
    EXPECT_EQ(t.world().Coroutines().ActiveCount(), 0u) << "the time-out went with the answered request";
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0);
}

// Without the HTTP module the world's requests fail with its reason, and the log says so once, as an
// engine error naming the module. In a fresh child process: where the module is looked for is
// process-wide and fixed by the first client.
TEST(WebRequestDeathTest, AMissingHttpModuleIsOneEngineErrorNamingIt) {
    // The threadsafe style starts the test binary anew for the child, so no client from an earlier
    // test exists in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed EXPECT in the child would not reach the parent, so the findings are gathered in one
    // flag that becomes the exit code.
    EXPECT_EXIT(
        {
            testkit::TestWorld t;
            const auto nowhere = t.dataFolder() / "nowhere" / kHttpModuleFileName;
            bool ok = UseHttpModuleCandidates({nowhere});
            WebRequest first = WebRequest::Get("http://127.0.0.1:1/");
            WebRequest second = WebRequest::Get("http://127.0.0.1:1/");
            first.SendWebRequest();
            second.SendWebRequest();
            ok = ok && t.RunUntilWall([&] { return first.isDone() && second.isDone(); }, 30.0);
            t.Step(3);
            ok = ok && first.result() == WebResult::ConnectionError &&
                 first.error().find(kHttpModuleFileName) != std::string::npos &&
                 first.error().find(nowhere.string()) != std::string::npos &&
                 second.error() == first.error() && t.logs().Count(LogLevel::Error) == 1 &&
                 t.logs().Count(LogLevel::Error, kHttpModuleFileName) == 1;
            if (!ok) {
                std::fprintf(stderr, "error: %s; %d engine errors\n", first.error().c_str(),
                             static_cast<int>(t.logs().Count(LogLevel::Error)));
            }
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
