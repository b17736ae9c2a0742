// The mediation controller's start-up against the back end over real HTTP on loopback: consent,
// the SDK keys, the SDK as it was told, and the faults of the start-up that are mended here.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/PlayerPrefs.h"
#include "engine/ui/UIInput.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Qu_GameAnalytics.h"
#include "game/advertising/Qu_PrivacyConsent.h"
#include "game/advertising/Quenta.h"
#include "game/foundation/LumoSettings.h"
#include "platform/mediation/MediationAgent.h"
#include "tests/game/advertising/LaunchFixture.h"

using advtest::BackendData;
using advtest::Launch;
using platform::MediationAgent;

namespace {

// Start-up can end in two ways: the key turns out empty and a line is logged, or the SDK gets its
// Init call. Waiting for Init alone would make a keyless launch run into the time limit of
// Until().
bool Started(Launch& launch) {
    return launch.Logged("Mediation key is empty. Aborting initialization !") ||
           MediationAgent::Get().Count("Init") > 0;
}

// A missing privacy component counts as undecided, so polling goes on instead of dereferencing
// null.
bool Decided(const Quenta* quenta) {
    const Qu_PrivacyConsent* privacy = quenta->Privacy();
    return privacy != nullptr && privacy->IsDetectionDone();
}

} // namespace

// Uses the default back end data: not in the EEA, one Google banner record whose last field, 12.0,
// is the ad timer checked below.
TEST(MediationLaunch, OutsideTheEeaTheSdkStartsWithConsentMetadataAndTheBannerStaysHidden) {
    Launch launch;
    Quenta* quenta = launch.Start();
    ASSERT_TRUE(launch.Until([&] { return Started(launch); }));
    EXPECT_TRUE(quenta->IsInitialized);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("ConsentGiven"), 1);
    MediationAgent& sdk = MediationAgent::Get();
    EXPECT_EQ(sdk.AppKey(), "google-is-key");
    // Only the first six calls are compared, and their order matters: consent, then the four
    // metadata entries, then Init. Whatever the SDK is asked after Init is left out, so later ad
    // loads do not disturb the comparison.
    const std::vector<MediationAgent::Call> told(sdk.Calls().begin(), sdk.Calls().begin() + 6);
    EXPECT_EQ(told, (std::vector<MediationAgent::Call>{{"SetConsent", "true"},
                                                       {"SetMetaData", "do_not_sell=false"},
                                                       {"SetMetaData", "is_child_directed=false"},
                                                       {"SetMetaData", "AdColony_COPPA=false"},
                                                       {"SetMetaData", "AppLovin_AgeRestrictedUser=false"},
                                                       {"Init", "google-is-key"}}));
    // The back end's banner record (standard size, top) and timer reached the settings.
    EXPECT_EQ(QuSettings::GetAdTimer(), 12.0f);
    // The banner and the analytics component are checked only after this further run, as neither
    // has to be there at the moment of Init.
    launch.World().RunFor(3.5);
    EXPECT_EQ(sdk.Last("LoadBanner"), "BANNER@1");
    EXPECT_TRUE(sdk.IsBannerLoaded());
    EXPECT_FALSE(sdk.IsBannerVisible()) << "a loaded banner waits for a screen to show it";
    EXPECT_NE(quenta->Analytics(), nullptr);
    quenta->ShowBanner();
    EXPECT_TRUE(sdk.IsBannerVisible());
    // Hiding destroys it and has a fresh one loaded, hidden again, for the next show.
    const int loads = sdk.Count("LoadBanner");
    // The load count was taken after the banner was shown, so the one extra load expected below
    // belongs to this hide. The request is made at once, while the loaded state is checked a
    // second later.
    quenta->HideBanner();
    EXPECT_FALSE(sdk.IsBannerVisible());
    EXPECT_EQ(sdk.Count("LoadBanner"), loads + 1);
    launch.World().RunFor(1.0);
    EXPECT_TRUE(sdk.IsBannerLoaded());
    EXPECT_FALSE(sdk.IsBannerVisible());
    engine::Application::SetPaused(true);
    EXPECT_EQ(sdk.Last("OnApplicationPause"), "true") << "the app's pause reaches the SDK";
    engine::Application::SetPaused(false);
    // Counted after the pause and resume, so a resume that initialised the SDK again would fail
    // here.
    EXPECT_EQ(sdk.Count("Init"), 1);
}

