// AudioSource on the manual clock: playback time follows the frames' real delta, clips end or wrap,
// the global pause holds everything, and the voices the device plays follow what game code did.
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneManager.h"
#include "tests/engine/audio/AudioTestSupport.h"

using namespace engine;

namespace {
// Adds nothing to AudioTest; it only gives these tests a suite of their own. Each test still gets
// a fresh content folder and world from SetUp.
class Playback : public audiotest::AudioTest {};
constexpr float kFrame = 1.0f / 60.0f;

// A controller that starts a source from its own Awake, as a sound controller of a scene does.
class PlaysOnAwake final : public Behaviour {
public:
    Ref<AudioSource> Target;
    template <class V> void Reflect(V& v) { v.Field("Target", Target); }

protected:
    // Target is used without a null check, so a scene with this component must fill in the
    // reference. The Early scene below does that with the id "music".
    void Awake() override { Target->Play(); }
};
} // namespace

// Scene JSON finds the component by this string, not by the C++ class name, so the string and the
// scene text in the last test must change together.
ENGINE_REGISTER_COMPONENT_AS(PlaysOnAwake, "AudioTestPlaysOnAwake")

TEST(AudioDeviceLifetime, EachHeadlessWorldOpensTheDummyDriverAndClosesIt) {
    // The world is destroyed at the end of each round, so rounds two and three can only get a
    // device if the one before gave it back.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        testkit::TestWorld t;
        AudioSystem& audio = AudioSystem::Get();
        EXPECT_TRUE(audio.HasDevice()) << "the previous world released the one dummy output";
        EXPECT_EQ(audio.DriverName(), "dummy");
        t.Step(3);
    }
}

// Without a sound server (CI, containers) the windowed path falls back to the dummy driver; with one,
// it opens the real output. Either way the world has a device and nothing is heard (nothing plays).
TEST(AudioDeviceLifetime, AWindowedWorldGetsARealDeviceOrFallsBackToTheDummy) {
    WorldConfig config;
    config.headless = false;
    config.consoleLog = false;
    config.persistentDataPath = std::filesystem::temp_directory_path() / "lumo-audio-windowed";
    {
        // The inner block ends the world's life before remove_all deletes the folder it was
        // configured with.
        World world(config);
        auto capture = std::make_shared<CaptureLogSink>();
        world.Log().AddSink(capture);
        AudioSystem& audio = AudioSystem::Get();
        EXPECT_TRUE(audio.HasDevice());
        // Compares two yes-or-no answers: the dummy driver without the message fails, and so does
        // the message with a real driver. A message logged twice counts as "no" as well.
        EXPECT_EQ(audio.DriverName() == "dummy",
                  capture->Count(LogLevel::Info, "using the dummy driver") == 1)
            << "the dummy driver only after saying why";
        world.Step(1.0 / 60.0);
    }
    std::filesystem::remove_all(config.persistentDataPath);
}

TEST(AudioDeviceLifetime, ASecondLiveWorldPlaysWithoutADeviceAndStillKeepsTime) {
    // Declared before both worlds, so it is destroyed after them and the folder outlives its
    // users.
    audiotest::TempContent content;
    audiotest::WriteStandardContent(content);
    testkit::TestWorld first(content.WorldOptions());
    ASSERT_TRUE(AudioSystem::Get().HasDevice());
    {
        // The first world is still alive here and keeps the device. Get() now answers for the
        // second world, which is why the same HasDevice call gives the opposite result.
        testkit::TestWorld second(content.WorldOptions());
        AudioSystem& audio = AudioSystem::Get();
        EXPECT_FALSE(audio.HasDevice());
        EXPECT_EQ(second.logs().Count(LogLevel::Info, "playback time still advances"), 1);
        auto* source = GameObject::Create("Second")->AddComponent<AudioSource>();
        source->clip = Resources::Load<AudioClip>("Sounds/Half");
        source->Play();
        second.Step(6);
        // Six frames are 0.1 s, well inside the 0.5 s clip, so neither the end nor a wrap can blur
        // the check.
        EXPECT_NEAR(source->time(), 6 * kFrame, 1e-5f);
    }
}

