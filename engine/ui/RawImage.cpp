/*
 * Registers RawImage with the component registry under the name "RawImage".
 */
#include "engine/ui/RawImage.h"

#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT_AS(engine::RawImage, "RawImage")
