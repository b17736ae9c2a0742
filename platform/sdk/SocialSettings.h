// SocialSettings: the social SDK's settings object, a resource of the SDK
// ("Platform/Social/SocialSettings"): the app labels and app ids it signs in with, in matching
// order. The mediation settings write the first pair at run time from the back end's answer.
#pragma once

#include <string>
#include <vector>

#include "engine/data/Asset.h"

namespace platform {

class SocialSettings final : public engine::Asset {
public:
    std::vector<std::string> AppLabels;
    std::vector<std::string> AppIds;

    template <class V> void Reflect(V& v) {
        v.Field("AppLabels", AppLabels);
        v.Field("AppIds", AppIds);
    }

    // The resource, or a fresh empty instance when it is missing.
    static SocialSettings& Instance();

    // Sets the first label and id, adding the first entry when the lists are empty.
    void SetFirstApp(const std::string& label, const std::string& id);
};

} // namespace platform
