/*
 * Drives the shipped settings panel through its sliders and buttons and compares four places that
 * hold a volume: the slider, the mixer, the SaveData in memory and the saved file. Moving a slider
 * reaches the mixer at once; the Save button carries the values on to the file, and Discard brings
 * slider and mixer back to the saved ones. The fixture gives all tests the same start, music at
 * -10 and effects at -20, with the panel still closed, so a test calls Open() before it presses a
 * button.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/audio/AudioMixer.h"
#include "engine/core/GameObject.h"
#include "engine/data/Json.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UIInput.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/sceneflow/Lumo_SFXController.h"
#include "tests/game/sceneflow/SceneflowFixtures.h"
#include "tests/game/support/GameTestSupport.h"

using engine::LogLevel;

namespace {

constexpr const char* kPanel = "Canvas/SettingsPanel";

// A menu with the shipped settings panel (closed), after a boot scene with the sound controller,
// and a save holding music -10 dB and effects -20 dB.
class SettingsPanel : public ::testing::Test {
protected:
    // Boot comes first because it brings the sound controller, which is still there after Menu
    // replaces the scene. The volumes are then written to disk and loaded into the mixer, so
    // memory, file and mixer agree before a test begins.
    SettingsPanel() {
        content.Scene("Boot", sceneflowtest::SoundControllerScene());
        content.Scene("Menu", R"({ "objects": [
          { "id": "canvas", "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ] },
          { "id": "settings", "prefab": "Quorvane/Lumoworks/SettingsPanel", "name": "SettingsPanel",
            "parent": "canvas", "active": false } ] })");
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("Boot"));
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("Menu"));
        SaveData::Instance = std::make_unique<SaveData>();
        Save().MusicVolume = -10.0f;
        Save().SFXVolume = -20.0f;
        Lumo_SaveSystem::SaveProgress();
        Lumo_SFXController::Instance()->LoadDefaultVolumes();
        // Reached through the canvas's transform, since GameObject::Find passes over inactive
        // objects and the panel starts closed.
        panel = &engine::GameObject::Find("Canvas")->transform().Find("SettingsPanel")->gameObject();
    }

    static SaveData& Save() { return *SaveData::Instance.Get(); }
    engine::Slider& Music() const {
        return *panel->transform().Find("Window/MusicSlider")->gameObject().GetComponent<engine::Slider>();
    }
    engine::Slider& Effects() const {
        return *panel->transform().Find("Window/SFXSlider")->gameObject().GetComponent<engine::Slider>();
    }
    static float Mixer(const char* parameter) {
        // A value no volume here can have, so a failed read cannot pass for a real one.
        float value = 12345.0f;
        EXPECT_TRUE(Lumo_SFXController::Instance()->SoundMixer->GetFloat(parameter, value));
        return value;
    }
    void Open() {
        panel->SetActive(true);
        t->Step();
    }
    static bool Press(const char* button) {
        return engine::UIInput::PressButton(std::string(kPanel) + "/Window/" + button);
    }
    // Parses the file itself, not the SaveData in memory, to show what would survive a restart. A
    // missing file fails the expectation and then yields a default SaveData, so the test can go
    // on.
    SaveData File() const {
        const auto text = engine::ReadFile(t->dataFolder() / "SavedGame.json");
        EXPECT_TRUE(text.has_value());
        return engine::Json::FromJson<SaveData>(text.value_or("{}"));
    }

    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
    // Not owned: the object belongs to the loaded scene and goes with it.
    engine::GameObject* panel = nullptr;
};

} // namespace

TEST_F(SettingsPanel, OpeningShowsTheSavedVolumes) {
    // Without this the mixer would still hold -10 from the fixture, and the check below would pass
    // even if opening the panel sent nothing.
    Lumo_SFXController::Instance()->SetMusicVolume(-55.0f); // something else in the mixer meanwhile
    Open();
    EXPECT_EQ(Music().value(), -10.0f);
    EXPECT_EQ(Effects().value(), -20.0f);
    EXPECT_EQ(Mixer("MusicVolume"), -10.0f) << "the sliders' change events pass the saved values on";
    EXPECT_EQ(Mixer("SFXVolume"), -20.0f);
    EXPECT_EQ(t->logs().Count(LogLevel::Warning), 0);
}

TEST_F(SettingsPanel, MovingASliderChangesThatVolumeLive) {
    Open();
    Music().SetValue(-42.0f);
    EXPECT_EQ(Mixer("MusicVolume"), -42.0f);
    EXPECT_EQ(Mixer("SFXVolume"), -20.0f);
    Effects().SetValue(-3.0f);
    EXPECT_EQ(Mixer("SFXVolume"), -3.0f);
    EXPECT_EQ(Save().MusicVolume, -10.0f) << "only Save keeps them";
}

TEST_F(SettingsPanel, DiscardPutsSlidersAndMixerBackWithoutWritingTheSave) {
    Open();
    // Set up after opening, so the count covers just the slider moves and the discard, not the
    // fixture's own save.
    sceneflowtest::WriteRecorder writes(t->dataFolder() / "SavedGame.json");
    Music().SetValue(-60.0f);
    Effects().SetValue(-1.0f);
    ASSERT_TRUE(Press("DiscardButton"));
    EXPECT_FALSE(panel->activeSelf()) << "closed";
    EXPECT_EQ(Music().value(), -10.0f);
    EXPECT_EQ(Effects().value(), -20.0f);
    EXPECT_EQ(Mixer("MusicVolume"), -10.0f);
    EXPECT_EQ(Mixer("SFXVolume"), -20.0f);
    EXPECT_EQ(writes.Count(), 0);
    EXPECT_EQ(File().MusicVolume, -10.0f);
}

TEST_F(SettingsPanel, DiscardPutsTheSavedValuesInTheMixerEvenWhereTheSlidersCannotShowThem) {
    // Changed in memory only. The slider can show 0 at most, so a discard that copied the slider
    // would leave 0 in the mixer where 1 is expected.
    Save().MusicVolume = 1.0f; // the save's default, above the sliders' 0 dB
    Open();
    EXPECT_EQ(Music().value(), 0.0f) << "clamped to the slider's range";
    ASSERT_TRUE(Press("DiscardButton"));
    EXPECT_EQ(Mixer("MusicVolume"), 1.0f) << "the saved value, not the slider's";
    EXPECT_EQ(Mixer("SFXVolume"), -20.0f);
}

TEST_F(SettingsPanel, SaveKeepsBothVolumesAndTheNextOpeningStartsFromThem) {
    Open();
    // A fraction that a float holds exactly: it shows that nothing rounds to whole decibels, and
    // it can be compared with plain equality.
    Music().SetValue(-35.5f);
    Effects().SetValue(-6.0f);
    ASSERT_TRUE(Press("SaveButton"));
    EXPECT_FALSE(panel->activeSelf()) << "closed";
    EXPECT_EQ(File().MusicVolume, -35.5f);
    EXPECT_EQ(File().SFXVolume, -6.0f);
    EXPECT_EQ(Mixer("MusicVolume"), -35.5f) << "still in effect";
    EXPECT_EQ(Mixer("SFXVolume"), -6.0f);

    // Reopened: the saved values; a discard now goes back to them, not to the old ones.
    Music().SetValue(0.0f); // moved while closed by someone else: opening must not keep it
    Open();
    EXPECT_EQ(Music().value(), -35.5f);
    EXPECT_EQ(Effects().value(), -6.0f);
    // Tells the new save from the old: a discard that remembered the values of the first opening
    // would return to -20, not -6.
    Effects().SetValue(-70.0f);
    ASSERT_TRUE(Press("DiscardButton"));
    EXPECT_EQ(Mixer("SFXVolume"), -6.0f);
    EXPECT_EQ(Effects().value(), -6.0f);
}

TEST_F(SettingsPanel, WithoutASoundControllerTheValuesAreStillSaved) {
    // Destroyed immediately, so Instance() is null before the panel opens. Mixer() goes through
    // that instance and cannot be used from here on; the file is the evidence.
    engine::GameObject::DestroyImmediate(&Lumo_SFXController::Instance()->gameObject());
    ASSERT_EQ(Lumo_SFXController::Instance(), nullptr);
    Open();
    Music().SetValue(-12.0f);
    ASSERT_TRUE(Press("SaveButton"));
    EXPECT_EQ(File().MusicVolume, -12.0f);
    EXPECT_EQ(t->logs().Count(LogLevel::Error), 0);
}
