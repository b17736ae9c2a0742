// NativePanels: how the native-services stand-in draws what a phone's system would: modal panels
// (alert dialogs, the share sheet) on top of the game, and short toasts (an address being opened).
// They live in the scene that survives scene loads, above every canvas of the game, and a press
// on a panel's button closes that panel and then runs the button's action. Panels stack: the
// newest is on top and takes the pointer; each one dims and blocks everything below it.
//
// Whether a request shows a panel or is answered by NativePolicy is decided by UsePanels().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/World.h"

namespace engine {
class GameObject;
}

namespace platform {

struct PanelButton {
    std::string Title;
    bool Cancel = false; // drawn on the left, in a quieter colour
    std::function<void()> OnPress;
};

// One modal panel that is up.
struct OpenPanel {
    int Id = 0;
    std::string Kind; // "Alert", "Share"
    std::string Title;
    std::string Message;
    std::vector<std::string> Buttons; // titles, left to right
    std::string Path;                 // of the panel's root object: Path + "/Window/<title>" is a button
};

class NativePanels final : public engine::WorldService {
public:
    static constexpr engine::ServiceSlot kSlot = engine::ServiceSlot::Platform;
    static NativePanels& Get();

    // True when prompts are drawn for a person (PromptMode::Panel, or Auto in a window).
    static bool UsePanels();

    // Shows a modal panel with one or two buttons and returns its id.
    int ShowModal(std::string kind, std::string title, std::string message, std::vector<PanelButton> buttons);
    // Closes a panel without running any action (false when it is not open).
    bool Close(int id);
    std::vector<OpenPanel> Open() const;

    // Shows `text` at the bottom of the screen for NativePolicy::ToastSeconds of real time; a new
    // toast replaces the one that is up.
    void ShowToast(std::string text);
    // The text of the toast that is up, or empty.
    std::string Toast() const;

    void EarlyFrame() override;

private:
    struct Panel {
        OpenPanel info;
        engine::Ref<engine::GameObject> root;
    };
    void Forget(int id);

    std::vector<Panel> panels;
    int nextId = 1;
    engine::Ref<engine::GameObject> toast;
    std::string toastText;
    double toastUntil = 0.0;
};

} // namespace platform
