/*
 * Draws the rating figures for the ad views at random and vets catalogue links before they become
 * a disk path, a download address or a page to open. SafeCachePath and DownloadUrl take the same
 * raw link: one splits and checks it, the other only escapes it and refuses nothing. The functions
 * keep no state of their own, so a caller that wants a stable rating must hold on to the value it
 * drew.
 */
#include "game/crosspromo/TesselUtils.h"

#include <cctype>
#include <cmath>
#include <system_error>

#include "engine/core/Random.h"
#include "engine/util/TextFormat.h"

namespace fs = std::filesystem;

float TesselUtils::GetAppRatingFill() {
    return engine::Random::Range(0.85f, 0.95f);
}

std::string TesselUtils::GetAppRatingValue() {
    return RatingText(engine::Random::Range(1000, 100000));
}

std::string TesselUtils::RatingText(int32_t n) {
    // Truncates instead of rounding, so 99999 gives 99.9 and never "100.0K"; 45678 becomes 456.78,
    // is cut to 456 and shows as "(45.6K)".
    const double x = std::trunc(static_cast<double>(n) / 1000.0 * 10.0) / 10.0;
    // The invariant formatter: "45.6", never "45,6" under a comma locale.
    return engine::Format("({0:0.0}K)", x);
}

std::optional<fs::path> TesselUtils::SafeCachePath(const fs::path& cacheRoot, int32_t project,
                                                   std::string_view link) {
    if (link.empty() || link.front() == '/') {
        return std::nullopt;
    }
    const std::string folder = std::to_string(project);
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // The bound is <= so that a trailing slash still yields its empty last segment: "1002/" splits
    // into "1002" and "", which the segment check below refuses.
    while (start <= link.size()) {
        const std::size_t slash = link.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? link.size() : slash;
        segments.push_back(link.substr(start, end - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    if (segments.size() < 2 || segments.front() != folder) {
        return std::nullopt;
    }
    for (const std::string_view segment : segments) {
        // The explicit length 3 keeps the NUL inside the searched set; without it the view would
        // end after the backslash. The colon rules out Windows drive prefixes.
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find_first_of(std::string_view("\\\0:", 3)) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    // No symbolic link on the way: not the campaign folder, not a sub-folder, not the file itself.
    fs::path path = cacheRoot;
    for (const std::string_view segment : segments) {
        path /= fs::path(std::string(segment));
        std::error_code ec;
        // symlink_status examines the link itself, where status would follow it and hide it. A
        // part that does not exist yet is normal before the first download.
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec || status.type() == fs::file_type::not_found) {
            continue;
        }
        if (status.type() == fs::file_type::symlink) {
            return std::nullopt;
        }
    }
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        return std::nullopt;
    }
    return path;
}

std::string TesselUtils::DownloadUrl(std::string_view baseUrl, std::string_view link) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url(baseUrl);
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    url += "/tesselads/ads/";
    for (const char c : link) {
        // Unsigned, so that bytes from 0x80 up do not turn into negative table indexes below: 0xE9
        // gives "%E9". A '%' is escaped too, so "%20" becomes "%2520".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

bool TesselUtils::IsOpenableStoreLink(std::string_view url) {
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    static constexpr std::string_view kSchemes[] = {"https://", "http://", "market://", "itms-apps://",
                                                    "amzn://"};
    for (const std::string_view scheme : kSchemes) {
        if (url.size() > scheme.size()) {
            bool same = true;
            for (std::size_t i = 0; i < scheme.size(); ++i) {
                const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
                same = same && lower == scheme[i];
            }
            if (same) {
                return true;
            }
        }
    }
    return false;
}
