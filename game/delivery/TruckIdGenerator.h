// TruckIdGenerator: the body type of a truck (1 to 4), on the truck's "VehicleObjectivePosition"
// anchor, where a loading area reads it to size itself.
#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"

class TruckIdGenerator final : public engine::Behaviour {
public:
    int32_t TruckID = 1;

    template <class V> void Reflect(V& v) { v.Field("TruckID", TruckID); }
};
