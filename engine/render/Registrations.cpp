/*
 * Registers the two render components under their names.
 */
#include "engine/data/ComponentRegistry.h"
#include "engine/render/MeshRenderer.h"

ENGINE_REGISTER_COMPONENT_AS(engine::MeshRenderer, "MeshRenderer")
ENGINE_REGISTER_COMPONENT_AS(engine::Light, "Light")
