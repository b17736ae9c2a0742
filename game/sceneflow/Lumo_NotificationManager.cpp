/*
 * Drives one repeating local reminder from Start: old notifications are cancelled, the permission
 * settings are queried, and the callback schedules a reminder. If the user has not decided yet,
 * the same callback also opens a permission request, whose own callback schedules again once
 * access is granted. Both paths meet in CreateAndScheduleNotification, which picks the text and
 * hands the result to the platform service.
 */
#include "game/sceneflow/Lumo_NotificationManager.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/core/Random.h"
#include "engine/data/ComponentRegistry.h"
#include "game/foundation/SharedUtils.h"
#include "platform/native/LocalNotifications.h"

ENGINE_REGISTER_COMPONENT(Lumo_NotificationManager)

namespace {

engine::PersistentSingleton<Lumo_NotificationManager> singleton;

// Both scheduling paths use this one identifier.
constexpr const char* kIdentifier = "notification-default";
// Badge, sound, alert and the app's own notification settings.
constexpr int32_t kPermissionOptions =
    platform::AuthorizationOption::Badge | platform::AuthorizationOption::Sound |
    platform::AuthorizationOption::Alert | platform::AuthorizationOption::ProvidesAppNotificationSettings;

} // namespace

Lumo_NotificationManager* Lumo_NotificationManager::Instance() {
    return singleton.Get();
}

void Lumo_NotificationManager::Awake() {
    singleton.Claim(*this);
}

void Lumo_NotificationManager::Start() {
    InitNotificationManager();
}

// Cancelling comes first, before the query whose callback schedules; in the other order the new
// reminder could be cancelled along with the old ones.
void Lumo_NotificationManager::InitNotificationManager() {
    platform::LocalNotifications::CancelAllNotifications();
    platform::LocalNotifications::GetNotificationSettings(
        [this](const platform::NotificationSettings& settings) {
            if (settings.Status == platform::AuthorizationStatus::NotDetermined) {
                RequestNotificationPermission();
            }
            // Scheduled whatever the status: a denied reminder is simply never shown.
            CreateAndScheduleNotification(TimeValue * 3600.0);
        },
        this);
}

// The callback schedules only on Authorized; any other status is just logged, and the reminder
// already requested by the settings callback is left as it is.
void Lumo_NotificationManager::RequestNotificationPermission() {
    platform::LocalNotifications::RequestAuthorization(
        kPermissionOptions, true,
        [this](platform::AuthorizationStatus status, const std::optional<std::string>&) {
            SharedUtils::ShowMessage_Lumo("Request for access finished.");
            SharedUtils::ShowMessage_Lumo("Notification access status: " +
                                          std::string(engine::EnumToString(status)));
            if (status == platform::AuthorizationStatus::Authorized) {
                CreateAndScheduleNotification(TimeValue * 3600.0);
            }
        },
        this);
}

// The interval is in seconds, while TimeValue is in hours: the default 24.0 arrives here as 24 *
// 3600 = 86400. Each call draws its message anew, so two calls in one session can carry different
// texts.
void Lumo_NotificationManager::CreateAndScheduleNotification(double interval) {
    if (Messages.empty()) {
        // Scene data without a reminder text: nothing to say, so nothing is scheduled.
        engine::Debug::LogWarning("Lumo_NotificationManager on '" + gameObject().name +
                                  "': Messages is empty; no reminder is scheduled");
        return;
    }
    // The engine's global source, seeded from the clock at start-up.
    const auto k = static_cast<std::size_t>(engine::Random::Range(0, static_cast<int32_t>(Messages.size())));
    // The text is fixed at this point, so every repeat of this reminder shows the same message
    // until a later call schedules another one.
    const platform::LocalNotification notification = platform::LocalNotifications::CreateNotification(
        kIdentifier, engine::Application::productName(), Messages[k],
        platform::TimeIntervalTrigger{interval, true});
    platform::LocalNotifications::ScheduleNotification(
        notification,
        [](const std::optional<std::string>& error) {
            if (error) {
                SharedUtils::ShowMessage_Lumo("Request to schedule notification failed with error. Error: " +
                                              *error);
            } else {
                SharedUtils::ShowMessage_Lumo("Request to schedule notification finished successfully.");
            }
        },
        this);
}
