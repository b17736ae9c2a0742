// The demo data: the game's own project, as its shipped settings assets describe it (project
// number, credentials, platform, brand, category, switches), with its placements and SDK key records,
// and five other games of the studio as promoted projects with campaigns of every scope, promo
// texts, and real media made on the spot: PNG icons (libpng), JPEG pictures (libjpeg-turbo) and short
// H.264 videos (the ffmpeg tool).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace backend {

struct SeedOptions {
    std::filesystem::path database; // a SQLite file
    std::string store;              // or a PostgreSQL URI; used when not empty
    std::filesystem::path files;
    std::filesystem::path lumoSettings = "content/Resources/Quorvane/Lumoworks/LumoSettings.asset.json";
    std::filesystem::path quSettings = "content/Resources/Quorvane/Quenta/QuSettings.asset.json";
    std::string ffmpeg = "ffmpeg"; // a name looked up on PATH, or a path
};

struct SeedReport {
    int32_t project = 0;         // the game's project number
    std::string name;            // its name
    std::string brand, category; // its store facts
    bool separateSdkCredential = false;
    std::vector<int32_t> promoted; // the other games
    int files = 0;                 // media files written
};

// Replaces the demo projects (the game's and the five promoted ones, all their rows and their file
// folders) with fresh demo data. Throws std::runtime_error with the reason: an unreadable settings
// asset, a missing ffmpeg tool, a failed encode.
SeedReport SeedDemo(const SeedOptions& options);

// The settings assets' view the seed needs; exposed for the tests.
struct DemoSettings {
    int32_t projectId = -1;
    std::string signature;
    std::string sdkSignature;
    std::string platform;
    std::string name;
    std::string brand;
    std::string category;
    bool testAds = false, showAds = false, crossPromo = false, logs = false;
    int32_t campaignType = 0, campaignOverride = 3;
    double adTimer = 20.0;
};
DemoSettings ReadDemoSettings(const std::filesystem::path& lumoSettings,
                              const std::filesystem::path& quSettings);

// The path of a program found on PATH (or the given path when it names a file), or empty.
std::filesystem::path FindProgram(const std::string& name);

} // namespace backend
