/*
 * Registers the settings type by name during static initialisation and ties it to its asset path,
 * so that Instance only has to ask the slot.
 */
#include "platform/mediation/SimulatedNetworkSettings.h"

#include "engine/data/SettingsAssetSlot.h"

namespace platform {

namespace {

[[maybe_unused]] const bool registered =
    engine::RegisterSettingsAsset<SimulatedNetworkSettings>("SimulatedNetworkSettings");

engine::SettingsAssetSlot<SimulatedNetworkSettings> asset{"Platform/Mediation/SimulatedNetwork"};

} // namespace

SimulatedNetworkSettings& SimulatedNetworkSettings::Instance() {
    return asset.Get();
}

} // namespace platform
