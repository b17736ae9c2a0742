// Lumo_NotificationManager: brings the player back with a local reminder. On every start of the
// game it clears the reminders it scheduled before, asks for notification permission while the
// user has not decided, and schedules "notification-default" to repeat every TimeValue hours, with
// a message picked at random from Messages. It lives on an object of the splash scene that it keeps
// across scene loads; a second copy destroys its own object at creation. Everything goes through the
// platform's local-notification service.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

class Lumo_NotificationManager final : public engine::Behaviour {
public:
    // --- configured ------------------------------------------------------------------------------
    double TimeValue = 24.0;           // hours to the first reminder, and between reminders
    std::vector<std::string> Messages; // one is picked for each scheduling

    // The live manager, or null (also while its object is being destroyed).
    static Lumo_NotificationManager* Instance();

    template <class V> void Reflect(V& v) {
        v.Field("TimeValue", TimeValue);
        v.Field("Messages", Messages);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    void InitNotificationManager();
    void RequestNotificationPermission();
    void CreateAndScheduleNotification(double interval); // seconds
};
