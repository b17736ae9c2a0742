/*
 * Registers the listener as a component under the name "AudioListener".
 */
#include "engine/audio/AudioListener.h"

#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT_AS(engine::AudioListener, "AudioListener")
