#include "engine/util/BoundedFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace testhooks {
int (*boundedReadFault)(const std::filesystem::path& path) = nullptr;
} // namespace testhooks

namespace {

BoundedRead Failure(BoundedReadStatus status, int errorNumber, const std::filesystem::path& path,
                    std::string_view what) {
    BoundedRead result;
    result.status = status;
    result.errorNumber = errorNumber;
    result.reason = "'" + path.string() + "' " + std::string(what);
    if (errorNumber != 0) {
        result.reason += ": " + std::generic_category().message(errorNumber);
    }
    return result;
}

// Closes the descriptor on every way out.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "is a folder";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device";
    }
    return "is not a regular file";
}

} // namespace

BoundedRead ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes) {
    if (testhooks::boundedReadFault != nullptr) {
        if (const int fault = testhooks::boundedReadFault(path); fault != 0) {
            return Failure(BoundedReadStatus::Failed, fault, path, "cannot be opened");
        }
    }
    // A device is refused before it is opened (opening some has effects); the descriptor's own
    // type is checked again below, since the path may change in between.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        return Failure(BoundedReadStatus::NotRegular, 0, path, KindOf(before.st_mode));
    }
    int fd = -1;
    do {
        // O_NONBLOCK: opening a FIFO with no writer, or a device, must not wait.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Failure(BoundedReadStatus::NotFound, error, path, "does not exist");
        }
        return Failure(BoundedReadStatus::Failed, error, path, "cannot be opened");
    }
    FdGuard guard{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return Failure(BoundedReadStatus::Failed, errno, path, "cannot be examined");
    }
    if (!S_ISREG(info.st_mode)) {
        return Failure(BoundedReadStatus::NotRegular, 0, path, KindOf(info.st_mode));
    }
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > maxBytes) {
        return Failure(BoundedReadStatus::TooLarge, 0, path,
                       "is larger than " + std::to_string(maxBytes) + " bytes");
    }

    BoundedRead result;
    result.content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure(BoundedReadStatus::Failed, errno, path, "cannot be read");
        }
        if (count == 0) {
            break;
        }
        // The file may grow while we read it: the cap holds for what arrives, not only for fstat.
        if (result.content.size() + static_cast<std::size_t>(count) > maxBytes) {
            return Failure(BoundedReadStatus::TooLarge, 0, path,
                           "is larger than " + std::to_string(maxBytes) + " bytes");
        }
        result.content.append(buffer, static_cast<std::size_t>(count));
    }
    result.status = BoundedReadStatus::Ok;
    return result;
}

} // namespace engine
