// ConsentDialogue: the component on the consent dialogue's root, serving its four buttons: accept,
// close, the brand's privacy policy and its terms of service (QuSettings' pages of QuSettings::Brand).
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class Qu_PrivacyConsent;

class ConsentDialogue final : public engine::Behaviour {
public:
    engine::Ref<Qu_PrivacyConsent> _Privacy;

    // Stores consent as given, then hides the dialogue.
    void AcceptConsentStatus();
    // Hides the dialogue; the decision stays as it was.
    void CloseConsentDialogue();
    void OpenPrivacyURL();
    void OpenTermsofServiceURL();
    void SetConsentComponent(Qu_PrivacyConsent* privacy);

    template <class V> void Reflect(V& v) {
        v.Method("AcceptConsentStatus", &ConsentDialogue::AcceptConsentStatus);
        v.Method("CloseConsentDialogue", &ConsentDialogue::CloseConsentDialogue);
        v.Method("OpenPrivacyURL", &ConsentDialogue::OpenPrivacyURL);
        v.Method("OpenTermsofServiceURL", &ConsentDialogue::OpenTermsofServiceURL);
    }
};
