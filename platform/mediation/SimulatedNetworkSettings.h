// SimulatedNetworkSettings: how the simulated ad network behind the mediation agent behaves, a
// settings asset at "Platform/Mediation/SimulatedNetwork" (a default instance when it is missing).
#pragma once

#include <cstdint>

#include "engine/data/Asset.h"

namespace platform {

class SimulatedNetworkSettings final : public engine::Asset {
public:
    float FillLatency = 0.5f;      // seconds of real time from a load request to its answer
    float FailureRate = 0.0f;      // 0..1: share of banner and interstitial loads that fail
    int32_t Seed = 1;              // of the draws that decide failures, so a run can be repeated
    bool RewardedAvailable = true; // the network has a rewarded video once initialised
    float RewardedLength = 5.0f;   // seconds a rewarded video plays before it rewards

    template <class V> void Reflect(V& v) {
        v.Field("FillLatency", FillLatency);
        v.Field("FailureRate", FailureRate);
        v.Field("Seed", Seed);
        v.Field("RewardedAvailable", RewardedAvailable);
        v.Field("RewardedLength", RewardedLength);
    }

    // The resource, or a default instance; lives as long as the world.
    static SimulatedNetworkSettings& Instance();
};

} // namespace platform
