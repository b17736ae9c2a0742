// The promotional files folder. A file link is a relative path below the folder; the only way in is
// Open(), which walks the link one segment at a time with openat(O_NOFOLLOW), so that no link can
// leave the folder: absolute links, empty, "." and ".." segments are refused before any lookup, and
// a symbolic link anywhere on the way (even one pointing back inside) is refused by the kernel.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>

namespace backend {

// The suffix of a file being copied into the folder; such a file is never served.
inline constexpr std::string_view kPartialSuffix = ".part";

// An open regular file; closes itself.
class OpenFile {
public:
    OpenFile(int fd, const struct stat& st) : fd_(fd), st_(st) {}
    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept : fd_(other.fd_), st_(other.st_) { other.fd_ = -1; }
    OpenFile& operator=(OpenFile&&) = delete;
    OpenFile(const OpenFile&) = delete;

    const struct stat& Stat() const { return st_; }
    // Reads the whole file into `out` (replacing its content). False on a read error.
    bool ReadAll(std::string& out) const;

private:
    int fd_;
    struct stat st_;
};

class FilesRoot {
public:
    // Opens the folder (created when missing). Throws std::runtime_error when it cannot.
    explicit FilesRoot(const std::filesystem::path& folder);
    ~FilesRoot();
    FilesRoot(const FilesRoot&) = delete;
    FilesRoot& operator=(const FilesRoot&) = delete;

    // The regular file at `link` (already percent-decoded), or nullopt for anything else.
    std::optional<OpenFile> Open(std::string_view link) const;

    // The shape test of Open(): relative, non-empty segments, none "." or "..", no control bytes,
    // and not a partial file (a name ending in kPartialSuffix).
    static bool IsSafeLink(std::string_view link);

    // Removes the partial files (names ending in kPartialSuffix) that an interrupted copy into the
    // folder left behind, in the folder and its sub-folders (symbolic links are not followed).
    // Returns how many went.
    std::size_t RemovePartialFiles() const;

    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    int fd_ = -1;
};

// Content type by the link's extension (lower-cased); application/octet-stream for the rest.
std::string_view ContentTypeFor(std::string_view link);

// Strong validators from a file's content: the first 128 bits of the SHA-256 of its bytes, quoted. The
// same bytes give the same tag on every server, also for copies on different machines (a CDN in front
// of several servers revalidates against any of them). Remembered per link with the file's device,
// inode, size and modification time, so a file is hashed once per change. One object per worker
// thread: no lock.
class ContentTags {
public:
    // The tag of `file`, opened from `link`; nullopt when it cannot be read.
    std::optional<std::string> Tag(std::string_view link, const OpenFile& file);

private:
    struct Known {
        dev_t device;
        ino_t inode;
        off_t size;
        long long mtimeNs;
        std::string tag;
    };
    std::unordered_map<std::string, Known> known_;
    std::string scratch_;
};

// IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") of a time, and its parser (also the two obsolete
// HTTP date forms, RFC 9110 5.6.7).
std::string HttpDate(std::time_t t);
std::optional<std::time_t> ParseHttpDate(std::string_view text);

// True when an If-None-Match value (a list of entity tags, or "*") matches `etag` by weak comparison.
bool IfNoneMatchMatches(std::string_view header, std::string_view etag);

} // namespace backend
