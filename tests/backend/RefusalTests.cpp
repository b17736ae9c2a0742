// Every refusal path of every operation: the answer is a 200 plain-text body that the game's own
// error test recognises, with the words of the operation's Part, and it never echoes the request.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "backend/Credentials.h"
#include "backend/OpenStore.h"
#include "backend/SqliteStore.h"
#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

struct Operation {
    const char* name;
    const char* path;
    Fields (*fields)(const SmallWorld&);
    // Whether the game recognises the body as this operation's refusal.
    bool (*refused)(const std::string& body);
};

bool LumoRecordRefused(const std::string& b) {
    return HasErrorLumo(b, false);
}
bool PlacementsRefused(const std::string& b) {
    // The game ignores "failed" here (valid replies name LevelFailed), so a refusal must not rely on it.
    std::string lower = b;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return HasErrorLumo(b, true) && lower.find("failed") == std::string::npos;
}
bool SdkRefused(const std::string& b) {
    return IsSdkKeyRefusal(b);
}
bool PromotedRefused(const std::string& b) {
    return HasErrorQu(b) || b.find("No Promo Message Synced") != std::string::npos;
}
bool AdFilesRefused(const std::string& b) {
    return HasErrorQu(b);
}

const Operation kOperations[] = {
    {"project record", "/lumo/fetchproject.php",
     [](const SmallWorld& w) -> Fields {
         return {{"ProjectId", "42"}, {"Signature", w.signature}, {"Version", "1.0"}, {"Platform", "Google"}};
     },
     LumoRecordRefused},
    {"placements", "/lumo/fetchadplacements.php",
     [](const SmallWorld& w) -> Fields {
         return {{"ProjectId", "42"}, {"Signature", w.signature}, {"Platform", "Google"}};
     },
     PlacementsRefused},
    {"SDK keys", "/qu/fetchServerAdIds.php",
     [](const SmallWorld& w) -> Fields {
         return {{"Signature", w.sdkSignature}, {"ProjectId", "42"}, {"Platform", "Google"}};
     },
     SdkRefused},
    {"promoted projects", "/tesselads/scripts/fetchcpproject.php",
     [](const SmallWorld& w) -> Fields {
         return {{"ProjectId", "42"},
                 {"Signature", w.signature},
                 {"Platform", "Google"},
                 {"Brand", "Palisto"},
                 {"Category", "Simulation"}};
     },
     PromotedRefused},
    {"ad files", "/tesselads/scripts/fetchcpadurl.php",
     [](const SmallWorld& w) -> Fields {
         return {{"ProjectId1", "43"},
                 {"ProjectId2", "44"},
                 {"Signature", w.signature},
                 {"Platform", "Google"},
                 {"Count", "2"}};
     },
     AdFilesRefused},
};

Fields With(Fields fields, const std::string& name, const std::string& value) {
    for (auto& [n, v] : fields) {
        if (n == name) {
            v = value;
        }
    }
    return fields;
}

Fields Without(Fields fields, const std::string& name) {
    std::erase_if(fields, [&](const auto& f) { return f.first == name; });
    return fields;
}

class BackendRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        server = StartOwnServer();
        world = PopulateSmallWorld(server->Store(), server->Files());
        http = std::make_unique<Http>(server->Base());
    }

    void ExpectRefusal(const Operation& op, const Fields& fields, const std::string& why,
                       const std::string& mustNotEcho = {}) {
        const Response r = http->Post(op.path, fields);
        EXPECT_EQ(r.status, 200) << op.name << ": " << why;
        EXPECT_EQ(r.Header("content-type"), "text/plain; charset=utf-8") << op.name << ": " << why;
        EXPECT_TRUE(op.refused(r.body)) << op.name << ": " << why << ": " << r.body;
        if (!mustNotEcho.empty()) {
            EXPECT_EQ(r.body.find(mustNotEcho), std::string::npos) << op.name << " echoes: " << r.body;
        }
        for (const char* leak : {"SQL", "sqlite", "SELECT", "exception", "what()"}) {
            EXPECT_EQ(r.body.find(leak), std::string::npos) << op.name << ": " << r.body;
        }
    }

    std::unique_ptr<OwnServer> server;
    SmallWorld world;
    std::unique_ptr<Http> http;
};

