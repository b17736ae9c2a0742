// AdData: one campaign of the catalogue (one promoted game), as the ad-file reply builds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AdData {
    int32_t project = 0;
    std::optional<std::vector<std::string>> promoMessage; // absent when the game has no promo text
    std::string name;
    std::string iconFileLink;
    int32_t interstitialFileCounter = -1;
    std::vector<std::string> interstitialFileLink;
    int32_t videoFileCounter = -1;
    std::vector<std::string> videoFileLink;
    int32_t interstitialVideoCounter = -1;
    std::vector<std::string> interstitialVideoLink;
    std::string downloadLink;

    template <class V> void Reflect(V& v) {
        v.Field("project", project);
        v.Field("promoMessage", promoMessage);
        v.Field("name", name);
        v.Field("iconFileLink", iconFileLink);
        v.Field("interstitialFileCounter", interstitialFileCounter);
        v.Field("interstitialFileLink", interstitialFileLink);
        v.Field("videoFileCounter", videoFileCounter);
        v.Field("videoFileLink", videoFileLink);
        v.Field("interstitialVideoCounter", interstitialVideoCounter);
        v.Field("interstitialVideoLink", interstitialVideoLink);
        v.Field("downloadLink", downloadLink);
    }
};
