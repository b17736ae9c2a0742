/*
 * Registers TruckIdGenerator with the component registry; the class needs no other out-of-line
 * code.
 */
#include "game/delivery/TruckIdGenerator.h"

#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT(TruckIdGenerator)
