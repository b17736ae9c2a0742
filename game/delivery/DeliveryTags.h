// The object tags and scene-object names the delivery mechanics look for.
#pragma once

#include <string_view>

namespace delivery {

// Holds the exact, case-sensitive strings that the delivery code compares with object tags or
// passes to a scene search. Changing a value here without changing the scenes makes those matches
// fail.
inline constexpr std::string_view kPlayerTag = "Player";
inline constexpr std::string_view kVehicleTag = "Vehicle";
inline constexpr std::string_view kPickableTag = "Pickable";
inline constexpr std::string_view kTempTag = "Temp";
inline constexpr std::string_view kRampTag = "Ramp";
inline constexpr std::string_view kDoorTag = "Door";

// MakeChild finds its anchors by the first three of these names.
inline constexpr std::string_view kPlayerObjectivePosition = "PlayerObjectivePosition";
inline constexpr std::string_view kVehicleObjectivePosition = "VehicleObjectivePosition";
inline constexpr std::string_view kArrowPosition = "ArrowPosition";
inline constexpr std::string_view kDestination = "Destination";
inline constexpr std::string_view kDeliveryBoy = "Delivery_Boy";

} // namespace delivery
