/*
 * Keeps the permission decision and the pending reminders in one record, which a per-world service
 * loads from a JSON file on first use. The static calls record themselves on NativeServices where
 * they are requests, then read or edit that record in place and save it after a change. Settings,
 * authorization and scheduling answer through posted callbacks, while cancelling and the plain
 * getters act at once. A save replaces the file immediately, but its flush to disk is left to the
 * end of the frame or to shutdown.
 */
#include "platform/native/LocalNotifications.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/BoundedFile.h"
#include "platform/native/NativeServices.h"

namespace platform {

namespace {

constexpr std::string_view kService = "LocalNotifications";
constexpr std::string_view kFileName = "LocalNotifications.json";

// The service's state in the world: the file's record, read once on first use.
class NotificationCenter final : public engine::WorldService {
public:
    static constexpr engine::ServiceSlot kSlot = engine::ServiceSlot::Platform;
    static NotificationCenter& Get() { return engine::World::Require().Service<NotificationCenter>(); }

    // Hands out the live record: callers edit it in place and must call Save themselves to bring
    // the file into line.
    NotificationStoreRecord& Store() {
        if (!loaded) {
            Load();
        }
        return store;
    }
    // Replaces the file with the record; false with the reason when it could not be replaced. The
    // flush to disk waits for the end of the frame, so the several changes one frame often makes (a
    // decision and then a schedule) cost one flush; a power cut within that frame can cost its changes.
    bool Save(std::string* error) {
        engine::JsonContext ctx;
        ctx.enumsAsNames = true; // the file is for people to read as much as for us
        engine::JsonValue out;
        // Goes through Store() and not the member, so that a save made before any read still loads
        // the old file before replacing it.
        engine::WriteJsonValue(Store(), out, ctx);
        const bool saved = engine::WriteFileAtomic(LocalNotifications::StorePath(), out.dump(4) + "\n", error,
                                                   engine::WriteDurability::AtomicOnly);
        // Stays set once set: when a first save succeeds and a second in the same frame fails, the
        // first still needs its flush.
        unflushed = unflushed || saved;
        return saved;
    }

    void EndFrame() override { Flush(); }
    // Covers a save made after the last end of frame, which would otherwise get no flush.
    void Shutdown() override { Flush(); }

    engine::Event<void(const ScheduledNotification&)> scheduled;

private:
    void Load() {
        // Set before the read, so a missing or unreadable file is tried once and not on every
        // Store() call; the record then keeps its defaults.
        loaded = true;
        const auto path = LocalNotifications::StorePath();
        const engine::BoundedRead file = engine::ReadFileBounded(path);
        if (file.status == engine::BoundedReadStatus::NotFound) {
            return; // first start of the app: nothing decided, nothing scheduled
        }
        if (!file.Ok()) {
            engine::Debug::LogWarning("LocalNotifications: " + file.reason +
                                      "; starting with no decision and nothing scheduled");
            return;
        }
        try {
            engine::JsonValue parsed = engine::ParseJson(file.content);
            engine::JsonContext ctx;
            ctx.enumsAsNames = true;
            // Filled as a local first: if reading throws halfway, the store still holds its
            // defaults and not half a record.
            NotificationStoreRecord read;
            engine::ReadJsonValue(parsed, read, ctx);
            store = std::move(read);
        } catch (const std::exception& e) {
            engine::Debug::LogWarning("LocalNotifications: " + path.string() + " is unreadable (" + e.what() +
                                      "); starting with no decision and nothing scheduled");
        }
    }

    void Flush() {
        if (!unflushed) {
            return;
        }
        // Cleared before the attempt, so a failed flush warns once and is tried again only after
        // another successful save.
        unflushed = false;
        std::string why;
        if (!engine::FlushToDisk(LocalNotifications::StorePath(), &why)) {
            engine::Debug::LogWarning("LocalNotifications: " + why);
        }
    }

