// NativeAlerts: the platform's alert dialog, in the shape game code calls on a phone: a title, a
// message and one or two buttons, one of which may be the cancel button. Showing does not block:
// the call returns at once and the pressed button's action runs later, on the main thread. Several
// alerts can be up at the same time (each asks on its own).
//
// In a window each alert is a modal panel (NativePanels); headless, NativePolicy::AlertAnswer
// answers it in the next frame. Either way the request and the answer are recorded on
// NativeServices ("Alerts", "Show" / "Answer").
//
//     platform::NativeAlerts::Show("Purchase Failed", "You need 500 coins to buy this item.",
//                                  {platform::AlertButton::CancelButton("Ok")});
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Object;
}

namespace platform {

struct AlertButton {
    std::string Title;
    bool Cancel = false;
    std::function<void()> OnPress; // may be empty

    static AlertButton Action(std::string title, std::function<void()> onPress) {
        return AlertButton{std::move(title), false, std::move(onPress)};
    }
    static AlertButton CancelButton(std::string title, std::function<void()> onPress = {}) {
        return AlertButton{std::move(title), true, std::move(onPress)};
    }
};

class NativeAlerts {
public:
    // One or two buttons (more are cut to two, none gets an "Ok" cancel button, with an engine
    // warning). With an `owner`, the policy's answer is dropped once that object is destroyed;
    // a panel's actions should guard themselves (the panel outlives scenes, as a system dialog does).
    static void Show(std::string title, std::string message, std::vector<AlertButton> buttons,
                     engine::Object* owner = nullptr);
};

} // namespace platform