TEST_F(BackendRefusals, ValidRequestsOfTheTableAreAnswered) {
    for (const Operation& op : kOperations) {
        const Response r = http->Post(op.path, op.fields(world));
        EXPECT_EQ(r.status, 200) << op.name;
        EXPECT_FALSE(op.refused(r.body)) << op.name << ": " << r.body;
    }
}

TEST_F(BackendRefusals, EveryMissingField) {
    for (const Operation& op : kOperations) {
        for (const auto& [name, value] : op.fields(world)) {
            ExpectRefusal(op, Without(op.fields(world), name), "without " + name);
        }
        ExpectRefusal(op, {}, "an empty form");
    }
}

TEST_F(BackendRefusals, SignatureDifferingInOneCharacter) {
    for (const Operation& op : kOperations) {
        const Fields good = op.fields(world);
        const std::string signature =
            op.path == std::string("/qu/fetchServerAdIds.php") ? world.sdkSignature : world.signature;
        for (const std::size_t at : {std::size_t{0}, signature.size() / 2, signature.size() - 1}) {
            std::string wrong = signature;
            wrong[at] = wrong[at] == 'A' ? 'B' : 'A';
            ExpectRefusal(op, With(good, "Signature", wrong), "signature changed at " + std::to_string(at),
                          wrong);
        }
        ExpectRefusal(op, With(good, "Signature", signature + "x"), "signature with one more character");
        ExpectRefusal(op, With(good, "Signature", signature.substr(1)), "signature with one less character");
        ExpectRefusal(op, With(good, "Signature", ""), "empty signature");
        // Another project's credential is not this project's.
        if (op.path != std::string("/tesselads/scripts/fetchcpadurl.php")) {
            ExpectRefusal(op, With(good, "Signature", world.otherSignature), "another project's signature");
        }
    }
}

TEST_F(BackendRefusals, UnknownProjectPlatformAndBadValues) {
    for (const Operation& op : kOperations) {
        const Fields good = op.fields(world);
        const bool named = op.path != std::string("/tesselads/scripts/fetchcpadurl.php");
        if (named) {
            ExpectRefusal(op, With(good, "ProjectId", "999"), "unknown project");
            for (const char* bad : {"42abc", "", " 42", "4 2", "+42", "99999999999", "0x2A"}) {
                ExpectRefusal(op, With(good, "ProjectId", bad), std::string("ProjectId \"") + bad + "\"");
            }
        }
        for (const char* bad : {"Windows", "google", "GOOGLE", "Google ", "0"}) {
            ExpectRefusal(op, With(good, "Platform", bad), std::string("platform \"") + bad + "\"",
                          "Windows");
        }
    }
    // A project known, but not on that platform.
    ExpectRefusal(kOperations[0], With(kOperations[0].fields(world), "Platform", "Apple"), "no Apple record");
    ExpectRefusal(kOperations[1], With(kOperations[1].fields(world), "Platform", "Apple"),
                  "no Apple placements");
    // Brand and category of the promoted-projects request.
    ExpectRefusal(kOperations[3], With(kOperations[3].fields(world), "Brand", "Acme"), "unknown brand",
                  "Acme");
    ExpectRefusal(kOperations[3], With(kOperations[3].fields(world), "Category", "Racer"),
                  "unknown category");
}