// Each round builds its own Launch inside the loop, so the world, server and store of one case are
// gone before the next begins.
TEST(MediationLaunch, EachPlatformStartsWithItsKeyAndAKeylessOneAsksTheSdkForNothing) {
    struct Case {
        Platforms platform;
        std::vector<backend::KeyRecord> keys;
        std::string expectedKey; // empty: no key, the SDK is never initialised
    };
    // Amazon and UDP are expected to use the Google key even when a key of their own is stored,
    // and the padded " google-is-key " must arrive without its spaces. Apple uses its own. The
    // last case stores an Amazon key only, which for Amazon therefore amounts to no key.
    const std::vector<Case> cases = {
        {Platforms::Amazon,
         {{"Google", "ISKey", "google-is-key"}, {"Amazon", "ISKey", "amazon-is-key"}},
         "google-is-key"},
        {Platforms::UDP,
         {{"Google", "ISKey", " google-is-key "}, {"UDP", "ISKey", "udp-is-key"}},
         "google-is-key"},
        {Platforms::Apple,
         {{"Google", "ISKey", "google-is-key"}, {"Apple", "ISKey", "apple-is-key"}},
         "apple-is-key"},
        {Platforms::Amazon, {{"Amazon", "ISKey", "amazon-only"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::EnumToString(c.platform)) + " " + c.expectedKey);
        BackendData data;
        data.keys = c.keys;
        Launch launch(data);
        QuSettings::Instance().Platform = c.platform;
        // Start() overrides the shared data after this point, so the handler sets the case's
        // platform again once that has happened. It captures the case by copy and does not depend
        // on the loop's reference.
        LumoSettings::OnSharedDataOverridden().Add([c] { QuSettings::Instance().Platform = c.platform; });
        Quenta* quenta = launch.Start();
        ASSERT_TRUE(launch.Until([&] { return Started(launch); }));
        // Gives analytics time to start, and gives a keyless launch time to show any SDK call it
        // might make late.
        launch.World().RunFor(3.5);
        MediationAgent& sdk = MediationAgent::Get();
        EXPECT_EQ(quenta->MediationKey(), c.expectedKey);
        EXPECT_EQ(quenta->IsInitialized, !c.expectedKey.empty());
        if (c.expectedKey.empty()) {
            // The list must be entirely empty: without a key even the consent and metadata calls
            // are held back, not just Init. The ad calls below must leave it empty as well.
            EXPECT_EQ(sdk.Calls().size(), 0u) << "an SDK without a key is told nothing";
            EXPECT_FALSE(quenta->ShowInterstitial());
            quenta->ShowBanner();
            quenta->HideBanner();
            EXPECT_EQ(sdk.Calls().size(), 0u);
        } else {
            EXPECT_EQ(sdk.Last("Init"), c.expectedKey);
        }
        EXPECT_NE(quenta->Analytics(), nullptr) << "analytics start with or without a key";
    }
}

// In the two table cases the back end supplies no usable key, so the launch has to fall back on
// the one in the settings. The last part sends a wrong signature and looks only for the server's
// own message in the log.
TEST(MediationLaunch, RefusalsAndUnreadableAnswersAreLoggedAndTheStoredKeysStillStartTheSdk) {
    struct Case {
        const char* name;
        std::vector<backend::KeyRecord> keys;
        std::string backendSuffix; // appended to the base address
        std::string expectedError;
    };
    const std::vector<Case> cases = {
        {"no keys stored", {}, "", "Mediation data is not available on the server for this project!"},
        // The placements reply is a success body of one line: not the two-line key answer.
        {"one-line success body",
         {},
         "/lumo/fetchadplacements.php?",
         "Mediation data from server could not be read: expected two lines (banner records, key records)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendData data;
        data.keys = c.keys;
        data.banners = {};
        Launch launch(data);
        // This is the fallback that AppKey() must return later, which shows that a failed answer
        // did not overwrite it.
        QuSettings::Instance().MEDKEY_Google = "shipped-key";
        const std::string base = launch.Base();
        Quenta* quenta = launch.Start();
        // Start() sets BackendURL itself, so the changed address has to come after it. That is
        // early enough, since the key request waits for the consent decision. The suffix ends in a
        // question mark, so whatever path the game appends becomes part of the query and the
        // placements endpoint answers instead. The region address was set separately and still
        // works.
        LumoSettings::Instance().BackendURL = base + c.backendSuffix;
        ASSERT_TRUE(launch.Until([&] { return Started(launch); }));
        EXPECT_TRUE(launch.Logged(c.expectedError)) << c.expectedError;
        EXPECT_TRUE(quenta->IsInitialized);
        EXPECT_EQ(MediationAgent::Get().AppKey(), "shipped-key");
        launch.World().RunFor(3.5);
        EXPECT_NE(quenta->Analytics(), nullptr);
    }
    // A refusal is reported with its own text.
    Launch launch;
    // The store already holds the hash of the previous signature, taken in the fixture's
    // constructor, so this text cannot match it.
    QuSettings::Instance().UserSignature = "not-the-credential-of-this-project-at-all";
    launch.Start();
    ASSERT_TRUE(launch.Until([&] { return Started(launch); }));
    EXPECT_TRUE(launch.Logged("Invalid ProjectId or Signature"));
}

TEST(MediationLaunch, MediationStartsOnceHoweverOftenConsentHidesAndEachCloseRequestsOnce) {
    Launch launch;
    Quenta* quenta = launch.Start();
    ASSERT_TRUE(launch.Until([&] { return Started(launch); }));
    // Both calls are ways into the start-up, and the first launch has already completed it. Six
    // more calls must add neither an Init nor a key request.
    for (int i = 0; i < 3; ++i) {
        quenta->HideConsentDialogue();
        quenta->Initialize();
    }
    launch.World().RunFor(3.5);
    MediationAgent& sdk = MediationAgent::Get();
    EXPECT_EQ(sdk.Count("Init"), 1);
    int fetches = 0;
    for (const std::string& line : launch.QuLines()) {
        // Fetches are counted from the log as well, because a repeated request could go unnoticed
        // if only Init were guarded.
        fetches += line == "Fetching mediation data from server !" ? 1 : 0;
    }
    EXPECT_EQ(fetches, 1);

    // Together with the 3.5 seconds above this makes 20.5, just past the 20 second window.
    launch.World().RunFor(17.0); // the window after start-up (the shipped 20 s) is over
    ASSERT_TRUE(sdk.IsInterstitialLoaded());
    const int loads = sdk.Count("LoadInterstitial");
    ASSERT_TRUE(quenta->ShowInterstitial());
    launch.World().Step();
    // The step before this lets the interstitial come up, so that its close button exists to be
    // pressed.
    ASSERT_TRUE(engine::UIInput::PressButton("MediationInterstitial/Close"));
    launch.World().Step(3);
    // A close handler registered twice would request two ads and give loads + 2.
    EXPECT_EQ(sdk.Count("LoadInterstitial"), loads + 1) << "one handler per event";
    EXPECT_FALSE(Quenta::CanShowAd()) << "the close started a new window";
    launch.World().RunFor(1.0);
    // Only about a second has passed since the close, far less than the 30 seconds named in the
    // log line, so the request is refused and the reason logged.
    EXPECT_FALSE(quenta->ShowInterstitial());
    EXPECT_TRUE(launch.Logged("Cannot show interstitial before 30 seconds !"));
}

TEST(MediationLaunch, ARewardedVideoRaisesItsCompletionEvent) {
    Launch launch;
    Quenta* quenta = launch.Start();
    ASSERT_TRUE(launch.Until([&] { return Started(launch); }));
    // A short run for the rewarded video to load, which the next check requires.
    launch.World().RunFor(1.0);
    ASSERT_TRUE(quenta->IsRewardedVideoAvailable());
    int rewards = 0;
    Quenta::OnRewardedVideoCompleted().Add([&] { ++rewards; });
    quenta->ShowRewardedVideo();
    // Long enough for the video to play to its end. The exact count of one also catches a
    // completion raised twice.
    launch.World().RunFor(6.0);
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(launch.Logged("RewardedVideo completed."));
}

// --- consent -----------------------------------------------------------------------------------------

TEST(Consent, FirstLaunchInTheEeaShowsTheDialogueAndClosingStartsAdsWithoutConsent) {
    BackendData data;
    data.eea = true;
    Launch launch(data);
    // The value differs both from 1 and from the 0.001 the dialogue sets, so the later checks can
    // tell a restored scale from a reset one.
    engine::Time::SetTimeScale(0.01f); // a level under its brief screen
    Quenta* quenta = launch.Start();
    ASSERT_TRUE(launch.Until([&] { return Decided(quenta); }));
    Qu_PrivacyConsent* privacy = quenta->Privacy();
    EXPECT_EQ(privacy->Region, EEARegionStatus::InEEA);
    EXPECT_TRUE(privacy->IsShown());
    // 2 stands for undecided here, and it is stored while the dialogue is still open. A player who
    // quits without answering is therefore asked again.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("ConsentGiven"), 2);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
    launch.World().RunFor(2.0);
    EXPECT_EQ(MediationAgent::Get().Count("Init"), 0) << "ads wait for the player";

    ASSERT_TRUE(engine::UIInput::PressButton("Quenta/Consent-Dialogue(Clone)/Window/CloseButton"));
    ASSERT_TRUE(launch.Until([&] { return Started(launch); }));
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.01f) << "the scale it replaced, not 1";
    EXPECT_EQ(MediationAgent::Get().Last("SetConsent"), "false");
    // Entry 1 is the call right after SetConsent. The do_not_sell flag is the reverse of consent:
    // true consent gives false, and the refused consent here gives true.
    EXPECT_EQ(MediationAgent::Get().Calls()[1].argument, "do_not_sell=true");
    EXPECT_EQ(engine::PlayerPrefs::GetInt("ConsentGiven"), 2) << "asked again at the next launch";

    // The main menu's privacy button opens it again; accepting stores consent and refreshes the
    // controller's flag without a second initialisation.
    quenta->ShowConsentDialogue();
    EXPECT_TRUE(privacy->IsShown());
    ASSERT_TRUE(engine::UIInput::PressButton("Quenta/Consent-Dialogue(Clone)/Window/AcceptButton"));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("ConsentGiven"), 1);
    EXPECT_TRUE(quenta->ConsentGiven);
    // The SDK already started when the dialogue was closed, so accepting now must leave the count
    // at one.
    EXPECT_EQ(MediationAgent::Get().Count("Init"), 1);
    // The second showing has to save and restore the scale just as the first did.
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.01f);
}

