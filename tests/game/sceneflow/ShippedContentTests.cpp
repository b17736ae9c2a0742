/*
 * Loads the content that ships with the game and checks that it is complete and within the limits
 * the game and the other tests count on. Most tests use a default test world, which reads the
 * shipped content; the last one swaps in a bare scratch folder to see how the logo component copes
 * without its asset. Problems show up as a null load, a wrong measurement or a logged error or
 * warning.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/texture/Texture.h"
#include "engine/ui/RawImage.h"
#include "game/foundation/Enums.h"
#include "game/sceneflow/Lumo_GameSettings.h"
#include "tests/game/support/GameTestSupport.h"

using engine::LogLevel;

TEST(ShippedContent, TheLoadingSceneAndTheSettingsPanelBuildCleanly) {
    engine::testkit::TestWorld t;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("LoadingScreen"));
    const engine::GameObject* prefab =
        engine::Resources::Load<engine::GameObject>("Quorvane/Lumoworks/SettingsPanel");
    ASSERT_NE(prefab, nullptr);
    EXPECT_NE(prefab->GetComponent<Lumo_GameSettings>(), nullptr);
    // The logs are read last so that they cover both the scene and the prefab.
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0);
}

TEST(ShippedContent, EveryBrandHasALogo) {
    engine::testkit::TestWorld t;
    // The names come from the enum itself, so a brand added there without a logo file of the same
    // name fails here.
    for (std::string_view brand : engine::EnumNames<Brands>::names) {
        SCOPED_TRACE(brand);
        const auto* logo =
            engine::Resources::Load<engine::Texture2D>("Quorvane/BrandLogo/" + std::string(brand));
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->width(), 512);
        EXPECT_EQ(logo->height(), 256);
        EXPECT_EQ(logo->GetPixel(0, 0).a, 0.0f) << "rounded, with see-through corners";
        // The centre of a 512 by 256 image, which has to be opaque.
        EXPECT_EQ(logo->GetPixel(256, 128).a, 1.0f);
    }
}

TEST(ShippedContent, TheClipsAreShortAndTheMixerHasBothVolumes) {
    engine::testkit::TestWorld t;
    struct Case {
        const char* clip;
        float atLeast;
        float atMost;
    };
    // The lower bound of 2 s for the two music loops matters elsewhere: the sound controller tests
    // compare play positions after about 1 s and rely on the loop not having wrapped.
    for (const Case& c :
         {Case{"Jingle", 1.0f, 3.0f}, Case{"MenuMusic", 2.0f, 8.0f}, Case{"GamePlayMusic", 2.0f, 8.0f},
          Case{"ButtonClick", 0.02f, 0.3f}, Case{"LevelComplete", 0.5f, 3.0f},
          Case{"LevelFailed", 0.5f, 3.0f}, Case{"CountDown", 0.05f, 1.0f}, Case{"Purchase", 0.1f, 1.5f}}) {
        SCOPED_TRACE(c.clip);
        const auto* clip =
            engine::Resources::Load<engine::AudioClip>("Quorvane/Sounds/" + std::string(c.clip));
        ASSERT_NE(clip, nullptr);
        EXPECT_GE(clip->length(), c.atLeast);
        EXPECT_LE(clip->length(), c.atMost);
    }
    auto* mixer = engine::Resources::Load<engine::AudioMixer>("Quorvane/Audio/LumoMixer");
    ASSERT_NE(mixer, nullptr);
    for (const char* parameter : {"MusicVolume", "SFXVolume"}) {
        // Starts away from the expected 0, so the check passes only if the mixer really wrote the
        // value.
        float value = 1.0f;
        EXPECT_TRUE(mixer->GetFloat(parameter, value)) << parameter;
        EXPECT_EQ(value, 0.0f);
    }
}

TEST(ShippedContent, ABrandWithoutALogoHidesTheImage) {
    gametest::ScratchContent bare(false); // no settings asset and no logos
    bare.Scene("Splash", R"({ "objects": [
      { "id": "canvas", "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ] },
      { "id": "logo", "name": "Logo", "parent": "canvas",
        "components": [ { "type": "RawImage" }, { "type": "Lumo_BrandLogo" } ] } ] })");
    engine::testkit::TestWorld t(bare.Options());
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Splash"));
    // The scene is loaded without a step, so the component must have dealt with the missing logo
    // during the load: image switched off, no texture, one warning.
    const auto* image = engine::GameObject::Find("Canvas/Logo")->GetComponent<engine::RawImage>();
    EXPECT_FALSE(image->enabled());
    EXPECT_FALSE(image->texture);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "no logo for the brand"), 1);
}