// SDL's audio thread runs the callback at the real rate even with the dummy driver: wait (in real
// time, generously) until the playing voice's cursor has moved by a few buffers, and check that the
// paused one has not moved at all meanwhile.
TEST_F(Playback, TheDeviceCallbackMixesPlayingVoicesAndHoldsPausedOnes) {
    ASSERT_TRUE(AudioSystem::Get().HasDevice());
    // Both sources loop because the wait below can last up to ten real seconds, many times the
    // clip's 0.5 s. Without looping a voice could end before it is measured.
    AudioSource* playing = NewSource("Playing", "Sounds/Half", true);
    AudioSource* paused = NewSource("Paused", "Sounds/Half", true);
    playing->Play();
    paused->Play();
    paused->Pause();
    // Voices are handed to the device at the end of a frame, so this step has to come before
    // cursorOf can find them.
    t().Step();
    // Picks a voice by its paused flag, which is enough with one voice of each kind. If no playing
    // voice is found, the -1 keeps the loop below waiting and then fails the EXPECT_GE.
    const auto cursorOf = [&](bool wantPaused) {
        for (const auto& voice : DeviceVoices()) {
            if (voice.params.paused == wantPaused) {
                return voice.cursor;
            }
        }
        return -1.0;
    };
    const double pausedAt = cursorOf(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // No frame is stepped in this loop, so a moving cursor can only be the device callback's work.
    // The steady clock sets the limit, so a callback that never runs fails the test instead of
    // hanging it.
    while (cursorOf(false) < 4 * 1024 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(cursorOf(false), 4 * 1024) << "the callback never advanced the voice";
    EXPECT_EQ(cursorOf(true), pausedAt);
}

TEST_F(Playback, TimeFollowsTheFramesAtThePitchAndEndsOrWraps) {
    // The expected time is runSeconds times pitch. A looping clip takes it modulo 0.5 s: 1.6 s at
    // pitch 1 leaves 0.1, and 1.5 s at pitch 0.5 gives 0.75 and leaves 0.25. A clip that does not
    // loop falls back to 0 once past its end: 0.3 s at pitch 2 is 0.6, so it has stopped. At pitch
    // 0 the source stays at 0 but still counts as playing.
    struct Case {
        float pitch;
        bool loop;
        double runSeconds;
        bool playing;
        float time;
    };
    // Sounds/Half lasts 0.5 s.
    const Case cases[] = {
        {1.0f, false, 0.25, true, 0.25f}, {1.0f, false, 0.45, true, 0.45f}, {1.0f, false, 0.55, false, 0.0f},
        {1.0f, true, 0.75, true, 0.25f},  {1.0f, true, 1.6, true, 0.1f},    {2.0f, false, 0.2, true, 0.4f},
        {2.0f, false, 0.3, false, 0.0f},  {0.5f, true, 1.5, true, 0.25f},   {0.0f, false, 1.0, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "pitch " << c.pitch << (c.loop ? " looping" : "") << ", " << c.runSeconds << " s");
        AudioSource* source = NewSource("Source", "Sounds/Half", c.loop);
        source->pitch = c.pitch;
        source->Play();
        EXPECT_TRUE(source->isPlaying());
        EXPECT_EQ(source->time(), 0.0f) << "Play starts at the beginning";
        // At 60 frames a second each run length is a whole number of frames (0.25 s is 15, 0.45 s
        // is 27, 1.6 s is 96), so the expected times need no rounding to a frame.
        t().RunFor(c.runSeconds);
        EXPECT_EQ(source->isPlaying(), c.playing);
        EXPECT_NEAR(source->time(), c.time, 1e-4f);
        EXPECT_EQ(DeviceVoices().size(), c.playing ? 1u : 0u) << "the device plays exactly what is playing";
        // Cases that end while still playing would leave a voice behind and spoil the next case's
        // count. The step lets the device drop it; source must not be used after this.
        Object::DestroyImmediate(&source->gameObject());
        t().Step();
    }
}

TEST_F(Playback, ANonLoopingClipStopsAtItsEndAndRewinds) {
    AudioSource* source = NewSource("Jingle", "Sounds/Half");
    source->Play();
    const double start = Time::realtimeSinceStartup();
    // Runs frames until the source stops, for 2 s at most, so a clip that never ends fails here.
    ASSERT_TRUE(t().RunUntil([&] { return !source->isPlaying(); }, 2.0));
    const double played = Time::realtimeSinceStartup() - start;
    EXPECT_GE(played, 0.5 - 1e-6);
    // Thirty frames of 1/60 s add up to the clip's 0.5 s, so rounding decides whether it ends in
    // frame 30 or 31. The small margins on both bounds accept either.
    EXPECT_LT(played, 0.5 + kFrame + 1e-6) << "it ends in the frame that passes its length";
    EXPECT_EQ(source->time(), 0.0f);
    EXPECT_TRUE(DeviceVoices().empty());
    source->Play();
    t().Step();
    EXPECT_TRUE(source->isPlaying()) << "and plays again from the start";
    EXPECT_NEAR(source->time(), kFrame, 1e-5f);
}

TEST_F(Playback, TheGlobalPauseHoldsTimeAndKeepsIsPlaying) {
    AudioSource* music = NewSource("Music", "Sounds/Half", true);
    AudioSource* menuClick = NewSource("Click", "Sounds/Half", true);
    menuClick->ignoreListenerPause = true;
    music->Play();
    menuClick->Play();
    t().Step(6);
    const float held = music->time();
    EXPECT_NEAR(held, 6 * kFrame, 1e-5f);

    // This switch is static and belongs to no single source; a source opts out through
    // ignoreListenerPause.
    AudioListener::pause = true;
    t().Step(18);
    EXPECT_EQ(music->time(), held);
    EXPECT_TRUE(music->isPlaying());
    // 6 + 18 = 24 frames make 0.4 s, still short of the clip's end, so the looping click has not
    // wrapped and its time can be compared directly.
    EXPECT_NEAR(menuClick->time(), 24 * kFrame, 1e-4f) << "ignoreListenerPause keeps going";
    int pausedVoices = 0;
    for (const auto& voice : DeviceVoices()) {
        pausedVoices += voice.params.paused ? 1 : 0;
    }
    EXPECT_EQ(pausedVoices, 1) << "the device holds the paused voice, not the other";

    AudioSource* started = NewSource("StartedUnderPause", "Sounds/Half");
    started->Play();
    t().Step(3);
    // Under the global pause a source keeps isPlaying true while its time stands still. Pause on
    // the source itself turns isPlaying false, as the next test shows.
    EXPECT_TRUE(started->isPlaying());
    EXPECT_EQ(started->time(), 0.0f) << "a sound started under the pause waits for it to lift";

    AudioListener::pause = false;
    t().Step(6);
    // The held time is the starting point: 6 + 6 frames give 0.2 s, and the 21 frames under the
    // pause are not made up for. The click has run 33 frames, 0.55 s, and is still there only
    // because it loops.
    EXPECT_NEAR(music->time(), held + 6 * kFrame, 1e-5f);
    EXPECT_NEAR(started->time(), 6 * kFrame, 1e-5f);
    for (const auto& voice : DeviceVoices()) {
        EXPECT_FALSE(voice.params.paused);
    }
}

TEST_F(Playback, PauseUnPauseStopAndPlay) {
    AudioSource* source = NewSource("Source", "Sounds/Half", true);
    source->Pause();
    EXPECT_FALSE(source->isPlaying()) << "pausing a stopped source does nothing";
    // UnPause resumes only what Pause held. The Pause before it found nothing playing, so there is
    // nothing to resume.
    source->UnPause();
    EXPECT_FALSE(source->isPlaying());

    source->Play();
    t().Step(6);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    t().Step(12);
    EXPECT_NEAR(source->time(), 6 * kFrame, 1e-5f) << "paused: time holds";
    // A paused source keeps its voice on the device, flagged as paused, while a stopped one gives
    // it up, as the end of this test checks.
    ASSERT_EQ(DeviceVoices().size(), 1u);
    EXPECT_TRUE(DeviceVoices()[0].params.paused);

    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    t().Step(6);
    EXPECT_NEAR(source->time(), 12 * kFrame, 1e-5f) << "unpaused: from where it was";

    // No frame runs between these two calls, so the device still holds the earlier voice when Play
    // asks for a new one. The count after the step shows that one took the other's place.
    source->Pause();
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f) << "Play on a paused source starts over";
    t().Step();
    EXPECT_EQ(DeviceVoices().size(), 1u) << "the old voice was replaced, not added to";

    source->Stop();
    // Stop shows in isPlaying and time at once, but the device's voices are checked only after a
    // step, since they are handed over at the end of a frame.
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
    t().Step(3);
    EXPECT_EQ(source->time(), 0.0f);
    EXPECT_TRUE(DeviceVoices().empty());
}

TEST_F(Playback, DeactivatedDisabledOrDestroyedSourcesStop) {
    AudioSource* onAwake = NewSource("OnAwake", "Sounds/Half", true);
    AudioSource* byHand = NewSource("ByHand", "Sounds/Half", true);
    // The other source keeps the default, which the re-activation below shows to be true. This
    // flag is the only difference between the two.
    byHand->playOnAwake = false;
    onAwake->Play();
    byHand->Play();
    t().Step(6);
    ASSERT_EQ(DeviceVoices().size(), 2u);

    onAwake->gameObject().SetActive(false);
    byHand->gameObject().SetActive(false);
    // Deactivating the object silences the source in the same call, before any frame has run.
    EXPECT_FALSE(onAwake->isPlaying());
    EXPECT_FALSE(byHand->isPlaying());
    t().Step();
    EXPECT_TRUE(DeviceVoices().empty());

    // The object is still inactive, so Play is refused with one warning that names it, and nothing
    // is queued for later.
    onAwake->Play();
    EXPECT_EQ(t().logs().Count(LogLevel::Warning, "Can not play a disabled audio source ('OnAwake')"), 1);
    EXPECT_FALSE(onAwake->isPlaying());

    onAwake->gameObject().SetActive(true);
    byHand->gameObject().SetActive(true);
    // The sound starts over from 0 and does not resume at the 0.1 s it had reached. Only the
    // source with playOnAwake comes back; the other one waits for a new Play.
    EXPECT_TRUE(onAwake->isPlaying()) << "playOnAwake plays again when it becomes enabled";
    EXPECT_EQ(onAwake->time(), 0.0f);
    EXPECT_FALSE(byHand->isPlaying());

    // Two more ways to end a sound: switching off the component alone, and destroying the object
    // while its source plays. After one step neither may leave a voice.
    onAwake->SetEnabled(false);
    EXPECT_FALSE(onAwake->isPlaying());
    byHand->Play();
    Object::Destroy(&byHand->gameObject());
    t().Step();
    EXPECT_TRUE(DeviceVoices().empty());
}

TEST_F(Playback, OneShotsPlayOverTheClipAndEndOnTheirOwn) {
    AudioSource* source = NewSource("Source", "Sounds/Half", true);
    AudioClip* click = Resources::Load<AudioClip>("Sounds/Quarter");
    source->volume = 0.8f;
    // Started before Play, so the one-shot is voices[0] and the clip voices[1] in the checks
    // below. Its gain is 0.8 * 0.5 = 0.4.
    source->PlayOneShot(click, 0.5f);
    EXPECT_TRUE(source->isPlaying()) << "a one-shot counts as playing";
    EXPECT_EQ(source->time(), 0.0f) << "but has no clip time";
    source->Play();
    t().Step();
    auto voices = DeviceVoices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_FLOAT_EQ(voices[0].params.gain, 0.4f) << "volume times volumeScale";
    EXPECT_FALSE(voices[0].params.loop) << "one-shots never loop";
    EXPECT_FLOAT_EQ(voices[1].params.gain, 0.8f);

    // With the step before, about 0.32 s have passed: more than the 0.25 s one-shot, less than the
    // 0.5 s clip. The source's loop flag has not kept the one-shot alive.
    t().RunFor(0.3);
    EXPECT_EQ(DeviceVoices().size(), 1u) << "the 0.25 s one-shot is over";
    EXPECT_TRUE(source->isPlaying());

    // One-shots add up even when they share a clip: the looping voice plus these two makes three.
    // A second Play would have replaced the first instead.
    source->PlayOneShot(click);
    source->PlayOneShot(click);
    t().Step();
    EXPECT_EQ(DeviceVoices().size(), 3u);
    source->Stop();
    t().Step();
    EXPECT_TRUE(DeviceVoices().empty()) << "Stop ends the one-shots too";
    EXPECT_FALSE(source->isPlaying());

    source->PlayOneShot(nullptr);
    EXPECT_EQ(t().logs().Count(LogLevel::Warning, "PlayOneShot was called with a null AudioClip"), 1);
}

TEST_F(Playback, ReplacingTheClipStopsItAndTheTimeScaleDoesNotSlowSound) {
    AudioSource* source = NewSource("Source", "Sounds/Half", true);
    source->Play();
    // The scale stays at 0 for the rest of the test, so the later check of one kFrame after the
    // new Play also runs with game time frozen.
    Time::SetTimeScale(0.0f);
    t().Step(6);
    EXPECT_NEAR(source->time(), 6 * kFrame, 1e-5f) << "sound runs in real time";

    // Assigning a clip does not carry the playing state over to it; the new clip needs its own
    // Play.
    source->clip = Resources::Load<AudioClip>("Sounds/Quarter");
    t().Step();
    EXPECT_FALSE(source->isPlaying()) << "another clip: the old sound is over";
    EXPECT_TRUE(DeviceVoices().empty());
    source->Play();
    t().Step();
    ASSERT_EQ(DeviceVoices().size(), 1u);
    EXPECT_NEAR(source->time(), kFrame, 1e-6f);

    source->clip = nullptr;
    // The Quarter clip was playing until now. Play without a clip ends up silent and logs no
    // warning, unlike PlayOneShot with a null clip.
    source->Play();
    EXPECT_FALSE(source->isPlaying()) << "no clip, nothing plays";
    EXPECT_EQ(t().logs().Count(LogLevel::Warning), 0);
}

TEST_F(Playback, ASourceCanBePlayedByAnObjectAwakeBeforeIt) {
    // The controller stands first in the list, so its Awake calls Play before the music object has
    // had its own. With playOnAwake off, that call is the only thing that can start the source.
    content.WriteText("scenes/Early.scene.json", R"({ "objects": [
      { "id": "controller", "name": "Controller",
        "components": [ { "type": "AudioTestPlaysOnAwake", "fields": { "Target": { "ref": "music" } } } ] },
      { "id": "music", "name": "Music", "components": [ { "type": "AudioSource", "fields": {
          "clip": { "asset": "Sounds/Half" }, "loop": true, "playOnAwake": false } } ] } ] })");
    ASSERT_TRUE(SceneManager::LoadSceneNow("Early"));
    auto* music = GameObject::Find("Music")->GetComponent<AudioSource>();
    // Checked before any frame has run, so the early Play must have survived the source's own
    // Awake during the load.
    EXPECT_TRUE(music->isPlaying());
    // The early call must not be mistaken for playing a disabled source, which would log a
    // warning.
    EXPECT_EQ(t().logs().Count(LogLevel::Warning), 0);
    t().Step(3);
    EXPECT_NEAR(music->time(), 3 * kFrame, 1e-5f);
    EXPECT_EQ(DeviceVoices().size(), 1u);
}
