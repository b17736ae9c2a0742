// The records of the local-notification service: the permission status and request options, a
// reminder with its time-interval trigger, and the file the stand-in keeps of what is scheduled.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Reflect.h"

namespace platform {

// What the user decided about this app's notifications.
enum class AuthorizationStatus : int32_t {
    NotDetermined = 0,
    Denied = 1,
    Authorized = 2,
    Provisional = 3,
};

// Bits of a permission request.
namespace AuthorizationOption {
inline constexpr int32_t Badge = 1;
inline constexpr int32_t Sound = 2;
inline constexpr int32_t Alert = 4;
inline constexpr int32_t ProvidesAppNotificationSettings = 32;
} // namespace AuthorizationOption

// Fires `TimeInterval` seconds after it is scheduled and, when it repeats, every interval after.
struct TimeIntervalTrigger {
    double TimeInterval = 0.0;
    bool Repeats = false;

    template <class V> void Reflect(V& v) {
        v.Field("TimeInterval", TimeInterval);
        v.Field("Repeats", Repeats);
    }
};

// A reminder as it is handed to the service. A new one with the identifier of a pending one
// replaces it.
struct LocalNotification {
    std::string Identifier;
    std::string Title;
    std::string Body;
    TimeIntervalTrigger Trigger;

    template <class V> void Reflect(V& v) {
        v.Field("Identifier", Identifier);
        v.Field("Title", Title);
        v.Field("Body", Body);
        v.Field("Trigger", Trigger);
    }
};

// The answer of "get settings".
struct NotificationSettings {
    AuthorizationStatus Status = AuthorizationStatus::NotDetermined;
};

// A pending reminder in the file, with the wall-clock times (UTC, ISO 8601) a person reading the
// file wants: when it was scheduled and when it first comes.
struct ScheduledNotification {
    LocalNotification Notification;
    std::string ScheduledAt;
    std::string FirstDelivery;

    template <class V> void Reflect(V& v) {
        v.Field("Notification", Notification);
        v.Field("ScheduledAt", ScheduledAt);
        v.Field("FirstDelivery", FirstDelivery);
    }
};

// "LocalNotifications.json" in the persistent data folder: the permission decision (kept across
// runs, so the user is asked once) and the pending reminders.
struct NotificationStoreRecord {
    AuthorizationStatus Status = AuthorizationStatus::NotDetermined;
    int32_t RequestedOptions = 0;          // the options of the request that decided the status
    bool PrePermissionDialogShown = false; // the explanation shown before the system prompt
    std::vector<ScheduledNotification> Scheduled;

    template <class V> void Reflect(V& v) {
        v.Field("Status", Status);
        v.Field("RequestedOptions", RequestedOptions);
        v.Field("PrePermissionDialogShown", PrePermissionDialogShown);
        v.Field("Scheduled", Scheduled);
    }
};

} // namespace platform

template <> struct engine::EnumNames<platform::AuthorizationStatus> {
    static constexpr std::array<std::string_view, 4> names = {"NotDetermined", "Denied", "Authorized",
                                                              "Provisional"};
    static constexpr std::array<platform::AuthorizationStatus, 4> values = {
        platform::AuthorizationStatus::NotDetermined, platform::AuthorizationStatus::Denied,
        platform::AuthorizationStatus::Authorized, platform::AuthorizationStatus::Provisional};
};
