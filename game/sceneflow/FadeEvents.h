// FadeEvents: sits on the fader next to its animator; the fade-out clip calls OnFadeCompleted by
// name when the screen is fully covered.
#pragma once

#include "engine/core/Behaviour.h"

class FadeEvents final : public engine::Behaviour {
public:
    // Runs FadeSystem::Instance()->OnSceneLoaded; does nothing when it holds no callback.
    void OnFadeCompleted();

    template <class V> void Reflect(V& v) { v.Method("OnFadeCompleted", &FadeEvents::OnFadeCompleted); }
};
