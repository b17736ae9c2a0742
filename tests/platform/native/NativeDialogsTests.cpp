/*
 * Checks alerts, the share sheet and opening an address in the two modes of NativeServices. By
 * default the policy answers a prompt in the next frame and nothing is drawn. In panel mode real
 * panels open and wait until a test presses one of their buttons by its path, through the same UI
 * as the game's own buttons. Callbacks write into local lists, and the service's call log shows
 * what was asked and answered.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIFactory.h"
#include "engine/ui/UIInput.h"
#include "platform/native/NativeAlerts.h"
#include "platform/native/NativeApplication.h"
#include "platform/native/NativePanels.h"
#include "platform/native/NativeServices.h"
#include "platform/native/NativeShare.h"

using platform::AlertButton;
using platform::AlertChoice;
using platform::NativeAlerts;
using platform::NativePanels;
using platform::NativeServices;
using platform::PromptMode;
using platform::ShareResult;

namespace {

// What the callbacks did, in order.
struct Record {
    std::vector<std::string> events;
    // The handler keeps a copy of the text but only a pointer to this Record, so the Record must
    // stay in place until the handler has run.
    std::function<void()> Note(std::string e) {
        return [this, e] { events.push_back(e); };
    }
};

std::string TextAt(const std::string& path) {
    const engine::GameObject* object = engine::GameObject::Find(path);
    const engine::Text* text = object != nullptr ? object->GetComponentInChildren<engine::Text>() : nullptr;
    return text != nullptr ? text->text : "<none>";
}

} // namespace

TEST(NativeAlerts, ThePolicyPressesItsButtonInTheNextFrame) {
    struct Case {
        const char* name;
        AlertChoice choice;
        bool withCancel;
        const char* pressed;
    };
    // The last row is the fallback: with no cancel button to press, a Cancel policy presses the
    // one button there is. In the first row "No" stands first in the list and "Yes" is still
    // pressed, so the choice goes by the kind of button, not its position.
    const Case cases[] = {
        {"confirm, two buttons", AlertChoice::Confirm, true, "yes"},
        {"cancel, two buttons", AlertChoice::Cancel, true, "no"},
        {"confirm, one button", AlertChoice::Confirm, false, "yes"},
        {"cancel, one button", AlertChoice::Cancel, false, "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::testkit::TestWorld t;
        NativeServices::Get().Policy().AlertAnswer = c.choice;
        Record record;
        std::vector<AlertButton> buttons;
        if (c.withCancel) {
            buttons.push_back(AlertButton::CancelButton("No", record.Note("no")));
        }
        buttons.push_back(AlertButton::Action("Yes", record.Note("yes")));
        NativeAlerts::Show("Title", "Message", buttons);
        EXPECT_TRUE(record.events.empty()) << "nothing blocks and nothing is answered at once";
        t.Step();
        EXPECT_EQ(record.events, std::vector<std::string>{c.pressed});
        EXPECT_EQ(NativeServices::Get().CountCalls("Alerts", "Show"), 1);
        EXPECT_TRUE(NativePanels::Get().Open().empty()) << "headless: no panel";
    }
}

TEST(NativeAlerts, AnAnswerForADestroyedOwnerIsDropped) {
    engine::testkit::TestWorld t;
    Record record;
    engine::GameObject* owner = engine::GameObject::Create("Owner");
    NativeAlerts::Show("Title", "Message", {AlertButton::CancelButton("Ok", record.Note("ok"))}, owner);
    engine::Object::Destroy(owner);
    // Two steps go past the frame in which the answer would have arrived.
    t.Step(2);
    EXPECT_TRUE(record.events.empty());
}

TEST(NativeAlerts, PanelsAreModalStackAndCloseBeforeTheirAction) {
    engine::testkit::TestWorld t;
    NativeServices::Get().Policy().Prompts = PromptMode::Panel;
    // A game button under the dialogs.
    engine::GameObject* canvas = engine::UIFactory::CreateObject("Game");
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* under = engine::UIFactory::CreateObject("Under", &canvas->transform());
    under->AddComponent<engine::Image>();
    int underPresses = 0;
    under->AddComponent<engine::Button>()->onClick.AddListener([&underPresses] { ++underPresses; });
    // Pressed once before any dialog is open, to show that the button works; the refusals further
    // down are then due to the dialogs. This press and the last one make the 2 counted at the end.
    ASSERT_TRUE(engine::UIInput::PressButton("Game/Under"));

    Record record;
    NativeAlerts::Show("First", "One", {AlertButton::CancelButton("Ok", record.Note("first ok"))});
    NativeAlerts::Show(
        "Second", "Two",
        {AlertButton::Action("Again",
                             [&] {
                                 // Runs while "Second" is being answered. Finding one open panel,
                                 // "First", shows that the pressed panel was already off the list.
                                 // Opening "Third" from here brings the number back to two.
                                 record.events.push_back("again, panels up: " +
                                                         std::to_string(NativePanels::Get().Open().size()));
                                 NativeAlerts::Show("Third", "Three", {AlertButton::CancelButton("Ok")});
                             }),
         AlertButton::CancelButton("Cancel")});
    // A copy, because the paths are used after the list has changed: open[0].Path still names
    // "First" once the other dialogs are gone. The list runs from oldest to newest.
    const std::vector<platform::OpenPanel> open = NativePanels::Get().Open();
    ASSERT_EQ(open.size(), 2u);
    // The buttons were passed as Again, Cancel, so the panel orders them by kind.
    EXPECT_EQ(open[1].Buttons, (std::vector<std::string>{"Cancel", "Again"})) << "cancel on the left";
    EXPECT_EQ(TextAt(open[1].Path + "/Window/Title"), "Second");
    EXPECT_EQ(TextAt(open[1].Path + "/Window/Message"), "Two");

    EXPECT_FALSE(engine::UIInput::PressButton("Game/Under")) << "the dialogs block the game";
    EXPECT_FALSE(engine::UIInput::PressButton(open[0].Path + "/Window/Ok")) << "the newest dialog is on top";
    ASSERT_TRUE(engine::UIInput::PressButton(open[1].Path + "/Window/Again"));
    EXPECT_EQ(record.events, std::vector<std::string>{"again, panels up: 1"});
    t.Step();
    ASSERT_EQ(NativePanels::Get().Open().size(), 2u);
    EXPECT_EQ(NativePanels::Get().Open().back().Title, "Third");
    // This button was made without a callback; pressing it still closes the panel.
    ASSERT_TRUE(engine::UIInput::PressButton(NativePanels::Get().Open().back().Path + "/Window/Ok"));
    t.Step();
    ASSERT_TRUE(engine::UIInput::PressButton(open[0].Path + "/Window/Ok"));
    t.Step();
    EXPECT_EQ(record.events.back(), "first ok");
    EXPECT_TRUE(NativePanels::Get().Open().empty());
    EXPECT_TRUE(engine::UIInput::PressButton("Game/Under"));
    EXPECT_EQ(underPresses, 2);
    // Again, the Ok of "Third" and the Ok of "First". The press that the newer dialog blocked is
    // not counted as an answer.
    EXPECT_EQ(NativeServices::Get().CountCalls("Alerts", "Answer"), 3);
}

TEST(NativeShare, TheSheetReportsDoneCancelledOrUnknown) {
    for (const ShareResult answer : {ShareResult::Done, ShareResult::Cancelled, ShareResult::Unknown}) {
        SCOPED_TRACE(engine::EnumToString(answer));
        engine::testkit::TestWorld t;
        NativeServices::Get().Policy().ShareAnswer = answer;
        std::vector<ShareResult> results;
        platform::NativeShare share;
        share.AddText("Look")
            .AddURL("https://example.org/game")
            .SetCallback([&results](ShareResult result, const std::string&) { results.push_back(result); });
        share.Show();
        EXPECT_TRUE(results.empty());
        t.Step();
        EXPECT_EQ(results, std::vector<ShareResult>{answer});
        // The log joins the shared parts with " | ", while the panel further down puts them on
        // separate lines.
        EXPECT_EQ(NativeServices::Get().Calls().front().Detail, "Look | https://example.org/game");
    }
    for (const auto& [button, result] :
         {std::pair{"Share", ShareResult::Done}, std::pair{"Cancel", ShareResult::Cancelled}}) {
        SCOPED_TRACE(button);
        engine::testkit::TestWorld t;
        NativeServices::Get().Policy().Prompts = PromptMode::Panel;
        std::vector<ShareResult> results;
        platform::NativeShare share;
        share.AddText("\nLook")
            .AddURL("https://example.org/game")
            .SetCallback([&results](ShareResult r, const std::string&) { results.push_back(r); });
        share.Show();
        ASSERT_EQ(NativePanels::Get().Open().size(), 1u);
        // Copied, since pressing a button closes the sheet and the path is needed for that press.
        const platform::OpenPanel sheet = NativePanels::Get().Open().front();
        // The text was added as "\nLook"; the line break in front is dropped and the one between
        // text and address stays.
        EXPECT_EQ(sheet.Message, "Look\nhttps://example.org/game");
        ASSERT_TRUE(engine::UIInput::PressButton(sheet.Path + "/Window/" + button));
        // No step is needed here: in panel mode the callback runs inside the press, whereas the
        // policy's answer above waits for the next frame.
        EXPECT_EQ(results, std::vector<ShareResult>{result});
    }
}

TEST(NativeApplication, AnAddressIsRecordedOpenedAndToastedForAWhile) {
    engine::testkit::TestWorld t;
    platform::NativeApplication::OpenURL("https://example.org/a");
    // The address is recorded in both modes; only the toast depends on panel mode.
    EXPECT_EQ(engine::Application::OpenedUrls(), std::vector<std::string>{"https://example.org/a"});
    EXPECT_EQ(NativePanels::Get().Toast(), "") << "headless: no toast";

    NativeServices::Get().Policy().Prompts = PromptMode::Panel;
    platform::NativeApplication::OpenURL("https://example.org/b");
    EXPECT_EQ(NativePanels::Get().Toast(), "Opening https://example.org/b");
    EXPECT_EQ(TextAt("NativeToast"), "Opening https://example.org/b");
    // The toast is still up after 2 s and gone after 3 s in all, text and object alike, so its
    // length may change within those limits without breaking this test.
    t.RunFor(2.0);
    EXPECT_EQ(NativePanels::Get().Toast(), "Opening https://example.org/b");
    t.RunFor(1.0);
    EXPECT_EQ(NativePanels::Get().Toast(), "");
    EXPECT_EQ(engine::GameObject::Find("NativeToast"), nullptr);
    EXPECT_EQ(NativeServices::Get().CountCalls("Application", "OpenURL"), 2);

    platform::NativeApplication::Quit();
    // Quit only leaves a request behind, so the test process keeps running and can check it.
    EXPECT_TRUE(engine::Application::IsQuitRequested());
}
