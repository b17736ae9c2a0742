/*
 * Drives the sound controller of the shipped splash scene inside a test world and checks what
 * reaches its music source, its effects source and its mixer. The fixture loads a scene holding
 * just that controller and keeps a pointer to it; the tests call it directly, step the world, then
 * read back clip, volume and play position. The Initialized flag runs through many of them: it is
 * set once the menu loop has been requested and cleared by a stop or a cross-fade. The cross-fade
 * test records each frame and works out afterwards when the clip changed and how long each leg
 * took.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/SaveData.h"
#include "game/sceneflow/Lumo_SFXController.h"
#include "tests/game/sceneflow/SceneflowFixtures.h"
#include "tests/game/support/GameTestSupport.h"

namespace {

// The shipped sound controller in a scene of its own, and two empty "menus" to move between.
class Sound : public ::testing::Test {
protected:
    // The scenes go into the scratch content before the world is made from its options, and the
    // controller is fetched after the load, which creates it. EXPECT is used because the ASSERT
    // macros return from the function, which a constructor does not allow; a failed load is
    // therefore reported while the test body still runs.
    Sound() {
        content.Scene("Boot", sceneflowtest::SoundControllerScene());
        content.EmptyScene("MenuA");
        content.EmptyScene("MenuB");
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("Boot"));
        sfx = Lumo_SFXController::Instance();
    }

    engine::AudioSource& Music() const { return *sfx->BGAudioSource; }
    engine::AudioSource& Effects() const { return *sfx->SFXAudioSource; }
    // A source that has not been given a clip reads as "(none)", so a comparison fails with a
    // readable text instead of following a null clip.
    static std::string ClipOf(const engine::AudioSource& source) {
        return source.clip ? source.clip->resourcePath : "(none)";
    }
    float Mixer(const char* parameter) const {
        // The odd start value exposes a read that writes nothing: a leftover 0 could pass for a
        // real volume, 12345 cannot.
        float value = 12345.0f;
        EXPECT_TRUE(sfx->SoundMixer->GetFloat(parameter, value)) << parameter;
        return value;
    }
    // LoadScene takes effect during the following step, unlike LoadSceneNow in the constructor, so
    // the check has to come after Step. A failing ASSERT leaves just this helper, and the calling
    // test goes on.
    void GoTo(const char* scene) {
        engine::SceneManager::LoadScene(scene);
        t->Step();
        ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), scene);
    }

    // Members are destroyed in reverse order, so the world goes before the content it was built
    // from. Keep content declared above t. The sfx pointer owns nothing.
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
    Lumo_SFXController* sfx = nullptr;
};

} // namespace

TEST_F(Sound, TheControllerIsOneAndSurvivesSceneLoads) {
    ASSERT_NE(sfx, nullptr);
    EXPECT_TRUE(GameManager::IsSFXControllerAvailable());
    engine::GameObject* second = engine::GameObject::Create("SFXController (2)");
    // No step is taken between adding the component and the checks, so the duplicate must be gone
    // by the time AddComponent returns.
    second->AddComponent<Lumo_SFXController>();
    EXPECT_EQ(Lumo_SFXController::Instance(), sfx);
    EXPECT_EQ(engine::GameObject::Find("SFXController (2)"), nullptr) << "the copy destroyed itself at once";
    GoTo("MenuA");
    EXPECT_EQ(Lumo_SFXController::Instance(), sfx);
    EXPECT_EQ(t->logs().Count(engine::LogLevel::Warning), 0);
}

TEST_F(Sound, MenuMusicKeepsPlayingFromOneMenuToTheNext) {
    GoTo("MenuA");
    sfx->PlayMusicLoop(SoundType::MenusMusic);
    EXPECT_FLOAT_EQ(Music().volume, sfx->MenusMusicVolume);
    t->RunFor(1.0);
    const float before = Music().time();
    ASSERT_GT(before, 0.9f);
    Music().volume = 0.3f; // as a cross-fade might have left it: a second request must not reset it
    GoTo("MenuB");
    sfx->PlayMusicLoop(SoundType::MenusMusic);
    t->Step();
    EXPECT_TRUE(Music().isPlaying());
    // The position can be compared directly because the loop has not wrapped: about 1 s and two
    // frames have been played, and the shipped content tests require the menu music to last at
    // least 2 s.
    EXPECT_GT(Music().time(), before) << "not restarted";
    EXPECT_FLOAT_EQ(Music().volume, 0.3f);
    EXPECT_EQ(ClipOf(Music()), "Quorvane/Sounds/MenuMusic");
}

TEST_F(Sound, AfterStopMusicLoopTheMenuMusicStartsAgainFromTheTop) {
    sfx->PlayMusicLoop(SoundType::MenusMusic);
    t->RunFor(1.5);
    // A volume different from the menu volume is left behind on purpose, so the last check proves
    // that the restart sets it again.
    Music().volume = 0.2f;
    sfx->StopMusicLoop();
    EXPECT_FALSE(sfx->Initialized);
    EXPECT_FALSE(Music().isPlaying());
    sfx->PlayMusicLoop(SoundType::MenusMusic);
    EXPECT_TRUE(sfx->Initialized);
    EXPECT_TRUE(Music().isPlaying());
    EXPECT_EQ(Music().time(), 0.0f) << "from the beginning";
    EXPECT_FLOAT_EQ(Music().volume, sfx->MenusMusicVolume);
}

TEST_F(Sound, GamePlayMusicLoopKeepsTheVolume) {
    // Set before the request: the gameplay loop is expected to leave the volume alone, whereas
    // starting the menu loop applies MenusMusicVolume.
    Music().volume = 0.45f;
    sfx->PlayMusicLoop(SoundType::GamePlayMusic);
    EXPECT_EQ(ClipOf(Music()), "Quorvane/Sounds/GamePlayMusic");
    EXPECT_TRUE(Music().isPlaying());
    EXPECT_FLOAT_EQ(Music().volume, 0.45f);
    sfx->PlayMusicLoop(SoundType::CountDown); // not a loop: nothing happens
    EXPECT_EQ(ClipOf(Music()), "Quorvane/Sounds/GamePlayMusic");
}

namespace {
// One sample per stepped frame, taken after the step, so neighbouring entries are one frame apart.
struct FadeFrame {
    std::string clip;
    float volume;
};
} // namespace

// Both legs of the cross-fade, in real time: the game is paused (time scale 0) and a scene change
// happens half-way through the first leg.
TEST_F(Sound, TheCrossFadeRunsOutOnTheOldClipThenInOnTheNewOne) {
    sfx->PlayMusicLoop(SoundType::MenusMusic);
    t->Step();
    engine::Time::SetTimeScale(0.0f);
    sfx->CrossFadeMusicLoop(SoundType::GamePlayMusic);
    EXPECT_FALSE(sfx->Initialized) << "the next menu restarts the menu music";
    std::vector<FadeFrame> frames;
    // At 60 fps, 180 frames are 3 s, enough for two legs of about 60 frames with a third to spare.
    // The scene change at frame 20 falls inside the first leg, so the fade has to outlive the
    // scene it began in.
    for (int i = 0; i < 180; ++i) {
        if (i == 20) {
            engine::SceneManager::LoadScene("MenuA");
        }
        t->Step();
        frames.push_back({ClipOf(Music()), Music().volume});
    }
    // The bounds below are relative to this value. With a target of 0.5, for example, the first
    // frame must still be above 0.5 + 0.8 * 0.5 = 0.9, so the fade cannot have begun with a jump.
    const float target = sfx->GamePlayVolume;
    ASSERT_LT(target, 1.0f) << "the shipped controller fades to below full volume";
    // Ends up as the index of the first frame on the new clip, or as frames.size() if the clip
    // never changed, which the assertion after the loop catches.
    std::size_t switchAt = 0;
    while (switchAt < frames.size() && frames[switchAt].clip == "Quorvane/Sounds/MenuMusic") {
        ++switchAt;
    }
    ASSERT_LT(switchAt, frames.size()) << "the new clip started";
    // Rules out an immediate switch and also makes the index switchAt - 1 used below valid.
    ASSERT_GT(switchAt, 5u);
    // Out: from 1 towards the target, never passing it.
    EXPECT_GT(frames.front().volume, target + 0.8f * (1.0f - target));
    // Equal neighbours are allowed because the volume moves once per two frames, so a value is
    // normally seen twice.
    for (std::size_t i = 1; i < switchAt; ++i) {
        EXPECT_LE(frames[i].volume, frames[i - 1].volume) << "frame " << i;
        EXPECT_GE(frames[i].volume, target) << "frame " << i;
    }
    // The old clip fades down to the target, not to silence; the drop to near 0 comes with the
    // change of clip.
    EXPECT_FLOAT_EQ(frames[switchAt - 1].volume, target);
    // In: the new clip from near 0 up to the target, ending there.
    EXPECT_EQ(frames[switchAt].clip, "Quorvane/Sounds/GamePlayMusic");
    EXPECT_LT(frames[switchAt].volume, 0.1f);
    for (std::size_t i = switchAt + 1; i < frames.size(); ++i) {
        EXPECT_GE(frames[i].volume, frames[i - 1].volume) << "frame " << i;
        EXPECT_EQ(frames[i].clip, "Quorvane/Sounds/GamePlayMusic");
    }
    EXPECT_FLOAT_EQ(frames.back().volume, target);
    EXPECT_TRUE(Music().isPlaying());

    // Each leg steps its volume once per wait of two frames' worth (1 / SoundFadeDuration frame
    // lengths) and passes full progress after 30 or 31 steps (float rounding decides): about 1 s,
    // 60 frames at 60 fps. A wait that overran by a frame made each leg half as long again (90).
    ASSERT_FLOAT_EQ(sfx->SoundFadeDuration, 0.5f);
    std::size_t inEnds = switchAt;
    while (inEnds < frames.size() && frames[inEnds].volume < target) {
        ++inEnds;
    }
    const std::size_t outFrames = switchAt;
    // The frame that reached the target counts as part of the leg, hence the + 1: with switchAt 60
    // and inEnds 119 the leg is 119 - 60 + 1 = 60 frames.
    const std::size_t inFrames = inEnds - switchAt + 1;
    // 30 or 31 steps of two frames give 60 or 62; the bounds leave a frame or two of slack and
    // still reject a leg of 90.
    EXPECT_GE(outFrames, 58u);
    EXPECT_LE(outFrames, 63u);
    EXPECT_GE(inFrames, 58u);
    EXPECT_LE(inFrames, 63u);
}

TEST_F(Sound, AZeroFadeDurationSwitchesAtOnceInsteadOfHanging) {
    sfx->PlayMusicLoop(SoundType::MenusMusic);
    // The wait between two volume steps is 1 / SoundFadeDuration frame lengths, so a plain
    // division by this zero would give an endless wait. Both legs have to be over within two
    // steps.
    sfx->SoundFadeDuration = 0.0f;
    sfx->CrossFadeMusicLoop(SoundType::GamePlayMusic);
    t->Step(2);
    EXPECT_EQ(ClipOf(Music()), "Quorvane/Sounds/GamePlayMusic");
    EXPECT_FLOAT_EQ(Music().volume, sfx->GamePlayVolume);
}

TEST_F(Sound, EachEffectPlaysItsClipOnTheEffectsSource) {
    struct Case {
        SoundType type;
        const char* clip;
    };
    for (const Case& c : {Case{SoundType::GameSplash, "Quorvane/Sounds/Jingle"},
                          Case{SoundType::LevelComplete, "Quorvane/Sounds/LevelComplete"},
                          Case{SoundType::LevelFailed, "Quorvane/Sounds/LevelFailed"},
                          Case{SoundType::ButtonPressed, "Quorvane/Sounds/ButtonClick"},
                          Case{SoundType::CountDown, "Quorvane/Sounds/CountDown"},
                          Case{SoundType::VirtualItemPurchased, "Quorvane/Sounds/Purchase"}}) {
        SCOPED_TRACE(c.clip);
        sfx->PlaySingleSFX(c.type);
        EXPECT_EQ(ClipOf(Effects()), c.clip);
        EXPECT_TRUE(Effects().isPlaying());
        EXPECT_FALSE(Music().isPlaying());
        // The shortest effect, ButtonClick, must last at least 0.02 s, longer than a frame at 60
        // fps, so the next case replaces the clip of a source that is still playing.
        t->Step();
    }
}

TEST_F(Sound, AMusicKindAsAnEffectReplaysTheLastEffectAndLeavesTheMusicAlone) {
    sfx->PlaySingleSFX(SoundType::LevelComplete);
    t->RunFor(0.5);
    ASSERT_GT(Effects().time(), 0.4f);
    // A music kind selects no new effect clip, yet the source is still told to play, which
    // restarts whatever clip it holds. No step follows, so the position is exactly 0.
    sfx->PlaySingleSFX(SoundType::MenusMusic);
    EXPECT_EQ(ClipOf(Effects()), "Quorvane/Sounds/LevelComplete");
    EXPECT_EQ(Effects().time(), 0.0f) << "played again from the start";
    EXPECT_TRUE(Effects().isPlaying());
    EXPECT_FALSE(Music().isPlaying());
    EXPECT_EQ(ClipOf(Music()), "(none)");
    EXPECT_FALSE(sfx->Initialized);
}

TEST_F(Sound, VolumesReachTheMixerExactlyAsGiven) {
    sfx->SetMusicVolume(-20.0f);
    sfx->SetSFXVolume(-7.25f);
    EXPECT_EQ(Mixer("MusicVolume"), -20.0f);
    EXPECT_EQ(Mixer("SFXVolume"), -7.25f);
    SaveData::Instance = std::make_unique<SaveData>();
    SaveData::Instance.Get()->MusicVolume = -33.5f;
    // A positive value below 1 would give a conversion away: read as a linear volume, 0.37 would
    // come out as about -8.6 dB.
    SaveData::Instance.Get()->SFXVolume = 0.37f;
    sfx->LoadDefaultVolumes();
    EXPECT_EQ(Mixer("MusicVolume"), -33.5f);
    EXPECT_EQ(Mixer("SFXVolume"), 0.37f) << "no conversion";
    // Moves the mixer off the saved value first, so finding -33.5 again shows that Initialize
    // reloads the volumes.
    sfx->SetMusicVolume(0.0f);
    sfx->Initialize();
    EXPECT_EQ(Mixer("MusicVolume"), -33.5f);
}

TEST_F(Sound, PauseAndResumeHoldTheMusicWhereItIs) {
    sfx->PlayMusicLoop(SoundType::MenusMusic);
    t->RunFor(0.5);
    sfx->PauseMusicLoop();
    const float at = Music().time();
    // Half a second passes with the loop paused, and the position must not move at all. Played
    // time adds up to about 1 s, below the 2 s minimum length, so the final comparison cannot be
    // upset by the loop wrapping.
    t->RunFor(0.5);
    EXPECT_EQ(Music().time(), at);
    sfx->ResumMusicLoop();
    t->RunFor(0.5);
    EXPECT_GT(Music().time(), at);
}