// Runs the launch for combinations of region answer and stored choice. Someone in the EEA who
// accepted before (1) is not asked again, while an undecided player (2) is.
TEST(Consent, TheRegionAnswerDecidesWhetherToAskAndWhatIsStored) {
    struct Case {
        const char* name;
        bool eea;
        std::string regionPath; // on the back end
        int stored;             // before the launch; 0: none
        EEARegionStatus region;
        bool asked;
        int storedAfter;
        const char* consent; // what the SDK was told
    };
    const std::vector<Case> cases = {
        {"outside the EEA", false, "/getconfig/pubvendors", 0, EEARegionStatus::NotInEEA, false, 1, "true"},
        {"EEA, accepted once", true, "/getconfig/pubvendors", 1, EEARegionStatus::InEEA, false, 1, "true"},
        {"EEA, undecided", true, "/getconfig/pubvendors", 2, EEARegionStatus::InEEA, true, 2, nullptr},
        // No readable answer: nothing is stored, nobody is asked now, ads start without consent.
        {"empty body", true, "/generate_204", 0, EEARegionStatus::Unknown, false, 2, "false"},
        {"HTTP error", true, "/no/such/endpoint", 0, EEARegionStatus::Unknown, false, 2, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendData data;
        data.eea = c.eea;
        data.regionPath = c.regionPath;
        Launch launch(data);
        // Zero skips the write, so those cases start with no stored choice rather than a stored 0.
        // The value has to be in place before Start(), which begins the consent flow.
        if (c.stored != 0) {
            engine::PlayerPrefs::SetInt("ConsentGiven", c.stored);
        }
        engine::Time::SetTimeScale(0.5f);
        Quenta* quenta = launch.Start();
        ASSERT_TRUE(launch.Until([&] { return Decided(quenta); }));
        EXPECT_EQ(quenta->Privacy()->Region, c.region);
        EXPECT_EQ(quenta->Privacy()->IsShown(), c.asked);
        EXPECT_EQ(engine::PlayerPrefs::GetInt("ConsentGiven"), c.storedAfter);
        // A null entry marks the case where the dialogue stays open. Mediation waits for the
        // player there, so waiting for Started() would only run out the time limit.
        if (c.consent != nullptr) {
            ASSERT_TRUE(launch.Until([&] { return Started(launch); }));
            EXPECT_EQ(MediationAgent::Get().Last("SetConsent"), c.consent);
            EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f) << "nothing shown, the scale left alone";
            // Nothing was shown, so there is no saved scale to put back. Hiding must leave 0.5
            // alone instead of writing some default.
            quenta->HideConsentDialogue(); // e.g. the menu, a minute later
            EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f);
        }
    }
}

