// AudioListener: the ears of the scene (usually on the camera) and the two switches that act on all
// sound at once. Both live in the world, so a fresh world starts unpaused at full volume:
//     engine::AudioListener::pause = true;   // pause screens: nothing advances, isPlaying stays true
//     engine::AudioListener::volume = 0.5f;  // 0..1, multiplies every source
// A scene needs no listener for sound to play; the component exists so scene files can carry one.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"

namespace engine {

class AudioListener final : public Behaviour {
public:
    // While set, no source advances or sounds except those with ignoreListenerPause; sources keep
    // their place and their isPlaying.
    static inline WorldStatic<bool> pause{false};
    static inline WorldStatic<float> volume{1.0f};

    template <class V> void Reflect(V&) {}
};

} // namespace engine