TEST_F(BackendRefusals, OperationSpecificWords) {
    // SDK keys of a project without any: "No Data".
    const Response none =
        http->Post("/qu/fetchServerAdIds.php",
                   {{"Signature", world.otherSignature}, {"ProjectId", "43"}, {"Platform", "Google"}});
    EXPECT_EQ(none.body, "No Data");
    // Promoted projects where nothing is promoted (no campaign on Apple): "No Promo Message Synced".
    const Response nothing = http->Post("/tesselads/scripts/fetchcpproject.php",
                                        With(kOperations[3].fields(world), "Platform", "Apple"));
    EXPECT_NE(nothing.body.find("No Promo Message Synced"), std::string::npos) << nothing.body;
    // Promoted projects without promo texts: the same words.
    {
        const auto adminOpened = OpenStore(server->Store());
        Store& admin = *adminOpened;
        admin.ClearPromoTexts(43);
        admin.ClearPromoTexts(44);
    }
    const Response textless =
        http->Post("/tesselads/scripts/fetchcpproject.php", kOperations[3].fields(world));
    EXPECT_NE(textless.body.find("No Promo Message Synced"), std::string::npos) << textless.body;
    // Ad files: Count must match the numbered fields.
    const Operation& files = kOperations[4];
    ExpectRefusal(files, With(files.fields(world), "Count", "3"), "Count 3 with two fields");
    ExpectRefusal(files, With(files.fields(world), "Count", "two"), "Count not a number");
    ExpectRefusal(files, With(files.fields(world), "Count", "-1"), "negative Count");
    ExpectRefusal(files, With(files.fields(world), "ProjectId2", "x"), "ProjectId2 not a number");
}

TEST_F(BackendRefusals, TheSdkKeyRequestChecksItsOwnCredential) {
    const std::string sdk = NewCredential(40);
    {
        const auto adminOpened = OpenStore(server->Store());
        Store& admin = *adminOpened;
        Project p = *admin.FindProject(42);
        p.sdkSignatureHash = HashCredential(sdk);
        admin.PutProject(p);
    }
    const Fields form = {{"Signature", sdk}, {"ProjectId", "42"}, {"Platform", "Google"}};
    EXPECT_FALSE(IsSdkKeyRefusal(http->Post("/qu/fetchServerAdIds.php", form).body));
    EXPECT_TRUE(IsSdkKeyRefusal(
        http->Post("/qu/fetchServerAdIds.php", With(form, "Signature", world.signature)).body));
    // ...and only there.
    EXPECT_TRUE(HasErrorLumo(
        http->Post("/lumo/fetchproject.php", With(kOperations[0].fields(world), "Signature", sdk)).body,
        false));
}

TEST_F(BackendRefusals, TransportLimitsAndMethods) {
    const Fields good = kOperations[0].fields(world);
    // Body beyond the cap: 413.
    EXPECT_EQ(http->PostBody("/lumo/fetchproject.php",
                             FormEncode(good) + "&pad=" + std::string(70 * 1024, 'a'),
                             {"Content-Type: application/x-www-form-urlencoded"})
                  .status,
              413);
    // More fields than the cap: 413.
    Fields many = good;
    for (int i = 0; i < 300; ++i) {
        many.emplace_back("f" + std::to_string(i), "1");
    }
    EXPECT_EQ(http->Post("/lumo/fetchproject.php", many).status, 413);
    // A header beyond the cap: 431.
    EXPECT_EQ(http->Get("/generate_204", {"X-Big: " + std::string(10 * 1024, 'b')}).status, 431);
    // Wrong method, unknown path, wrong content type.
    const Response get = http->Get("/lumo/fetchproject.php");
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.Header("allow"), "POST");
    EXPECT_EQ(http->Get("/lumo/fetchproject.php", {}, false, true).status, 405);
    EXPECT_EQ(http->Get("/nothing/here.php").status, 404);
    EXPECT_EQ(
        http->PostBody("/lumo/fetchproject.php", FormEncode(good), {"Content-Type: application/json"}).status,
        415);
    EXPECT_EQ(http->PostBody("/tesselads/ads/43/icon.png", "x", {}).status, 405);
    // Malformed HTTP: 400, and the server is still there.
    EXPECT_NE(RawExchange(server->server->Port(), "NONSENSE\r\n\r\n").find("400 Bad Request"),
              std::string::npos);
    EXPECT_EQ(http->Post("/lumo/fetchproject.php", good).status, 200);
}

