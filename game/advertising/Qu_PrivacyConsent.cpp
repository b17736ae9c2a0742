/*
 * Runs the consent step that comes before ads: it asks the region service where the device is,
 * builds the dialogue and either shows it or passes straight on to the ad controller.
 * InitializePrivacy starts a coroutine that sets Region and then calls InitializeConsent on
 * success and failure alike, so an offline device still gets its ads started. HideConsent is the
 * common exit, where the time scale is restored and mediation is started. The decision lives in
 * the player preferences, which the ad controller reads for itself.
 */
#include "game/advertising/Qu_PrivacyConsent.h"

#include <string>

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Instantiate.h"
#include "engine/data/Json.h"
#include "engine/data/PlayerPrefs.h"
#include "engine/data/Resources.h"
#include "engine/web/WebRequest.h"
#include "game/advertising/ConsentDialogue.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Quenta.h"
#include "game/foundation/SharedUtils.h"

ENGINE_REGISTER_COMPONENT(Qu_PrivacyConsent)

namespace {

// Game time runs at a thousandth of real time: 1000 real seconds behind the dialogue advance the
// game by one.
constexpr float kDialogueTimeScale = 0.001f;
constexpr std::string_view kRegionError =
    "Region Status : Validate EEA region status via Google service error: ";

std::string TemplatePath() {
    return SharedUtils::GameOrientation.Get() == Orientation::Portrait
               ? "Quorvane/Quenta/Privacy/Consent-Dialogue (Portrait)"
               : "Quorvane/Quenta/Privacy/Consent-Dialogue (Landscape)";
}

} // namespace

// Only kGiven means consent; both 0 (no entry) and 2 (undecided) count as not given.
int Qu_PrivacyConsent::StoredDecision() {
    return engine::PlayerPrefs::GetInt(kConsentKey, 0);
}

void Qu_PrivacyConsent::InitializePrivacy() {
    if (started) {
        return;
    }
    started = true;
    // Writes "undecided" on the first run only; an existing entry is left alone, so an earlier
    // acceptance survives later launches.
    if (!engine::PlayerPrefs::HasKey(kConsentKey)) {
        engine::PlayerPrefs::SetInt(kConsentKey, kUndecided);
        engine::PlayerPrefs::Save();
    }
    StartCoroutine(DetectRegionViaGoogleService());
}

engine::Coroutine Qu_PrivacyConsent::DetectRegionViaGoogleService() {
    auto request = engine::WebRequest::Get(QuSettings::GetRegionURL());
    co_await request.Send();
    if (request.result() != engine::WebResult::Success) {
        SharedUtils::ShowMessage_Qu(std::string(kRegionError) + request.error());
        Region = EEARegionStatus::Unknown;
    } else {
        try {
            const engine::JsonValue answer = engine::ParseJson(request.text());
            // A non-object answer, such as a bare list, has no members to search, so end() stands
            // in for a failed lookup.
            const auto member =
                answer.is_object() ? answer.find("is_request_in_eea_or_unknown") : answer.end();
            // Only a real JSON boolean is accepted: the text "true" in quotes gives Unknown rather
            // than InEEA.
            if (!answer.is_object() || member == answer.end() || !member->is_boolean()) {
                Region = EEARegionStatus::Unknown; // no record in the answer
            } else {
                GoogleServiceResponse response;
                response.is_request_in_eea_or_unknown = member->get<bool>();
                Region = response.IsFromEEA() ? EEARegionStatus::InEEA : EEARegionStatus::NotInEEA;
            }
            SharedUtils::ShowMessage_Qu("Region Status : " + std::string(engine::EnumToString(Region)));
        } catch (const engine::JsonError& e) {
            Region = EEARegionStatus::Unknown;
            SharedUtils::ShowMessage_Qu(std::string(kRegionError) + e.what());
        } catch (const std::exception& e) {
            Region = EEARegionStatus::Unknown;
            SharedUtils::ShowMessage_Qu(std::string(kRegionError) + e.what());
        }
    }
    request.Dispose();
    InitializeConsent();
}

void Qu_PrivacyConsent::InitializeConsent() {
    // Must come first, because ShowConsent and HideConsent return at once while it is false, and
    // then neither the dialogue nor the ads would start.
    detectionDone = true;
    const std::string path = TemplatePath();
    engine::GameObject* prefab = engine::Resources::Load<engine::GameObject>(path);
    if (prefab == nullptr) {
        // Without a dialogue the player cannot answer: carry on as if the dialogue was closed, so
        // the ads still start (with the stored decision).
        engine::Debug::LogWarning("Qu_PrivacyConsent: the consent dialogue " + path + " is missing");
        HideConsent();
        return;
    }
    engine::GameObject* dialogue = engine::Instantiate(*prefab, &gameObject().transform());
    ConsentDialogue = dialogue;
    // The leading :: is needed because the member ConsentDialogue hides the class of the same
    // name.
    if (auto* component = dialogue->GetComponent<::ConsentDialogue>()) {
        _consent = component;
        component->SetConsentComponent(this);
    }
    dialogue->SetActive(false);
    // Called for its side effect as well: for a device outside the EEA it stores consent as given,
    // so it has to run before HideConsent passes the decision on.
    const bool required = isConsentRequired();
    if (Region == EEARegionStatus::Unknown) {
        HideConsent(); // not asked now, nothing stored: the next launch asks again
        return;
    }
    // In the EEA a stored 2 shows the dialogue, while a stored 1 skips it.
    if (required && StoredDecision() == kUndecided) {
        ShowConsent();
    } else {
        HideConsent();
    }
}

bool Qu_PrivacyConsent::isConsentRequired() {
    switch (Region) {
    case EEARegionStatus::InEEA:
        return true;
    case EEARegionStatus::NotInEEA:
        engine::PlayerPrefs::SetInt(kConsentKey, kGiven);
        engine::PlayerPrefs::Save();
        return false;
    case EEARegionStatus::Unknown:
        return false;
    }
    return false;
}

void Qu_PrivacyConsent::ShowConsent() {
    engine::GameObject* dialogue = ConsentDialogue.Get();
    if (!detectionDone || dialogue == nullptr) {
        return;
    }
    // Only the first of several calls saves the scale. Saving again while the dialogue is open
    // would record 0.001, and hiding it would leave the game frozen.
    if (!shown) {
        savedTimeScale = engine::Time::timeScale();
        shown = true;
    }
    dialogue->SetActive(true);
    // All but frozen behind the dialogue, while the user interface still answers.
    engine::Time::SetTimeScale(kDialogueTimeScale);
}

// May be called repeatedly and without a dialogue: each part acts only if there is something to
// undo. It stores no decision itself, so a new one must be written before this call.
void Qu_PrivacyConsent::HideConsent() {
    if (!detectionDone) {
        return;
    }
    if (engine::GameObject* dialogue = ConsentDialogue.Get()) {
        dialogue->SetActive(false);
    }
    if (shown) {
        shown = false;
        engine::Time::SetTimeScale(savedTimeScale);
    }
    Quenta* quenta = Quenta::Instance();
    if (quenta == nullptr) {
        return;
    }
    // IsInitialized stays false while the keys are being fetched or when there is no key;
    // StartMediation has its own guard against a second start.
    if (!quenta->IsInitialized) {
        quenta->StartMediation();
    }
    quenta->SetGDPRConsent();
}
