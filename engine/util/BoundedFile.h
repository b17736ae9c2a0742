// BoundedFile: reads a small file that lives outside our control (a save, the preference store) so
// that no file can stall or swamp the reader. The open never blocks (a FIFO or a device answers at
// once), only regular files are read (a symlink is followed, and what it points to must be regular),
// and the size is capped. Every failure comes back with its kind and a reason for the log.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace engine {

// Far above any record we keep (a save is a few hundred bytes), far below what hurts a phone.
inline constexpr std::size_t kMaxBoundedFileBytes = 4u * 1024u * 1024u;

enum class BoundedReadStatus {
    Ok,
    NotFound,   // nothing at the path (or a parent is not a folder)
    NotRegular, // a folder, FIFO, socket or device
    TooLarge,   // above the cap, by its size or by what a read delivered
    Failed,     // the open or a read failed (permission, I/O error, out of descriptors or memory)
};

struct BoundedRead {
    BoundedReadStatus status = BoundedReadStatus::Failed;
    int errorNumber = 0; // errno of the failing call, 0 when none was involved
    std::string content; // the whole file when Ok
    std::string reason;  // empty when Ok: what went wrong, with the path

    bool Ok() const { return status == BoundedReadStatus::Ok; }
    // Two failures are the same when their kind and system error agree (used to tell a lasting
    // fault from a passing one).
    bool SameFailure(const BoundedRead& other) const {
        return status == other.status && errorNumber == other.errorNumber;
    }
};

// The whole of `path` when it is a regular file of at most `maxBytes` bytes.
BoundedRead ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes = kMaxBoundedFileBytes);

namespace testhooks {
// Tests only: when set, called before the open; a non-zero result fails the read with that errno
// (the way EIO or EMFILE would). Production code never sets it.
extern int (*boundedReadFault)(const std::filesystem::path& path);
} // namespace testhooks

} // namespace engine