// No step is taken between Start() and the two calls, so detection is still open when they arrive,
// as the check after them confirms.
TEST(Consent, ShowAndHideBeforeDetectionEndsDoNothing) {
    Launch launch;
    engine::Time::SetTimeScale(0.25f);
    Quenta* quenta = launch.Start();
    quenta->ShowConsentDialogue();
    quenta->HideConsentDialogue();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.25f);
    EXPECT_FALSE(quenta->Privacy()->IsDetectionDone());
    launch.World().Step();
    // The early hide must not count as the player's decision, which would start mediation before
    // the region is known.
    EXPECT_FALSE(launch.Logged("Initializing Mediation!"));
}

// The default data is outside the EEA, so the missing template is reported even though this player
// would not have been asked. The warning must appear exactly once and must not hold up the ads.
TEST(Consent, AMissingDialogueTemplateIsLoggedAndAdsStillStart) {
    Launch launch(BackendData{}, /*shippedResources=*/false);
    Quenta* quenta = launch.Start();
    ASSERT_TRUE(launch.Until([&] { return Decided(quenta); }));
    EXPECT_EQ(launch.World().logs().Count(engine::LogLevel::Warning,
                                          "Qu_PrivacyConsent: the consent dialogue Quorvane/Quenta/Privacy/"
                                          "Consent-Dialogue (Landscape) is missing"),
              1);
    EXPECT_TRUE(launch.Logged("Initializing Mediation!"));
}

TEST(Consent, TheLinkButtonsOpenTheBrandsPages) {
    Launch launch;
    Quenta* quenta = launch.Start();
    ASSERT_TRUE(launch.Until([&] { return Decided(quenta); }));
    // The brand and its addresses change after detection has ended but before the dialogue is
    // shown, so links fixed during start-up would fail this test. The dialogue also opens on
    // request although the region is outside the EEA.
    QuSettings::Instance().Brand = Brands::Quillane;
    QuSettings::Instance().PrivacyPolicy_Quillane = "https://quillane.example/privacy";
    QuSettings::Instance().TermsOfService_Quillane = "https://quillane.example/terms";
    quenta->ShowConsentDialogue();
    ASSERT_TRUE(engine::UIInput::PressButton("Quenta/Consent-Dialogue(Clone)/Window/PrivacyButton"));
    ASSERT_TRUE(engine::UIInput::PressButton("Quenta/Consent-Dialogue(Clone)/Window/TermsButton"));
    // The full list is compared, so each button must open one page, in the order pressed.
    EXPECT_EQ(
        engine::Application::OpenedUrls(),
        (std::vector<std::string>{"https://quillane.example/privacy", "https://quillane.example/terms"}));
}
