// TesselCache: the on-device cache of the cross-promotion files, one folder per promoted project in
// the persistent data folder, and our own record of when each file was downloaded.
//
// The age of a file is never taken from the file system: a download is written to a temporary file
// and renamed into place (engine::WriteFileAtomic), and only then is its time entered in the record
// "TesselAdsDownloads.json" in the cache root (also written atomically). A file without an entry (a
// kill between the rename and the record, a file put there by someone else) counts as stale, so a
// partial or foreign file is never taken as fresh. The record lies in the cache root, outside every
// campaign folder, where no accepted file link can reach it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/WorldStatic.h"

class TesselCache {
public:
    static constexpr double kFreshHours = 168.0;
    static constexpr std::string_view kRecordName = "TesselAdsDownloads.json";

    // Calendar time in seconds since the epoch: file ages span runs of the game, so the frame clock
    // cannot give them. Tests set their own.
    static inline engine::WorldStatic<std::function<double()>> CalendarNow{std::function<double()>()};
    static double Now();

    struct Entry {
        double downloadedAt = 0.0; // CalendarNow() when the file was renamed into place
        std::string etag;          // the server's validator of that file, when it sent one
    };

    explicit TesselCache(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root; }
    // Hours since our download of the file at `link`, or none when the file or its entry is missing.
    std::optional<double> AgeHours(const std::string& link, const std::filesystem::path& path) const;
    bool IsFresh(const std::string& link, const std::filesystem::path& path) const;
    const Entry* Find(const std::string& link) const;

    // Writes `bytes` to `path` atomically, then enters the link with the current time. False (and
    // nothing recorded) when the write failed.
    bool Store(const std::string& link, const std::filesystem::path& path, std::string_view bytes,
               std::string etag, std::string* error = nullptr);
    // Renews the time of an unchanged file (a 304 answer).
    void Touch(const std::string& link);
    // Drops the entry of one link, or of every link of a project folder.
    void Forget(const std::string& link);
    void ForgetProject(int32_t project);

private:
    void Load();
    void Save() const;

    std::filesystem::path root;
    std::map<std::string, Entry, std::less<>> entries;
};
