// NativePolicy: how the native-services stand-in answers the questions a phone would put to its
// user (a permission prompt today; alert buttons, the share sheet and the review prompt as they
// arrive). Nobody can be asked in a headless run or a test, so the answers are settings; each world
// starts from the values below.
#pragma once

#include "platform/native/NotificationRecords.h"

namespace platform {

struct NativePolicy {
    // The user's answer to the notification permission prompt.
    AuthorizationStatus NotificationPermission = AuthorizationStatus::Authorized;
};

} // namespace platform
