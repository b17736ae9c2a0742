/*
 * Registers the empty PickUpCollider component; no logic runs here.
 */
#include "game/delivery/PickUpCollider.h"

#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT(PickUpCollider)
