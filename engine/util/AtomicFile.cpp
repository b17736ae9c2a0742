/*
 * Writes files by filling a uniquely named temporary sibling and renaming it over the target, and
 * also flushes, reads and tidies up such files. A write goes through CreateTemp, WriteAll, SyncFd,
 * rename and SyncFolder, in that order, because the rename may only expose bytes that are already
 * complete. The pid and counter that CreateTemp puts in a name are what TempFileOwner later
 * parses, so RemoveStaleTempFiles depends on both agreeing on the format. Helpers pass errno
 * values back through an int, and the public functions turn them into text with Fail.
 */
#include "engine/util/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace testhooks {
std::function<void(const std::filesystem::path& tempPath)> afterTempWritten;
std::function<void(const std::filesystem::path& flushed)> afterFlush;
} // namespace testhooks

namespace {

// Only makes temporary names unique within the process (the pid does it across processes); it holds
// no engine state.
std::atomic<uint64_t> tempCounter{0};

// Returns false in every case, so a caller can report and leave in one statement: `return
// Fail(...)`. A null `error` drops the message but not the failure.
bool Fail(std::string* error, std::string_view what, const std::filesystem::path& path,
          std::error_code reason) {
    if (error != nullptr) {
        *error = std::string(what) + " '" + path.string() + "': " + reason.message();
    }
    return false;
}

bool Fail(std::string* error, std::string_view what, const std::filesystem::path& path, int errorNumber) {
    return Fail(error, what, path, std::error_code(errorNumber, std::generic_category()));
}

// write() may take fewer bytes than offered, so the loop goes on from the first one not yet taken:
// of 10 bytes with 6 accepted, the next call offers the 4 from offset 6. Empty `bytes` succeeds
// without a call and leaves an empty file.
bool WriteAll(int fd, std::string_view bytes, int& errorNumber) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            // Interrupted before anything was transferred, so the same range is offered again.
            if (errno == EINTR) {
                continue;
            }
            errorNumber = errno;
            return false;
        }
        if (count == 0) {
            // A regular file never takes nothing; stop rather than spin.
            errorNumber = EIO;
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

// `errorNumber` is set only on failure. The hook runs only after a successful fsync, so a folder
// whose EINVAL is forgiven in SyncFolder is not reported to it.
bool SyncFd(int fd, int& errorNumber, const std::filesystem::path& what) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            errorNumber = errno;
            return false;
        }
    }
    if (testhooks::afterFlush) {
        testhooks::afterFlush(what);
    }
    return true;
}

// Flushes the folder itself, so a rename in it is durable. Some file systems cannot flush a folder
// at all; there the rename is as durable as it gets.
bool SyncFolder(const std::filesystem::path& folder, std::string* error, std::string_view context) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return Fail(error, std::string(context) + "cannot open the folder to flush it", folder, errno);
    }
    int errorNumber = 0;
    bool folderSynced = SyncFd(folderFd, errorNumber, folder);
    if (!folderSynced && errorNumber == EINVAL) {
        folderSynced = true;
    }
    ::close(folderFd);
    if (!folderSynced) {
        return Fail(error, std::string(context) + "cannot flush folder", folder, errorNumber);
    }
    return true;
}

// A bare name such as "save.dat" has an empty parent, which cannot be opened or created as a
// folder; "." names the same place.
std::filesystem::path FolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Creates the temporary file; O_EXCL so a leftover of an earlier crashed process with the same pid is
// never reused, only stepped over.
int CreateTemp(const std::filesystem::path& path, std::filesystem::path& tempPath, int& errorNumber) {
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        tempPath = path;
        // Each attempt draws a new counter value, so a name that is taken leads to the next:
        // "save.dat.tmp-412-7", then "save.dat.tmp-412-8".
        tempPath += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) {
            errorNumber = errno;
            return -1;
        }
        // Kept in case this was the last attempt; the caller then reports this error together with
        // the last name tried, still in `tempPath`.
        errorNumber = errno;
    }
    return -1;
}

