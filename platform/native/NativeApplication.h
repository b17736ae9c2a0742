// NativeApplication: the app-level requests of the native-services stand-in: open an address in
// the system browser or store, and quit. Both are recorded on NativeServices ("Application",
// "OpenURL" / "Quit"). An address goes to the engine (which logs it and, in a window, hands a web
// address to the desktop's browser) and, in a window, shows a toast saying what is being opened,
// as a phone shows the store or the browser coming up.
#pragma once

#include <string_view>

namespace platform {

class NativeApplication {
public:
    static void OpenURL(std::string_view url);
    // Ends the frame loop after the current frame.
    static void Quit();
};

} // namespace platform
