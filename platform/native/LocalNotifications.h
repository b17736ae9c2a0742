// LocalNotifications: the local-notification service of the native-services stand-in, in the
// shape that game code calls on a phone: cancel all, ask the permission status, request
// permission, build and schedule a reminder with a repeating time-interval trigger.
//
// The stand-in keeps the permission decision and the pending reminders in
// "LocalNotifications.json" in the persistent data folder, written on every change, so that a user
// or a test can see what is scheduled and the user is asked for permission only once: a request
// while the status is decided answers with that status and asks nobody. The prompt itself is
// answered by NativePolicy. Answers arrive through callbacks in the next frame, on the main thread;
// a callback whose `owner` was destroyed in between is dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "platform/native/NotificationRecords.h"

namespace platform {

class LocalNotifications {
public:
    using SettingsCallback = std::function<void(const NotificationSettings& settings)>;
    // The status after the request; the error is none unless the request could not be made.
    using AuthorizationCallback =
        std::function<void(AuthorizationStatus status, const std::optional<std::string>& error)>;
    // None on success, else why the reminder was not scheduled.
    using ScheduleCallback = std::function<void(const std::optional<std::string>& error)>;

    // Removes every pending reminder of the app, at once.
    static void CancelAllNotifications();
    static void GetNotificationSettings(SettingsCallback onSettings, engine::Object* owner = nullptr);
    // `options` is a mask of AuthorizationOption bits.
    static void RequestAuthorization(int32_t options, bool showPrePermissionDialog,
                                     AuthorizationCallback onAnswer, engine::Object* owner = nullptr);
    static LocalNotification CreateNotification(std::string identifier, std::string title, std::string body,
                                                TimeIntervalTrigger trigger);
    // Schedules (or replaces, by identifier) a reminder. Refused: an empty identifier, an interval
    // that is not a positive number, and a repeating one under 60 seconds (phones refuse those).
    static void ScheduleNotification(const LocalNotification& notification, ScheduleCallback onDone,
                                     engine::Object* owner = nullptr);

    // --- what the service holds -------------------------------------------------------------------
    static AuthorizationStatus GetAuthorizationStatus();
    static std::vector<ScheduledNotification> PendingNotifications();
    static std::filesystem::path StorePath();
    // Raised when a reminder has been scheduled (the trace of lumo-game prints it).
    static engine::Event<void(const ScheduledNotification&)>& NotificationScheduled();

    // The shortest repeating interval a phone accepts.
    static constexpr double kMinimumRepeatingInterval = 60.0;
};

} // namespace platform