// The pid in a temporary file's name, or -1 when the name is not one of ours: "<name>.tmp-<pid>-<n>"
// with a non-empty name and decimal pid and counter.
long TempFileOwner(std::string_view fileName) {
    // The last mark counts, since the target's own name may contain ".tmp-". For
    // "save.dat.tmp-412-7" the mark is at 8, `rest` is "412-7", the dash is at 3 and the result is
    // 412.
    const size_t mark = fileName.rfind(".tmp-");
    if (mark == std::string_view::npos || mark == 0) {
        return -1;
    }
    const std::string_view rest = fileName.substr(mark + 5);
    const size_t dash = rest.find('-');
    // At most nine pid digits are accepted, so std::stol below cannot overflow: 999999999 fits
    // even a 32-bit long.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size() || dash > 9) {
        return -1;
    }
    auto digits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) {
        return -1;
    }
    return std::stol(std::string(rest.substr(0, dash)));
}

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
// belongs to someone else. Zero and negative pids are excluded because kill() would address
// process groups with them.
bool ProcessRuns(long pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

int RemoveStaleTempFiles(const std::filesystem::path& folder, std::vector<std::string>* removed) {
    int count = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return 0; // no folder yet: nothing was ever written there
    }
    const long self = static_cast<long>(::getpid());
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        const std::filesystem::path& entry = it->path();
        const long owner = TempFileOwner(entry.filename().string());
        std::error_code statError;
        // is_regular_file follows links, so a link to a regular file passes it and needs the
        // separate is_symlink test.
        if (owner < 0 || owner == self || !it->is_regular_file(statError) || it->is_symlink(statError) ||
            ProcessRuns(owner)) {
            continue;
        }
        // remove() gives false when the file is already gone or cannot be deleted, so only files
        // deleted here are counted and listed.
        if (std::filesystem::remove(entry, statError)) {
            ++count;
            if (removed != nullptr) {
                removed->push_back(entry.filename().string());
            }
        }
    }
    return count;
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                     WriteDurability durability) {
    if (!path.has_filename()) {
        return Fail(error, "no file name in", path, EINVAL);
    }
    const std::filesystem::path folder = FolderOf(path);
    const bool durable = durability == WriteDurability::Durable;
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    if (folderError) {
        return Fail(error, "cannot create folder", folder, folderError);
    }

    int errorNumber = 0;
    std::filesystem::path tempPath;
    const int fd = CreateTemp(path, tempPath, errorNumber);
    if (fd < 0) {
        return Fail(error, "cannot create temporary file", tempPath, errorNumber);
    }
    // A replaced file keeps its permissions; a new one gets 0666 less the umask, like any created file.
    struct stat existing {};
    // Only a regular file's mode is copied. fchmod is not subject to the umask, so the old bits
    // carry over exactly.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
    }

    // The flush must precede the rename: otherwise a power cut could leave the new name on disk
    // pointing at content that never got there.
    const bool written = WriteAll(fd, bytes, errorNumber) && (!durable || SyncFd(fd, errorNumber, tempPath));
    // close() reports delayed write errors on some file systems; the fd is gone either way, so no retry.
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    // When the write itself failed, its error is the cause worth reporting, so close() must not
    // overwrite it.
    if (!closed && written) {
        errorNumber = errno;
    }
    if (!written || !closed) {
        ::unlink(tempPath.c_str());
        return Fail(error, "cannot write temporary file", tempPath, errorNumber);
    }

    if (testhooks::afterTempWritten) {
        testhooks::afterTempWritten(tempPath);
    }

    // The temporary file is in the target's folder, so the rename swaps the directory entry in one
    // step, with no moment at which `path` is missing.
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        errorNumber = errno;
        ::unlink(tempPath.c_str());
        return Fail(error, "cannot replace", path, errorNumber);
    }

    // The replacement is not undone from here on; the "replaced, but " prefix tells the reader of
    // the message that the new content is in place.
    return !durable || SyncFolder(folder, error, "replaced, but ");
}

bool FlushToDisk(const std::filesystem::path& path, std::string* error) {
    // A read-only descriptor is enough: fsync flushes the file's data whichever descriptor wrote
    // it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(error, "cannot open to flush", path, errno);
    }
    int errorNumber = 0;
    const bool synced = SyncFd(fd, errorNumber, path);
    ::close(fd);
    if (!synced) {
        return Fail(error, "cannot flush", path, errorNumber);
    }
    return SyncFolder(FolderOf(path), error, "");
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    struct stat info {};
    // The size is only a hint for reserving memory. The loop below reads until read() returns 0,
    // so a file that grows or reports size 0 is still read to its end.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        content.reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A folder opens read-only without error but fails here, which is how it ends up as
        // nullopt. An empty file gives an empty string instead.
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return content;
}

} // namespace engine
