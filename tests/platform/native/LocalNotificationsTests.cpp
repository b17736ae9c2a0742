/*
 * Checks permission requests and scheduled reminders together with the JSON file at StorePath that
 * keeps both. Callbacks are answered in the next frame, so the tests ask, step the world and
 * compare the collected answers; the file changes at once. The policy in NativeServices takes the
 * place of the person at the permission prompt, and its call log tells how often the prompt came
 * up. To imitate a restart or a damaged store, a test puts a file in place before the first query
 * that reads it.
 */
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/Json.h"
#include "engine/testing/TestWorld.h"
#include "engine/util/AtomicFile.h"
#include "platform/native/LocalNotifications.h"
#include "platform/native/NativeServices.h"

using engine::LogLevel;
using platform::AuthorizationStatus;
using platform::LocalNotifications;
using platform::NativeServices;

namespace {

// What the callbacks received, in order.
struct Answers {
    std::vector<std::string> events;
    void Add(std::string e) { events.push_back(std::move(e)); }
};

// Title and body are fixed because most checks turn on the identifier and the trigger; the
// interval is in seconds.
platform::LocalNotification Reminder(std::string id, double seconds, bool repeats = true) {
    return LocalNotifications::CreateNotification(std::move(id), "Title", "Body", {seconds, repeats});
}

// Adds "status <name>", with " error" behind it when the callback brings one, so an exact match on
// "status Denied" also shows that no error came. The callback keeps a reference, so answers must
// live until the step that delivers it. Without an owner the answer is not tied to any object's
// life. The 39 and true passed here are what the store later shows as RequestedOptions and
// PrePermissionDialogShown.
void RequestInto(Answers& answers, engine::Object* owner = nullptr) {
    LocalNotifications::RequestAuthorization(
        39, true,
        [&answers](AuthorizationStatus status, const std::optional<std::string>& error) {
            answers.Add(std::string("status ") + std::string(engine::EnumToString(status)) +
                        (error ? " error" : ""));
        },
        owner);
}

// An empty optional means the reminder was accepted; otherwise it holds the reason for the
// refusal.
void ScheduleInto(Answers& answers, const platform::LocalNotification& n) {
    LocalNotifications::ScheduleNotification(n, [&answers](const std::optional<std::string>& error) {
        answers.Add(error ? "refused: " + *error : "scheduled");
    });
}

// The count belongs to the current test world: a second world in the same test starts again from
// 0.
int Prompts() {
    return NativeServices::Get().CountCalls("LocalNotifications", "PermissionPrompt");
}

} // namespace

TEST(LocalNotifications, AnswersArriveInTheNextFrameInTheOrderAsked) {
    engine::testkit::TestWorld t;
    Answers answers;
    LocalNotifications::GetNotificationSettings([&](const platform::NotificationSettings& s) {
        answers.Add(std::string("settings ") + std::string(engine::EnumToString(s.Status)));
    });
    RequestInto(answers);
    EXPECT_TRUE(answers.events.empty()) << "nothing during the call";
    t.Step();
    // The settings were asked for before the permission, so they still report NotDetermined
    // although the request is answered in the same frame.
    EXPECT_EQ(answers.events, (std::vector<std::string>{"settings NotDetermined", "status Authorized"}));
}

TEST(LocalNotifications, ThePermissionIsAskedOnceAndRememberedAcrossRuns) {
    std::string file;
    {
        engine::testkit::TestWorld first;
        NativeServices::Get().Policy().NotificationPermission = AuthorizationStatus::Denied;
        Answers answers;
        RequestInto(answers);
        first.Step();
        RequestInto(answers);
        NativeServices::Get().Policy().NotificationPermission =
            AuthorizationStatus::Authorized; // not asked again
        first.Step();
        EXPECT_EQ(answers.events, (std::vector<std::string>{"status Denied", "status Denied"}));
        EXPECT_EQ(Prompts(), 1);
        // Read while the first world is alive. This text is all that is carried over; the second
        // world gets it written back by hand.
        file = engine::ReadFile(LocalNotifications::StorePath()).value_or("");
    }
    const engine::JsonValue stored = engine::ParseJson(file);
    EXPECT_EQ(stored.at("Status"), "Denied") << "by name, for people to read";
    EXPECT_EQ(stored.at("RequestedOptions"), 39);
    EXPECT_EQ(stored.at("PrePermissionDialogShown"), true);

    engine::testkit::TestWorld second; // the next start of the app
    // This has to come before the status query below, which takes the stored decision from the
    // file.
    ASSERT_TRUE(engine::WriteFileAtomic(LocalNotifications::StorePath(), file));
    EXPECT_EQ(LocalNotifications::GetAuthorizationStatus(), AuthorizationStatus::Denied);
    Answers answers;
    RequestInto(answers);
    second.Step();
    EXPECT_EQ(answers.events, std::vector<std::string>{"status Denied"});
    // The stored refusal answers the request, so the second run shows no prompt.
    EXPECT_EQ(Prompts(), 0);
}

