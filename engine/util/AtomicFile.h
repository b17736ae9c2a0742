#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Replaces the file at `path` with `bytes` so that whoever reads it next, even after a crash or a power
// cut, finds either the whole old content or the whole new one. The bytes go to a fresh temporary file
// in the same folder ("<name>.tmp-<pid>-<counter>"), which is flushed to disk, renamed over the target,
// and then the folder itself is flushed so the rename is durable. Missing parent folders are created.
//
// Returns false, with a reason in *error when given, if any step fails. Up to the rename the old file is
// untouched and the temporary file is removed. The only failure after the rename is flushing the folder:
// then the new content is already in place but may not survive a power cut, and false says so.
// Safe to call from several threads, also for the same path (the last rename wins).
//
// With WriteDurability::AtomicOnly nothing is flushed: a reader never sees a partly written file while
// the system runs, but after a power cut soon after the call the file may hold the old content, the
// new one or nothing. For content that costs nothing to lose (a record of defaults) or that
// FlushToDisk makes durable a little later; the write itself is several times cheaper.
enum class WriteDurability { Durable, AtomicOnly };
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                     WriteDurability durability = WriteDurability::Durable);

// Flushes the file at `path` and then its folder to disk, so that what a WriteFileAtomic(AtomicOnly)
// put there survives a power cut, as a durable write would have. False, with a reason in *error when
// given, if the file cannot be opened or either flush fails.
bool FlushToDisk(const std::filesystem::path& path, std::string* error = nullptr);

// Removes the temporary files that writers of this kind left in `folder` when they were killed in the
// middle of a write: regular files (never folders or links) named "<name>.tmp-<pid>-<counter>",
// except those of this process (a write may be under way on another thread) and those of a process
// that is still running (another instance of the program). Called at start-up. Returns the number
// removed; the names of the removed files go to *removed when given.
int RemoveStaleTempFiles(const std::filesystem::path& folder, std::vector<std::string>* removed = nullptr);

// The whole file, or nullopt when it cannot be opened or read (missing, a folder, no permission).
std::optional<std::string> ReadFile(const std::filesystem::path& path);

namespace testhooks {
// Tests only: called, when set, with the temporary file's path once it is completely written and
// flushed, just before the rename, so a test can stand in for a crash there. Set it before the writes
// it is meant for, from one thread; production code never sets it.
extern std::function<void(const std::filesystem::path& tempPath)> afterTempWritten;
// Tests only: called, when set, with the path of each file or folder flushed to disk, after the flush.
extern std::function<void(const std::filesystem::path& flushed)> afterFlush;
} // namespace testhooks

} // namespace engine
