// VirtualInput: the named on-screen buttons of the delivery game ("Use", "Pick", "Ramp", ...), and
// whether one went down or up this frame. On-screen buttons, the keyboard (E = "Use", F = "Pick",
// R = "Ramp", Space = "Jump", Escape = "Pause" by default: a screen with a pause reads "Pause") and scripts
// (the autoplay, tests) all press them the same way.
//
// It also carries the on-screen movement axes ("Horizontal", "Vertical": the ones the walker and the
// truck read through engine::Input::GetAxis). A touch widget holds an axis at a value while a finger
// works it; the values of every holder of one axis add up (clamped to -1..1) and take the keys' place
// while any holder is there. When the last holder lets go, the keys drive the axis again.
#pragma once

#include <string>
#include <string_view>

#include "engine/input/Input.h"

namespace platform {

class VirtualInput {
public:
    // True in the frame in which the button went down (from any source).
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool GetButton(std::string_view name);

    // Feeding: a press counts for the frame in which it is reported (or the next one, when reported
    // after the frame's behaviours ran); a release likewise.
    static void SetButtonDown(std::string_view name);
    static void SetButtonUp(std::string_view name);
    // Down and up in one go: the button is seen down in the next frame that reads it.
    static void Press(std::string_view name);

    // Keys that press a button; replaces the key's earlier mapping.
    static void MapKey(engine::KeyCode key, std::string_view name);

    // Holds `axis` at `value` for `holder` (a widget), replacing that holder's earlier value.
    static void HoldAxis(std::string_view axis, const void* holder, float value);
    // Lets go of `axis` for `holder`; nothing happens when it did not hold it.
    static void ReleaseAxis(std::string_view axis, const void* holder);
    // The sum of the touch holders of `axis` (clamped), or 0 when nothing holds it.
    static float TouchAxis(std::string_view axis);
};

} // namespace platform
