/*
 * Starts the shipped notification manager in a scene of its own and checks what it asks of the
 * native notification service and what ends up pending there. Start() prepares the stored
 * permission, the user's coming answer and the random seed, loads the scene and steps until the
 * answers are in; the tests then read the recorded native calls, the pending list and the log. The
 * manager clears old reminders, asks for permission only if none was decided, and schedules one
 * repeating reminder with a randomly picked message. On a first start that is granted it schedules
 * twice, under one identifier.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/SharedUtils.h"
#include "game/sceneflow/Lumo_NotificationManager.h"
#include "platform/native/LocalNotifications.h"
#include "platform/native/NativeServices.h"
#include "tests/game/sceneflow/SceneflowFixtures.h"
#include "tests/game/support/GameTestSupport.h"

using engine::LogLevel;
using platform::AuthorizationStatus;
using platform::LocalNotifications;
using platform::NativeServices;

namespace {

// The name the native services record these calls under; Calls() filters by it.
constexpr std::string_view kService = "LocalNotifications";

// The shipped notification manager in a scene of its own; `decided` is what an earlier run left in
// the service's file (nothing: the first start of the app).
class Reminders : public ::testing::Test {
protected:
    // The order matters: the manager acts as soon as Boot is loaded, so the stored decision, the
    // user's answer and the seed must all be in place before that. May be called repeatedly in one
    // test, with `t` reset in between.
    void Start(std::optional<AuthorizationStatus> decided, AuthorizationStatus userAnswer,
               double timeValue = 24.0, std::vector<std::string> messages = {"A", "B", "C"}) {
        // Keeps just the notifications object of the splash scene, with its shipped settings, so
        // that nothing else in that scene runs along.
        engine::JsonValue scene =
            sceneflowtest::Part(sceneflowtest::ShippedScene("SplashScreen"), {"notifications"});
        sceneflowtest::SetField(scene, "Lumo_NotificationManager", "TimeValue", timeValue);
        sceneflowtest::SetField(scene, "Lumo_NotificationManager", "Messages", messages);
        content.Scene("Boot", sceneflowtest::Text(scene));
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        // The log tests compare the manager's own lines, so its logging is switched on.
        SharedUtils::EnableLogs = true;
        if (decided) {
            // An earlier run: the user decided, and a reminder of that run is still pending.
            engine::WriteFileAtomic(LocalNotifications::StorePath(),
                                    R"({ "Status": ")" + std::string(engine::EnumToString(*decided)) +
                                        R"(", "RequestedOptions": 39, "Scheduled": [ { "Notification": {
                                        "Identifier": "old-reminder", "Title": "T", "Body": "old",
                                        "Trigger": { "TimeInterval": 3600, "Repeats": true } } } ] })");
        }
        // Takes effect only if the manager asks; with a stored decision it stays unused.
        NativeServices::Get().Policy().NotificationPermission = userAnswer;
        // Seeded last, right before the load, so that setup work cannot use up random numbers
        // first. Without a seed the picked message is left open, and tests must accept any of
        // them.
        if (seed) {
            engine::Random::InitState(*seed);
        }
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Boot"));
        t->Step(4); // start, the settings answer, the permission answer, the scheduling answers
    }
    static int Calls(std::string_view operation) {
        return NativeServices::Get().CountCalls(kService, operation);
    }

    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
    // Stays set for later Start() calls in the same test until it is assigned again.
    std::optional<int32_t> seed;
};

} // namespace

TEST_F(Reminders, FirstStartWithAGrantSchedulesOnceAtTheSettingsAndAgainAfterTheGrant) {
    Start(std::nullopt, AuthorizationStatus::Authorized);
    std::vector<std::string> operations;
    for (const platform::NativeCall& call : NativeServices::Get().Calls()) {
        operations.push_back(call.Operation);
    }
    // The first Schedule does not wait for the user: it comes before PermissionPrompt, on the
    // settings answer. The grant then triggers the second.
    EXPECT_EQ(operations, (std::vector<std::string>{"CancelAll", "GetSettings", "RequestAuthorization",
                                                    "Schedule", "PermissionPrompt", "Schedule"}));
    // Index 2 is the RequestAuthorization call in the list above, whose size and order were just
    // compared.
    EXPECT_EQ(NativeServices::Get().Calls()[2].Detail, "options 39, pre-permission dialog");
    EXPECT_EQ(LocalNotifications::GetAuthorizationStatus(), AuthorizationStatus::Authorized);
    const auto pending = LocalNotifications::PendingNotifications();
    ASSERT_EQ(pending.size(), 1u) << "the second scheduling replaced the first (same identifier)";
    const platform::LocalNotification& n = pending[0].Notification;
    EXPECT_EQ(n.Identifier, "notification-default");
    EXPECT_EQ(n.Title, engine::Application::productName());
    EXPECT_TRUE(n.Body == "A" || n.Body == "B" || n.Body == "C") << n.Body;
    EXPECT_EQ(n.Trigger.TimeInterval, 24.0 * 3600.0) << "one day";
    EXPECT_TRUE(n.Trigger.Repeats);
    // The answers come back in the order they were asked for: the permission first.
    EXPECT_EQ(
        gametest::LumoLines(t->logs()),
        (std::vector<std::string>{"Request for access finished.", "Notification access status: Authorized",
                                  "Request to schedule notification finished successfully.",
                                  "Request to schedule notification finished successfully."}));
}

TEST_F(Reminders, TheUserIsAskedOnlyWhileUndecidedAndTheOldRemindersAreCleared) {
    struct Case {
        std::optional<AuthorizationStatus> decided;
        AuthorizationStatus answer; // the user's, if asked
        int requests;
        int schedulings;
        AuthorizationStatus after;
    };
    // In the rows with a stored decision the user's answer differs from it on purpose: a needless
    // prompt would change the status and show in `after`, not just in the request count. The first
    // row shows that a refusal brings no second scheduling: 1, where a grant gives 2.
    const Case cases[] = {
        {std::nullopt, AuthorizationStatus::Denied, 1, 1, AuthorizationStatus::Denied},
        {AuthorizationStatus::Authorized, AuthorizationStatus::Denied, 0, 1, AuthorizationStatus::Authorized},
        {AuthorizationStatus::Denied, AuthorizationStatus::Authorized, 0, 1, AuthorizationStatus::Denied},
        {AuthorizationStatus::Provisional, AuthorizationStatus::Denied, 0, 1,
         AuthorizationStatus::Provisional},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decided ? engine::EnumToString(*c.decided) : "first start, denied");
        Start(c.decided, c.answer);
        EXPECT_EQ(Calls("RequestAuthorization"), c.requests);
        EXPECT_EQ(Calls("Schedule"), c.schedulings);
        EXPECT_EQ(LocalNotifications::GetAuthorizationStatus(), c.after);
        const auto pending = LocalNotifications::PendingNotifications();
        // With a stored decision the file also held "old-reminder", so a missed cancel would leave
        // two entries here.
        ASSERT_EQ(pending.size(), 1u) << "the earlier run's reminder was cancelled";
        EXPECT_EQ(pending[0].Notification.Identifier, "notification-default");
        EXPECT_EQ(pending[0].Notification.Trigger.TimeInterval, 86400.0);
        // Ends this world before the next begins. Without it, the assignment in Start() would
        // build the new world while the old one still exists.
        t.reset();
    }
}

TEST_F(Reminders, TheIntervalIsTimeValueHoursInSeconds) {
    // Hours times 3600: 0.5 gives 1800 and 72 gives 259200, both exact in a double, so plain
    // equality is enough.
    for (const auto& [hours, seconds] :
         {std::pair{24.0, 86400.0}, std::pair{0.5, 1800.0}, std::pair{72.0, 259200.0}}) {
        SCOPED_TRACE(hours);
        Start(AuthorizationStatus::Authorized, AuthorizationStatus::Authorized, hours);
        const auto pending = LocalNotifications::PendingNotifications();
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].Notification.Trigger.TimeInterval, seconds);
        t.reset();
    }
}

TEST_F(Reminders, AnIntervalThePlatformRefusesIsLoggedNotRetried) {
    Start(AuthorizationStatus::Authorized, AuthorizationStatus::Authorized, 0.01); // 36 s, repeating
    // One call and nothing pending: the request did reach the service, was turned down there, and
    // was not repeated with another interval.
    EXPECT_EQ(Calls("Schedule"), 1);
    EXPECT_TRUE(LocalNotifications::PendingNotifications().empty());
    const auto lines = gametest::LumoLines(t->logs());
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the error's own
    // wording after it is left open.
    EXPECT_EQ(lines[0].rfind("Request to schedule notification failed with error. Error: ", 0), 0u)
        << lines[0];
}

TEST_F(Reminders, NoMessagesMeansNoReminderAndAWarning) {
    Start(std::nullopt, AuthorizationStatus::Authorized, 24.0, {});
    EXPECT_EQ(Calls("Schedule"), 0);
    EXPECT_TRUE(LocalNotifications::PendingNotifications().empty());
    // Two warnings match the two schedulings of a granted first start: both attempts stop before
    // they reach the service.
    EXPECT_EQ(t->logs().Count(LogLevel::Warning, "Messages is empty"), 2)
        << "at the settings and after the grant";
}

TEST_F(Reminders, EveryMessageCanBeTheOnePicked) {
    std::vector<std::string> seen;
    // Fixed seeds make the search repeatable. It ends as soon as three different messages were
    // seen, and gives up after 40 seeds, in which case the comparison below fails.
    for (int32_t s = 0; s < 40 && seen.size() < 3; ++s) {
        seed = s;
        Start(AuthorizationStatus::Authorized, AuthorizationStatus::Authorized);
        // at(0) throws on an empty list, so a missing reminder fails the test cleanly.
        const std::string body = LocalNotifications::PendingNotifications().at(0).Notification.Body;
        if (std::find(seen.begin(), seen.end(), body) == seen.end()) {
            seen.push_back(body);
        }
        t.reset();
    }
    // The order of discovery depends on the seeds, so it is removed before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Reminders, ASecondManagerDestroysItselfAndTheFirstLivesOn) {
    Start(AuthorizationStatus::Authorized, AuthorizationStatus::Authorized);
    Lumo_NotificationManager* first = Lumo_NotificationManager::Instance();
    ASSERT_NE(first, nullptr);
    engine::GameObject::Create("Second")->AddComponent<Lumo_NotificationManager>();
    EXPECT_EQ(engine::GameObject::Find("Second"), nullptr);
    // Time for the copy to act, had it survived: a start of its own would add a second CancelAll.
    t->Step(3);
    EXPECT_EQ(Lumo_NotificationManager::Instance(), first);
    EXPECT_EQ(Calls("CancelAll"), 1) << "the copy started nothing";
    // Boot contains a manager too, so this load brings in another copy, which must give way to the
    // first.
    engine::SceneManager::LoadSceneNow("Boot");
    EXPECT_EQ(Lumo_NotificationManager::Instance(), first) << "kept across scene loads";
}
