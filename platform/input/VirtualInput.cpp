/*
 * Keeps named button edges and touch-held axes in a service of the world, reached through State().
 * Button reports only land in the pending sets; EarlyFrame adds the mapped keys' edges, then turns
 * them into the down, up and held sets that the getters read for that frame. Axes skip this queue:
 * holding or releasing one recomputes the sum and hands it to engine::Input at once.
 */
#include "platform/input/VirtualInput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "engine/core/World.h"

namespace platform {

namespace {

// Edges are collected in `pending` and become visible at the start of the next frame's behaviours
// (the early phase), so that a press reported at any moment is seen by exactly one frame of Updates.
class VirtualInputState final : public engine::WorldService {
public:
    static constexpr engine::ServiceSlot kSlot = engine::ServiceSlot::Input;
    // Names stay here until their release is processed, whereas down and up last one frame.
    std::set<std::string, std::less<>> held;
    std::set<std::string, std::less<>> down;
    std::set<std::string, std::less<>> up;
    std::set<std::string, std::less<>> pendingDown;
    std::set<std::string, std::less<>> pendingUp;
    std::map<engine::KeyCode, std::string> keys{{engine::KeyCode::E, "Use"},
                                                {engine::KeyCode::F, "Pick"},
                                                {engine::KeyCode::R, "Ramp"},
                                                {engine::KeyCode::Space, "Jump"},
                                                {engine::KeyCode::Escape, "Pause"}};
    // Per axis, what each touch holder holds it at.
    std::map<std::string, std::map<const void*, float>, std::less<>> axes;

    // Hands the axis's touch value to the input layer, or gives it back to the keys.
    void Publish(std::string_view axis) const {
        const auto it = axes.find(axis);
        if (it == axes.end() || it->second.empty()) {
            // NaN stands for no override. Zero could not, because a holder at 0 still keeps the
            // keys out, as a thumb resting in a stick's dead zone does.
            engine::Input::SetAxisOverride(axis, std::numeric_limits<float>::quiet_NaN());
            return;
        }
        engine::Input::SetAxisOverride(axis, Sum(it->second));
    }
    static float Sum(const std::map<const void*, float>& holders) {
        float sum = 0.0f;
        for (const auto& [holder, value] : holders) {
            // A non-finite value counts as 0, so one bad holder cannot spoil the sum; 1 and -1
            // give 0, while 1 and 1 give 2 and clamp to 1.
            sum += std::isfinite(value) ? value : 0.0f;
        }
        return std::clamp(sum, -1.0f, 1.0f);
    }

    void EarlyFrame() override {
        down.clear();
        up.clear();
        for (const auto& [key, name] : keys) {
            if (engine::Input::GetKeyDown(key)) {
                pendingDown.insert(name);
            }
            if (engine::Input::GetKeyUp(key)) {
                pendingUp.insert(name);
            }
        }
        // Downs go before ups, so a name in both sets, as Press leaves it, shows both edges this
        // frame and ends up not held. The other order would leave it held.
        for (const std::string& name : pendingDown) {
            down.insert(name);
            held.insert(name);
        }
        for (const std::string& name : pendingUp) {
            up.insert(name);
            held.erase(name);
        }
        pendingDown.clear();
        pendingUp.clear();
    }
};

VirtualInputState& State() {
    return engine::World::Require().Service<VirtualInputState>();
}

} // namespace

bool VirtualInput::GetButtonDown(std::string_view name) {
    return State().down.count(name) != 0;
}

bool VirtualInput::GetButtonUp(std::string_view name) {
    return State().up.count(name) != 0;
}

bool VirtualInput::GetButton(std::string_view name) {
    const auto& s = State();
    // The down set is checked too, because a tap begun and ended between two frames is already
    // gone from held.
    return s.held.count(name) != 0 || s.down.count(name) != 0;
}

void VirtualInput::SetButtonDown(std::string_view name) {
    State().pendingDown.emplace(name);
}

void VirtualInput::SetButtonUp(std::string_view name) {
    State().pendingUp.emplace(name);
}

void VirtualInput::Press(std::string_view name) {
    auto& s = State();
    s.pendingDown.emplace(name);
    s.pendingUp.emplace(name);
}

void VirtualInput::MapKey(engine::KeyCode key, std::string_view name) {
    State().keys[key] = std::string(name);
}

void VirtualInput::HoldAxis(std::string_view axis, const void* holder, float value) {
    auto& s = State();
    auto it = s.axes.find(axis);
    if (it == s.axes.end()) {
        it = s.axes.emplace(std::string(axis), std::map<const void*, float>{}).first;
    }
    it->second[holder] = value;
    s.Publish(axis);
}

void VirtualInput::ReleaseAxis(std::string_view axis, const void* holder) {
    auto& s = State();
    const auto it = s.axes.find(axis);
    // The emptied holder map stays in axes, which is why Publish also tests for an empty one.
    if (it == s.axes.end() || it->second.erase(holder) == 0) {
        return;
    }
    s.Publish(axis);
}

float VirtualInput::TouchAxis(std::string_view axis) {
    const auto& s = State();
    const auto it = s.axes.find(axis);
    return it == s.axes.end() ? 0.0f : VirtualInputState::Sum(it->second);
}

} // namespace platform
