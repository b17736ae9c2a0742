// TesselUtils: the small helpers of the cross-promotion layer: the seeded shuffle of the rotation
// lists, the rating shown on the views, and the checks on what the catalogue hands us (file links
// that may be written, store links that may be opened).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/Rng.h"

class TesselUtils {
public:
    // Forward Fisher-Yates with a generator of its own seeded with `seed`: the same seed gives the
    // same permutation of a list of a given length on every run and platform.
    template <class T> static void Shuffle(std::vector<T>& list, int32_t seed) {
        engine::Rng rng(seed);
        const auto count = static_cast<int32_t>(list.size());
        for (int32_t i = 0; i < count; ++i) {
            Swap(list, i, rng.Range(i, count));
        }
    }
    template <class T> static void Swap(std::vector<T>& list, int32_t i, int32_t j) {
        T saved = std::move(list[static_cast<std::size_t>(i)]);
        list[static_cast<std::size_t>(i)] = std::move(list[static_cast<std::size_t>(j)]);
        list[static_cast<std::size_t>(j)] = std::move(saved);
    }

    // The star bar's fill: uniform in [0.85, 0.95] from the engine's global random source.
    static float GetAppRatingFill();
    // The review count, "(1.0K)" to "(99.9K)": one decimal, "." whatever the locale.
    static std::string GetAppRatingValue();
    // The text for a drawn count n in [1000, 100000): n / 1000 cut to one decimal.
    static std::string RatingText(int32_t n);

    // The cache path of a file link of campaign `project`, or none when the link may not be written:
    // it must be a non-empty relative link "<project>/<file>" inside the campaign's own folder (no
    // empty, "." or ".." segment, no backslash, no NUL) and no part of the way below `cacheRoot`
    // (the campaign folder included) may be a symbolic link. The existing target must not be one.
    static std::optional<std::filesystem::path> SafeCachePath(const std::filesystem::path& cacheRoot,
                                                              int32_t project, std::string_view link);
    // The download address of a link: base + "/tesselads/ads/" + the link, each byte outside
    // [A-Za-z0-9-._~/] percent-encoded.
    static std::string DownloadUrl(std::string_view baseUrl, std::string_view link);
    // A store page the views may open: an http(s) address or a store scheme (market://,
    // itms-apps://, amzn://), with no control characters or spaces.
    static bool IsOpenableStoreLink(std::string_view url);
};
