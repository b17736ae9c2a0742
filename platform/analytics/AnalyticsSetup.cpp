/*
 * Registers the AnalyticsSetup component with the engine's registry under the name
 * "AnalyticsSetup".
 */
#include "platform/analytics/AnalyticsSetup.h"

#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT_AS(platform::AnalyticsSetup, "AnalyticsSetup")
