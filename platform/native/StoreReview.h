// StoreReview: the store's in-app review prompt on the native-services stand-in. A request is noted
// with the hub ("StoreReview", "RequestReview"); in a window the stand-in also shows the prompt the
// way a phone would, as a small card over the game with "Rate" and "Not now", which the player
// dismisses. Headless, the request is only noted. As on a phone, the caller learns nothing back.
#pragma once

namespace platform {

class StoreReview {
public:
    static void RequestReview();
    // The card shown for the latest request in a window, or none (for tests of the window).
    static bool IsPromptShown();
};

} // namespace platform
