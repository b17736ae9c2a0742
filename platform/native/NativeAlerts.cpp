/*
 * Turns an alert request into either a modal panel or a posted answer chosen by the policy. Show
 * first brings the list to one or two buttons and records the request, then picks the route. On
 * both routes the answer is recorded before the button's action runs, and an empty action is
 * skipped.
 */
#include "platform/native/NativeAlerts.h"

#include <utility>

#include "engine/core/Debug.h"
#include "platform/native/NativePanels.h"
#include "platform/native/NativeServices.h"

namespace platform {

namespace {

constexpr const char* kService = "Alerts";

// The button the policy presses: the first that is not the cancel button, or the cancel button.
const AlertButton* PolicyChoice(const std::vector<AlertButton>& buttons, AlertChoice choice) {
    const AlertButton* confirm = nullptr;
    const AlertButton* cancel = nullptr;
    for (const AlertButton& button : buttons) {
        if (button.Cancel && cancel == nullptr) {
            cancel = &button;
        } else if (!button.Cancel && confirm == nullptr) {
            confirm = &button;
        }
    }
    // Each choice falls back to the other kind, so the result is null only for an empty list. If
    // the policy says Cancel and the sole button is a plain "Buy", "Buy" is pressed.
    if (choice == AlertChoice::Cancel) {
        return cancel != nullptr ? cancel : confirm;
    }
    return confirm != nullptr ? confirm : cancel;
}

} // namespace

void NativeAlerts::Show(std::string title, std::string message, std::vector<AlertButton> buttons,
                        engine::Object* owner) {
    // Has to come before the policy route, which dereferences the chosen button without a test.
    if (buttons.empty()) {
        engine::Debug::LogWarning("NativeAlerts: the alert \"" + title + "\" has no button; it gets \"Ok\"");
        buttons.push_back(AlertButton::CancelButton("Ok"));
    }
    if (buttons.size() > 2) {
        engine::Debug::LogWarning("NativeAlerts: the alert \"" + title + "\" has " +
                                  std::to_string(buttons.size()) + " buttons; only the first two are shown");
        // The cut goes by position and not by kind: a cancel button in third place is dropped.
        buttons.resize(2);
    }
    std::string detail = title + ": " + message + " [";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Title "Sale", message "Buy it?" and the buttons Yes and No, the latter cancelling, are
        // recorded as "Sale: Buy it? [Yes, No (cancel)]".
        detail += (i > 0 ? ", " : "") + buttons[i].Title + (buttons[i].Cancel ? " (cancel)" : "");
    }
    NativeServices& services = NativeServices::Get();
    services.Record(kService, "Show", detail + "]");

    if (NativePanels::UsePanels()) {
        std::vector<PanelButton> panelButtons;
        for (AlertButton& button : buttons) {
            panelButtons.push_back(PanelButton{button.Title, button.Cancel,
                                               [title = button.Title, action = std::move(button.OnPress)] {
                                                   NativeServices::Get().Record(kService, "Answer", title);
                                                   if (action) {
                                                       action();
                                                   }
                                               }});
        }
        NativePanels::Get().ShowModal("Alert", std::move(title), std::move(message), std::move(panelButtons));
        return;
    }
    const AlertButton* chosen = PolicyChoice(buttons, services.Policy().AlertAnswer);
    // The title and action are copied into the function because chosen points into the local list,
    // which is gone when the answer is delivered.
    services.Post(
        [title = chosen->Title, action = chosen->OnPress] {
            NativeServices::Get().Record(kService, "Answer", title);
            if (action) {
                action();
            }
        },
        owner);
}

} // namespace platform
