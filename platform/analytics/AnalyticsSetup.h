// AnalyticsSetup: the analytics SDK's set-up object, the component on its resource
// "Platform/Analytics/GameAnalytics" that the game copies into its scene before initialising the
// SDK. It says where events go and how much of them is kept.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"

namespace platform {

class AnalyticsSetup final : public engine::Behaviour {
public:
    std::string FileName = "AnalyticsEvents.jsonl"; // in the persistent data folder
    int32_t MaxFileBytes = 256 * 1024;              // the oldest events are dropped beyond this
    // Where batches of events are posted (empty: they stay in the file). Posted events leave the
    // file; a failed post leaves them for a later try.
    std::string CollectorURL;
    int32_t BatchSize = 50;     // events per post, at most
    float RetrySeconds = 30.0f; // after a failed post, no new try before this much wall time

    template <class V> void Reflect(V& v) {
        v.Field("FileName", FileName);
        v.Field("MaxFileBytes", MaxFileBytes);
        v.Field("CollectorURL", CollectorURL);
        v.Field("BatchSize", BatchSize);
        v.Field("RetrySeconds", RetrySeconds);
    }
};

} // namespace platform
