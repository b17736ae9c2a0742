/*
 * Makes the box collider known to the component registry by name.
 */
#include "engine/physics/BoxCollider.h"

#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT_AS(engine::BoxCollider, "BoxCollider")
