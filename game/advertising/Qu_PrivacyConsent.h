// Qu_PrivacyConsent: settles the player's consent before the network ads start. It asks the region
// endpoint (QuSettings::RegionURL) whether the device is in the EEA; outside it consent is stored as
// given, inside it the consent dialogue shows until the player has accepted once. Hiding the
// dialogue (accepted, closed, or at once when not needed) starts the mediation controller, which
// passes the stored decision ("ConsentGiven": 2 undecided, 1 given) to the SDK.
//
// An unknown region (offline, unreadable answer) stores nothing, so a player in the EEA is asked at
// a later launch; the time scale is set while the dialogue shows and the one it replaced is put
// back when it hides; Show and Hide before detection ends do nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/data/Reflect.h"

class ConsentDialogue;

enum class EEARegionStatus : int32_t { Unknown = 0, InEEA = 1, NotInEEA = 2 };

template <> struct engine::EnumNames<EEARegionStatus> {
    static constexpr std::array<std::string_view, 3> names = {"Unknown", "InEEA", "NotInEEA"};
    static constexpr std::array<EEARegionStatus, 3> values = {
        EEARegionStatus::Unknown, EEARegionStatus::InEEA, EEARegionStatus::NotInEEA};
};

// The region endpoint's answer.
struct GoogleServiceResponse {
    bool is_request_in_eea_or_unknown = false;
    bool IsFromEEA() const { return is_request_in_eea_or_unknown; }
};

class Qu_PrivacyConsent final : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> ConsentDialogue; // the dialogue made by InitializeConsent
    engine::Ref<::ConsentDialogue> _consent;
    EEARegionStatus Region = EEARegionStatus::Unknown;

    // The preference and its two values.
    static constexpr std::string_view kConsentKey = "ConsentGiven";
    static constexpr int kUndecided = 2;
    static constexpr int kGiven = 1;
    // The stored decision; 0 when there is none.
    static int StoredDecision();

    // Called once by the mediation controller.
    void InitializePrivacy();
    void ShowConsent();
    void HideConsent();
    bool IsDetectionDone() const { return detectionDone; }
    bool IsShown() const { return shown; }

private:
    engine::Coroutine DetectRegionViaGoogleService();
    void InitializeConsent();
    bool isConsentRequired();

    bool started = false;
    bool detectionDone = false;
    bool shown = false;
    float savedTimeScale = 1.0f; // the scale in force when the dialogue was shown
};
