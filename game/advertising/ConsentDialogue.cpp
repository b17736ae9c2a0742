/*
 * Serves the consent dialogue's buttons. Hiding goes through the Qu_PrivacyConsent set by
 * SetConsentComponent, while the links come from QuSettings for the current brand.
 */
#include "game/advertising/ConsentDialogue.h"

#include "engine/core/Application.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/PlayerPrefs.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Qu_PrivacyConsent.h"

ENGINE_REGISTER_COMPONENT(ConsentDialogue)

void ConsentDialogue::AcceptConsentStatus() {
    engine::PlayerPrefs::SetInt(Qu_PrivacyConsent::kConsentKey, Qu_PrivacyConsent::kGiven);
    engine::PlayerPrefs::Save();
    // The decision is already saved at this point, so a missing component costs only the hiding.
    if (Qu_PrivacyConsent* privacy = _Privacy.Get()) {
        privacy->HideConsent();
    }
}

void ConsentDialogue::CloseConsentDialogue() {
    if (Qu_PrivacyConsent* privacy = _Privacy.Get()) {
        privacy->HideConsent();
    }
}

void ConsentDialogue::OpenPrivacyURL() {
    // A brand without a page gives no value, and the button then does nothing.
    if (const auto page = QuSettings::GetPrivacyPolicyURL(QuSettings::Instance().Brand)) {
        engine::Application::OpenURL(*page);
    }
}

void ConsentDialogue::OpenTermsofServiceURL() {
    if (const auto page = QuSettings::GetTermsOfServiceURL(QuSettings::Instance().Brand)) {
        engine::Application::OpenURL(*page);
    }
}

void ConsentDialogue::SetConsentComponent(Qu_PrivacyConsent* privacy) {
    _Privacy = privacy;
}