TEST(LocalNotifications, AnAnswerForADestroyedOwnerIsDropped) {
    engine::testkit::TestWorld t;
    engine::GameObject* owner = engine::GameObject::Create("Asker");
    Answers answers;
    RequestInto(answers, owner);
    RequestInto(answers);
    // The owner goes before the step that would deliver the answers. The second, ownerless request
    // shows that delivery itself still works, so the single entry expected below is that one.
    engine::GameObject::Destroy(owner);
    t.Step(2);
    EXPECT_EQ(answers.events, std::vector<std::string>{"status Authorized"});
}

TEST(LocalNotifications, ScheduledRemindersAreInTheFileReplacedByIdentifierAndCancelled) {
    engine::testkit::TestWorld t;
    Answers answers;
    ScheduleInto(answers, Reminder("daily", 86400));
    ScheduleInto(answers, Reminder("weekly", 7 * 86400));
    // The same identifier as the first reminder, with a new text and interval.
    ScheduleInto(answers,
                 LocalNotifications::CreateNotification("daily", "Title", "Second text", {43200, true}));
    t.Step();
    EXPECT_EQ(answers.events, (std::vector<std::string>{"scheduled", "scheduled", "scheduled"}));

    const engine::JsonValue stored =
        engine::ParseJson(engine::ReadFile(LocalNotifications::StorePath()).value());
    const engine::JsonValue& scheduled = stored.at("Scheduled");
    // A replacement drops the old entry and appends the new one: [daily, weekly] becomes [weekly,
    // daily], which is why "weekly" is at index 0.
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].at("Notification").at("Identifier"), "weekly");
    EXPECT_EQ(scheduled[1].at("Notification").at("Body"), "Second text");
    EXPECT_EQ(scheduled[1].at("Notification").at("Trigger").at("TimeInterval"), 43200.0);
    EXPECT_EQ(scheduled[1].at("Notification").at("Trigger").at("Repeats"), true);
    // The wall-clock times a person reads: the first delivery is one interval after scheduling.
    const auto seconds = [](const std::string& text) {
        // Zeroed first, because strptime fills only the fields named in its format. timegm then
        // reads them as UTC, matching the trailing Z, so the machine's time zone does not matter.
        std::tm parts{};
        EXPECT_NE(strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts), nullptr) << text;
        return static_cast<double>(timegm(&parts));
    };
    // Both times are written in whole seconds, so cutting off fractions can move the difference by
    // up to one second.
    EXPECT_NEAR(seconds(scheduled[1].at("FirstDelivery")) - seconds(scheduled[1].at("ScheduledAt")), 43200.0,
                1.0);

    LocalNotifications::CancelAllNotifications();
    EXPECT_TRUE(LocalNotifications::PendingNotifications().empty());
    const engine::JsonValue after =
        engine::ParseJson(engine::ReadFile(LocalNotifications::StorePath()).value());
    // No step lies between the cancel and this read: the file is emptied during the call.
    EXPECT_TRUE(after.at("Scheduled").empty());
}

