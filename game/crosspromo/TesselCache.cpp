/*
 * Keeps a map from file link to download time and etag in memory, mirrored in a JSON record under
 * the cache root. The constructor loads the record once; after that the map answers lookups, and
 * each change to it rewrites the record whole. Freshness needs both a regular file on disk and an
 * entry in the map, so dropping an entry is enough to make its file stale.
 */
#include "game/crosspromo/TesselCache.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "engine/core/Debug.h"
#include "engine/data/Json.h"
#include "engine/util/AtomicFile.h"

namespace fs = std::filesystem;

double TesselCache::Now() {
    const std::function<double()>& now = CalendarNow.Get();
    if (now) {
        return now();
    }
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

TesselCache::TesselCache(fs::path cacheRoot) : root(std::move(cacheRoot)) {
    Load();
}

// The map is emptied first, so each early return leaves a cache in which no file is fresh. A
// malformed entry is skipped on its own, and a missing etag stays empty.
void TesselCache::Load() {
    entries.clear();
    const std::optional<std::string> text = engine::ReadFile(root / kRecordName);
    if (!text) {
        return;
    }
    try {
        const engine::JsonValue parsed = engine::ParseJson(*text);
        if (!parsed.is_object() || !parsed.contains("files") || !parsed["files"].is_object()) {
            return;
        }
        for (const auto& [link, value] : parsed["files"].items()) {
            if (!value.is_object() || !value.contains("downloadedAt") || !value["downloadedAt"].is_number()) {
                continue;
            }
            Entry entry;
            entry.downloadedAt = value["downloadedAt"].get<double>();
            if (value.contains("etag") && value["etag"].is_string()) {
                entry.etag = value["etag"].get<std::string>();
            }
            entries[link] = std::move(entry);
        }
    } catch (const std::exception& e) {
        // An unreadable record only costs downloads: every file counts as stale.
        engine::Debug::LogWarning(std::string("TesselCache: the download record is unreadable: ") + e.what());
        entries.clear();
    }
}

// A failed write is only logged: the map stays in force for this run, while the next one loads
// whatever record is on disk.
void TesselCache::Save() const {
    engine::JsonValue files = engine::JsonValue::object();
    for (const auto& [link, entry] : entries) {
        files[link] = {{"downloadedAt", entry.downloadedAt}, {"etag", entry.etag}};
    }
    const engine::JsonValue record = {{"files", files}};
    std::string error;
    if (!engine::WriteFileAtomic(root / kRecordName, record.dump(1), &error)) {
        engine::Debug::LogWarning("TesselCache: cannot write the download record: " + error);
    }
}

// The pointer leads into the map and dangles once that entry is erased, which Store does even when
// it replaces the same link.
const TesselCache::Entry* TesselCache::Find(const std::string& link) const {
    const auto it = entries.find(link);
    return it == entries.end() ? nullptr : &it->second;
}

std::optional<double> TesselCache::AgeHours(const std::string& link, const fs::path& path) const {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    const Entry* entry = Find(link);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return (Now() - entry->downloadedAt) / 3600.0;
}

bool TesselCache::IsFresh(const std::string& link, const fs::path& path) const {
    const std::optional<double> hours = AgeHours(link, path);
    // The limit is exclusive: an age of 604800 seconds gives 168.0 hours, which is already stale.
    return hours.has_value() && *hours < kFreshHours;
}

bool TesselCache::Store(const std::string& link, const fs::path& path, std::string_view bytes,
                        std::string etag, std::string* error) {
    // Forget first: a kill after the rename must not leave the old time on the new file.
    if (entries.erase(link) > 0) {
        Save();
    }
    // On failure the link stays without an entry, so whatever lies at the path counts as stale.
    if (!engine::WriteFileAtomic(path, bytes, error)) {
        return false;
    }
    entries[link] = Entry{Now(), std::move(etag)};
    Save();
    return true;
}

// Keeps the etag, and does nothing for a link without an entry.
void TesselCache::Touch(const std::string& link) {
    const auto it = entries.find(link);
    if (it != entries.end()) {
        it->second.downloadedAt = Now();
        Save();
    }
}

void TesselCache::Forget(const std::string& link) {
    if (entries.erase(link) > 0) {
        Save();
    }
}

void TesselCache::ForgetProject(int32_t project) {
    // The slash ends the number: project 12 gives "12/", which matches "12/a.png" but not
    // "123/a.png".
    const std::string prefix = std::to_string(project) + "/";
    bool changed = false;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->first.starts_with(prefix)) {
            it = entries.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // One write covers all the erased entries; the files themselves stay on disk.
    if (changed) {
        Save();
    }
}
