/*
 * Drives virtual buttons from two sources, a direct Press and keyboard keys, and checks which
 * frames see a button go down, stay held and come up. Input is set between steps and read by the
 * next one. A watcher component adds one entry per Update, so an index in its list is a frame
 * number.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "platform/input/VirtualInput.h"

using namespace engine;
using platform::VirtualInput;

namespace {
// Records, per frame, whether "Use" was seen down by an Update.
class UseWatcher final : public Behaviour {
public:
    std::vector<bool> seen;

protected:
    void Update() override { seen.push_back(VirtualInput::GetButtonDown("Use")); }
};
} // namespace

TEST(VirtualInput, APressIsSeenByExactlyOneFrameWhateverItsSource) {
    testkit::TestWorld t;
    auto* w = GameObject::Create("W")->AddComponent<UseWatcher>();
    t.Step();
    VirtualInput::Press("Use"); // a script, between frames
    t.Step(2);
    Input::SetKey(KeyCode::E, true); // the keyboard
    t.Step(2);
    Input::SetKey(KeyCode::E, false);
    t.Step();
    // Six steps, six entries: idle, the press, a quiet frame, the key going down, the key still
    // held (down does not repeat), the release.
    EXPECT_EQ(w->seen, (std::vector<bool>{false, true, false, true, false, false}));
    EXPECT_FALSE(VirtualInput::GetButton("Use"));
}

TEST(VirtualInput, HeldUntilReleasedAndKeysCanBeRemapped) {
    testkit::TestWorld t;
    VirtualInput::MapKey(KeyCode::Q, "Pick");
    Input::SetKey(KeyCode::Q, true);
    t.Step();
    EXPECT_TRUE(VirtualInput::GetButtonDown("Pick"));
    t.Step();
    // Only the down edge has passed; the key is still held.
    EXPECT_FALSE(VirtualInput::GetButtonDown("Pick"));
    EXPECT_TRUE(VirtualInput::GetButton("Pick"));
    Input::SetKey(KeyCode::Q, false);
    t.Step();
    EXPECT_TRUE(VirtualInput::GetButtonUp("Pick"));
    EXPECT_FALSE(VirtualInput::GetButton("Pick"));
}

TEST(VirtualInput, EscapeAsksForThePause) {
    testkit::TestWorld t;
    EXPECT_FALSE(VirtualInput::GetButton("Pause")); // a screen with a pause reads it every frame
    Input::SetKey(KeyCode::Escape, true);
    t.Step();
    EXPECT_TRUE(VirtualInput::GetButtonDown("Pause"));
    EXPECT_FALSE(VirtualInput::GetButtonDown("Use"));
}