TEST(LocalNotifications, RemindersAPhoneWouldRefuseAreRefusedWithTheReason) {
    struct Case {
        const char* identifier;
        double seconds;
        bool repeats;
        const char* refusal; // none: accepted
    };
    // The 60 second minimum holds for repeating reminders only: 60 passes and 59 fails, while a
    // single one at 30 is accepted. The -5 that repeats is refused for its sign, not for the
    // minimum, so the sign is tested first. NaN needs its own row because each ordered comparison
    // with it is false, and a plain "seconds <= 0" would let it through.
    const Case cases[] = {
        {"a", 60.0, true, nullptr},
        {"b", 30.0, false, nullptr},
        {"c", 59.0, true, "at least 60 seconds"},
        {"d", 0.0, false, "positive number"},
        {"e", -5.0, true, "positive number"},
        {"f", std::nan(""), true, "positive number"},
        {"", 3600.0, true, "no identifier"},
    };
    engine::testkit::TestWorld t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        Answers answers;
        ScheduleInto(answers, Reminder(c.identifier, c.seconds, c.repeats));
        t.Step();
        ASSERT_EQ(answers.events.size(), 1u);
        if (c.refusal == nullptr) {
            EXPECT_EQ(answers.events[0], "scheduled");
        } else {
            EXPECT_NE(answers.events[0].find(c.refusal), std::string::npos) << answers.events[0];
        }
    }
    // The cases share one world, so the accepted "a" and "b" are both pending and the refused ones
    // left nothing behind.
    EXPECT_EQ(LocalNotifications::PendingNotifications().size(), 2u);
}

TEST(LocalNotifications, AnUnreadableFileStartsAfreshWithAWarning) {
    engine::testkit::TestWorld t;
    ASSERT_TRUE(engine::WriteFileAtomic(LocalNotifications::StorePath(), "{ not json"));
    EXPECT_EQ(LocalNotifications::GetAuthorizationStatus(), AuthorizationStatus::NotDetermined);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "is unreadable"), 1);
    Answers answers;
    RequestInto(answers);
    t.Step();
    // Starting afresh means the person is asked again, and the decision replaces the broken text
    // with valid JSON.
    EXPECT_EQ(Prompts(), 1);
    EXPECT_EQ(engine::ParseJson(engine::ReadFile(LocalNotifications::StorePath()).value()).at("Status"),
              "Authorized");
}

TEST(LocalNotifications, AFileThatIsNoSmallRegularFileIsNotReadAndDoesNotBlock) {
    engine::testkit::TestWorld t;
    std::filesystem::create_directories(LocalNotifications::StorePath().parent_path());
    // The folder has to exist before a link can be put in it. /dev/zero never reaches an end, so a
    // plain read of the whole file would not return.
    std::filesystem::create_symlink("/dev/zero", LocalNotifications::StorePath());
    EXPECT_EQ(LocalNotifications::GetAuthorizationStatus(), AuthorizationStatus::NotDetermined);
    // The warning names the target's kind, so the check looks through the link rather than at it.
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "is a device"), 1);
}

// The changes of one frame (a decision, then two schedules) replace the file at once, each whole, and
// reach the disk with one flush at the end of the frame; a frame without changes flushes nothing.
TEST(LocalNotifications, TheChangesOfAFrameAreFlushedToDiskOnceAtItsEnd) {
    engine::testkit::TestWorld t;
    int flushes = 0;
    // The hook is global and may hear of other files, so only flushes of the store are counted.
    engine::testhooks::afterFlush = [&flushes](const std::filesystem::path& what) {
        flushes += what == LocalNotifications::StorePath() ? 1 : 0;
    };
    Answers answers;
    RequestInto(answers);
    t.Step(); // the answer arrives and is written
    EXPECT_EQ(flushes, 1);
    ScheduleInto(answers, Reminder("daily", 86400));
    // Read between the two schedules, so the comparison below shows that the second one alone
    // changed the file.
    const auto once = engine::ReadFile(LocalNotifications::StorePath());
    ScheduleInto(answers, Reminder("weekly", 7 * 86400));
    EXPECT_NE(engine::ReadFile(LocalNotifications::StorePath()), once)
        << "each change is in the file at once";
    EXPECT_EQ(flushes, 1) << "not flushed before the end of the frame";
    t.Step();
    EXPECT_EQ(flushes, 2);
    t.Step(3);
    EXPECT_EQ(flushes, 2);
    // The hook refers to the local counter, so it must be removed before this test returns.
    engine::testhooks::afterFlush = nullptr;
    EXPECT_EQ(answers.events, (std::vector<std::string>{"status Authorized", "scheduled", "scheduled"}));
    EXPECT_EQ(LocalNotifications::PendingNotifications().size(), 2u);
}
