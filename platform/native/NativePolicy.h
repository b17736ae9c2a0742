// NativePolicy: how the native-services stand-in answers the questions a phone would put to its
// user: the notification permission prompt, alert dialogs, the share sheet. Nobody can be asked
// in a headless run or a test, so the answers are settings; each world starts from the values
// below. In a window the dialogs and the share sheet are drawn as modal panels and a person
// answers them (PromptMode::Auto); a test can ask for the panels headless too, and press them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/data/Reflect.h"
#include "platform/native/NotificationRecords.h"

namespace platform {

// What the share sheet reports when it closes.
enum class ShareResult : int32_t {
    Unknown = 0,
    Done = 1,
    Cancelled = 2,
};

// Which button of an alert the policy presses: the first button that is not the cancel button
// (the only one, when there is one), or the cancel button.
enum class AlertChoice : int32_t {
    Confirm = 0,
    Cancel = 1,
};

enum class PromptMode : int32_t {
    Auto = 0,   // panels in a window, the policy when headless
    Policy = 1, // always the policy, in the next frame
    Panel = 2,  // always the panels (pressed by a person, a script or a test)
};

struct NativePolicy {
    // The user's answer to the notification permission prompt.
    AuthorizationStatus NotificationPermission = AuthorizationStatus::Authorized;
    AlertChoice AlertAnswer = AlertChoice::Confirm;
    ShareResult ShareAnswer = ShareResult::Done;
    PromptMode Prompts = PromptMode::Auto;
    // How long an address toast stays up, seconds of real time.
    double ToastSeconds = 2.5;
};

} // namespace platform

template <> struct engine::EnumNames<platform::ShareResult> {
    static constexpr std::array names{std::string_view("Unknown"), std::string_view("Done"),
                                      std::string_view("Cancelled")};
    static constexpr std::array values{platform::ShareResult::Unknown, platform::ShareResult::Done,
                                       platform::ShareResult::Cancelled};
};