TEST_F(BackendRefusals, ExpectContinueAndKeepAliveAndPipelining) {
    // A client that sends "Expect: 100-continue" (curl does for bodies over 1 KiB) waits for the
    // interim answer before it sends the body: it must come without the body, then the real answer.
    Fields big = kOperations[0].fields(world);
    big.emplace_back("pad", std::string(4000, 'p'));
    const std::string bigBody = FormEncode(big);
    const std::vector<std::string> heard = RawConversation(
        server->server->Port(), {"POST /lumo/fetchproject.php HTTP/1.1\r\nHost: t\r\nContent-Type: "
                                 "application/x-www-form-urlencoded\r\n"
                                 "Expect: 100-continue\r\nConnection: close\r\nContent-Length: " +
                                     std::to_string(bigBody.size()) + "\r\n\r\n",
                                 bigBody});
    EXPECT_TRUE(heard[0].starts_with("HTTP/1.1 100 Continue\r\n")) << heard[0];
    EXPECT_NE(heard[1].find("HTTP/1.1 200 OK"), std::string::npos) << heard[1];
    EXPECT_FALSE(HasErrorLumo(heard[1].substr(heard[1].find("\r\n\r\n") + 4), false)) << heard[1];
    // And through curl, as the game's engine sends it.
    const Response r =
        http->PostBody("/lumo/fetchproject.php", bigBody,
                       {"Content-Type: application/x-www-form-urlencoded", "Expect: 100-continue"});
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(HasErrorLumo(r.body, false)) << r.body;

    // Two pipelined requests on one connection, then one with Connection: close.
    const std::string body = FormEncode(kOperations[1].fields(world));
    const std::string request = "POST /lumo/fetchadplacements.php HTTP/1.1\r\nHost: t\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string closing = "GET /generate_204 HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
    const std::string all = RawExchange(server->server->Port(), request + request + closing);
    std::size_t answers = 0;
    for (std::size_t at = all.find("HTTP/1.1 200 OK"); at != std::string::npos;
         at = all.find("HTTP/1.1 200 OK", at + 1)) {
        ++answers;
    }
    EXPECT_EQ(answers, 2u) << all;
    EXPECT_NE(all.find("HTTP/1.1 204 No Content"), std::string::npos);
    EXPECT_NE(all.find("Connection: close"), std::string::npos);

    // HTTP/1.0 closes unless asked to keep the connection.
    const std::string old = RawExchange(server->server->Port(), "GET /generate_204 HTTP/1.0\r\n\r\n");
    EXPECT_NE(old.find("204"), std::string::npos);
    EXPECT_NE(old.find("Connection: close"), std::string::npos);
}

TEST(BackendRegionEndpoint, AnswersTheServerSetting) {
    TempDir dir;
    for (const bool eea : {true, false}) {
        ServerOptions options;
        options.database = dir.Path() / "db.sqlite";
        options.files = dir.Path() / "files";
        options.threads = 1;
        options.eea = eea;
        options.logRequests = false;
        Server server(options);
        server.Start();
        Http http(server.BaseUrl());
        const Response r = http.Get("/getconfig/pubvendors");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.Header("content-type"), "application/json");
        EXPECT_EQ(r.body, std::string("{\"is_request_in_eea_or_unknown\":") + (eea ? "true" : "false") + "}");
        server.Stop();
    }
}

TEST(BackendServerLifecycle, RefusesAPortAnotherServerListensOnAndRestarts) {
    TempDir dir;
    ServerOptions options;
    options.database = dir.Path() / "db.sqlite";
    options.files = dir.Path() / "files";
    options.threads = 2;
    options.logRequests = false;
    Server first(options);
    first.Start();
    ASSERT_NE(first.Port(), 0);
    options.port = first.Port();
    Server second(options);
    EXPECT_THROW(second.Start(), std::runtime_error) << "two servers must not share a port";
    first.Stop();
    first.Stop(); // idempotent
    second.Start();
    EXPECT_EQ(second.Port(), options.port);
    EXPECT_EQ(second.Threads(), 2);
    EXPECT_EQ(Http(second.BaseUrl()).Get("/generate_204").status, 204);
}

} // namespace
} // namespace backend::test
