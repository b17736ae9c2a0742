// Application facts and requests of the running game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Application {
public:
    static std::string version();
    static std::string productName();
    static std::string companyName();
    static int targetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);
    // Ends the frame loop after the current frame.
    static void Quit();
    static bool IsQuitRequested();
    // Windowed: hands the address to the system browser. Headless: records and logs it.
    static void OpenURL(std::string_view url);
    static const std::vector<std::string>& OpenedUrls();
    static std::string persistentDataPath();
    static bool isHeadless();
    // Tells every active behaviour that the app was paused or resumed (OnApplicationPause).
    static void SetPaused(bool paused);
    static bool isPaused();
};

} // namespace engine
