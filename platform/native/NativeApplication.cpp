/*
 * Passes app-level requests on to the engine, recording each one first so that the record already
 * holds it when the engine acts.
 */
#include "platform/native/NativeApplication.h"

#include <string>

#include "engine/core/Application.h"
#include "platform/native/NativePanels.h"
#include "platform/native/NativeServices.h"

namespace platform {

void NativeApplication::OpenURL(std::string_view url) {
    NativeServices::Get().Record("Application", "OpenURL", std::string(url));
    engine::Application::OpenURL(url);
    // The toast follows the same switch as the modal panels.
    if (NativePanels::UsePanels()) {
        NativePanels::Get().ShowToast("Opening " + std::string(url));
    }
}

void NativeApplication::Quit() {
    NativeServices::Get().Record("Application", "Quit");
    engine::Application::Quit();
}

} // namespace platform
