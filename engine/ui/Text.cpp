/*
 * Registers the component class in the component registry under "Text".
 */
#include "engine/ui/Text.h"

#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT_AS(engine::Text, "Text")