    bool loaded = false;
    bool unflushed = false;
    NotificationStoreRecord store;
};

// UTC text in whole seconds. With a four-digit year it takes 20 characters, so the buffer of 32
// has room for the terminator.
std::string UtcText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Tests run in order and only the first reason is reported; nullopt means accepted. An interval of
// 45 s passes for a single reminder but is refused for a repeating one, while exactly 60 s passes
// for both.
std::optional<std::string> Refusal(const LocalNotification& notification) {
    const double interval = notification.Trigger.TimeInterval;
    if (notification.Identifier.empty()) {
        return std::string("the notification has no identifier");
    }
    // The finite test is needed besides the comparison: NaN <= 0 is false and infinity is
    // positive, so both would otherwise go on to the conversion into clock ticks in
    // ScheduleNotification.
    if (!std::isfinite(interval) || interval <= 0.0) {
        return "the time interval must be a positive number of seconds (got " + std::to_string(interval) +
               ")";
    }
    if (notification.Trigger.Repeats && interval < LocalNotifications::kMinimumRepeatingInterval) {
        return "the time interval must be at least 60 seconds if the notification repeats (got " +
               std::to_string(interval) + ")";
    }
    return std::nullopt;
}

} // namespace

std::filesystem::path LocalNotifications::StorePath() {
    return std::filesystem::path(engine::Application::persistentDataPath()) / kFileName;
}

void LocalNotifications::CancelAllNotifications() {
    NativeServices::Get().Record(std::string(kService), "CancelAll");
    NotificationCenter& center = NotificationCenter::Get();
    if (center.Store().Scheduled.empty()) {
        return; // nothing to cancel: the file (or its absence) already says so
    }
    center.Store().Scheduled.clear();
    std::string why;
    // A failed write only warns: the list stays empty in memory for this run, whereas
    // ScheduleNotification puts its old list back.
    if (!center.Save(&why)) {
        engine::Debug::LogWarning("LocalNotifications: cannot write " + StorePath().string() + ": " + why);
    }
}

void LocalNotifications::GetNotificationSettings(SettingsCallback onSettings, engine::Object* owner) {
    NativeServices::Get().Record(std::string(kService), "GetSettings");
    // The callback is invoked without a test for emptiness, here and in the two other calls that
    // answer later, so callers must pass a real function.
    NativeServices::Get().Post(
        [onSettings = std::move(onSettings)] {
            // The status as it is when the answer arrives, as a phone's settings query reports it.
            onSettings(NotificationSettings{NotificationCenter::Get().Store().Status});
        },
        owner);
}

void LocalNotifications::RequestAuthorization(int32_t options, bool showPrePermissionDialog,
                                              AuthorizationCallback onAnswer, engine::Object* owner) {
    NativeServices::Get().Record(std::string(kService), "RequestAuthorization",
                                 "options " + std::to_string(options) +
                                     (showPrePermissionDialog ? ", pre-permission dialog" : ""));
    // The status is looked at when the posted function runs, not at the call. Of two requests made
    // in one frame, the second therefore finds the decision the first has stored and does not
    // prompt. If the owner is destroyed before then, the whole request is dropped, prompt and
    // decision included.
    NativeServices::Get().Post(
        [options, showPrePermissionDialog, onAnswer = std::move(onAnswer)] {
            NotificationCenter& center = NotificationCenter::Get();
            NotificationStoreRecord& store = center.Store();
            std::optional<std::string> error;
            if (store.Status == AuthorizationStatus::NotDetermined) {
                // The one time the user is asked; the answer is kept for every later run.
                NativeServices::Get().Record(std::string(kService), "PermissionPrompt");
                store.Status = NativeServices::Get().Policy().NotificationPermission;
                store.RequestedOptions = options;
                store.PrePermissionDialogShown = showPrePermissionDialog;
                std::string why;
                // A failed save does not take the decision back: it holds for this run, and the
                // callback gets both the status and the error.
                if (!center.Save(&why)) {
                    error = "cannot keep the decision: " + why;
                }
            }
            onAnswer(store.Status, error);
        },
        owner);
}

LocalNotification LocalNotifications::CreateNotification(std::string identifier, std::string title,
                                                         std::string body, TimeIntervalTrigger trigger) {
    // Only fills in the fields; the values are checked when the result is passed to
    // ScheduleNotification.
    LocalNotification notification;
    notification.Identifier = std::move(identifier);
    notification.Title = std::move(title);
    notification.Body = std::move(body);
    notification.Trigger = trigger;
    return notification;
}

// Checks the reminder, puts it in the list and saves, undoing the edit if the save fails so that
// memory does not claim more than the file. A refusal and a failed save reach the caller in the
// same way, as the text given to onDone.
void LocalNotifications::ScheduleNotification(const LocalNotification& notification, ScheduleCallback onDone,
                                              engine::Object* owner) {
    NativeServices::Get().Record(std::string(kService), "Schedule",
                                 notification.Identifier + ": \"" + notification.Body + "\" after " +
                                     std::to_string(notification.Trigger.TimeInterval) + " s" +
                                     (notification.Trigger.Repeats ? ", repeating" : ""));
    std::optional<std::string> error = Refusal(notification);
    std::optional<ScheduledNotification> added;
    if (!error) {
        NotificationCenter& center = NotificationCenter::Get();
        auto& pending = center.Store().Scheduled;
        const std::vector<ScheduledNotification> before = pending; // kept if the file cannot take it
        // Removing before appending keeps the new identifier unique in the list and moves a
        // replaced reminder to the end: rescheduling "a" in the list a, b leaves b, a.
        std::erase_if(pending, [&](const ScheduledNotification& s) {
            return s.Notification.Identifier == notification.Identifier;
        });
        // One clock reading serves both texts, so they differ by the interval, to the second: 90 s
        // scheduled at 12:00:00 gives a first delivery at 12:01:30.
        const auto now = std::chrono::system_clock::now();
        ScheduledNotification entry;
        entry.Notification = notification;
        entry.ScheduledAt = UtcText(now);
        // The cast brings the fractional seconds to the clock's own ticks; without it the sum
        // would be a time point of another type, which UtcText does not take.
        entry.FirstDelivery =
            UtcText(now + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double>(notification.Trigger.TimeInterval)));
        pending.push_back(entry);
        std::string why;
        if (center.Save(&why)) {
            // The list holds its own copy from push_back, so the local entry can be moved out.
            added = std::move(entry);
        } else {
            pending = before;
            error = "cannot store the notification: " + why;
        }
    }
    // Listeners are told inside this call and only after a successful save, so they hear of the
    // reminder before onDone does.
    if (added) {
        NotificationCenter::Get().scheduled.Invoke(*added);
    }
    NativeServices::Get().Post([onDone = std::move(onDone), error] { onDone(error); }, owner);
}

AuthorizationStatus LocalNotifications::GetAuthorizationStatus() {
    return NotificationCenter::Get().Store().Status;
}

std::vector<ScheduledNotification> LocalNotifications::PendingNotifications() {
    // Returns a copy, so a list the caller keeps does not follow later changes.
    return NotificationCenter::Get().Store().Scheduled;
}

engine::Event<void(const ScheduledNotification&)>& LocalNotifications::NotificationScheduled() {
    // The event belongs to the current world's service, so a subscription made here does not carry
    // over to another world.
    return NotificationCenter::Get().scheduled;
}

} // namespace platform
