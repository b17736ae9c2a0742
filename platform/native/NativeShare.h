// NativeShare: the platform's share sheet, built the way game code builds one on a phone: text, a
// link, a completion handler, then Show. The sheet reports Done (shared), Cancelled (closed) or
// Unknown (the system could not tell) later, on the main thread; the target is the app the user
// picked (the stand-in's is "Stand-in").
//
// In a window the sheet is a modal panel with "Cancel" and "Share"; headless, NativePolicy::
// ShareAnswer answers it in the next frame. Requests and results are recorded on NativeServices
// ("Share", "Show" / "Result").
#pragma once

#include <functional>
#include <string>

#include "platform/native/NativePolicy.h"

namespace engine {
class Object;
}

namespace platform {

class NativeShare {
public:
    using Callback = std::function<void(ShareResult result, const std::string& shareTarget)>;

    NativeShare& AddText(std::string value);
    NativeShare& AddURL(std::string value);
    NativeShare& SetCallback(Callback onResult);
    // With an `owner`, the result is dropped once that object is destroyed.
    void Show(engine::Object* owner = nullptr);

    const std::string& Text() const { return text; }
    const std::string& URL() const { return url; }

private:
    std::string text;
    std::string url;
    Callback callback;
};

} // namespace platform
