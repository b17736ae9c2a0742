/*
 * Turns a relative link into an open file and supplies what an HTTP answer needs about it: content
 * type, entity tag, dates and the If-None-Match test. FilesRoot holds a descriptor of the folder,
 * and Open() walks down from it to produce an OpenFile that owns its own descriptor plus the stat
 * taken at opening. ContentTags::Tag() takes that object with the same link, compares the stat
 * with what it remembers, and reads and hashes the content only on a difference. Tag() changes its
 * map and buffer without a lock, so a ContentTags object must not be shared between threads.
 */
#include "backend/Files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "backend/Credentials.h"

namespace backend {

OpenFile::~OpenFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Reads by explicit offset, so the descriptor's own position never moves and the call can be
// repeated. The length is the size recorded at opening; bytes appended since then are not read.
bool OpenFile::ReadAll(std::string& out) const {
    out.resize(static_cast<std::size_t>(st_.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero here means the file ended before its recorded size, so it shrank after opening. The
        // content of out is then incomplete and must not be used.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

FilesRoot::FilesRoot(const std::filesystem::path& folder) : folder_(folder) {
    std::error_code ec;
    // The error code is not examined: if the folder is still missing, the open below fails and
    // reports its own errno.
    std::filesystem::create_directories(folder, ec);
    // Open() resolves links from this descriptor, so it keeps to the same folder even if the path
    // is renamed later. RemovePartialFiles() goes by the path instead.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error("files: cannot open the folder " + folder.string() + ": " +
                                 std::strerror(errno));
    }
}

FilesRoot::~FilesRoot() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FilesRoot::IsSafeLink(std::string_view link) {
    if (link.empty() || link.size() > 1024 || link.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    // The comparison includes the length itself so that a trailing slash is caught: for "a/" the
    // second pass starts at 2, finds an empty segment and refuses the link.
    while (start <= link.size()) {
        std::size_t end = link.find('/', start);
        if (end == std::string_view::npos) {
            end = link.size();
        }
        const std::string_view segment = link.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == ".." || segment.size() > 255) {
            return false;
        }
        for (const char c : segment) {
            // Without the cast, bytes above 0x7F would be negative where char is signed, and UTF-8
            // names would be refused as control bytes. Refusing NUL also keeps c_str() in Open()
            // from cutting a segment short.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') {
                return false;
            }
        }
        start = end + 1;
    }
    return !link.ends_with(kPartialSuffix);
}

std::size_t FilesRoot::RemovePartialFiles() const {
    std::size_t removed = 0;
    std::error_code ec;
    namespace fs = std::filesystem;
    // An error while stepping ends the walk, and the count so far is returned; folders that deny
    // permission are skipped instead.
    for (fs::recursive_directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        // is_regular_file() follows symbolic links, so the second test is what keeps a link to a
        // regular file from being removed.
        if (entry.is_regular_file(typeError) && !entry.is_symlink(typeError) &&
            entry.path().filename().string().ends_with(kPartialSuffix)) {
            std::error_code removeError;
            if (fs::remove(entry.path(), removeError)) {
                ++removed;
            }
        }
    }
    return removed;
}

std::optional<OpenFile> FilesRoot::Open(std::string_view link) const {
    if (!IsSafeLink(link)) {
        return std::nullopt;
    }
    // dir is borrowed while it equals fd_ and owned once it is a sub-folder, hence the comparison
    // before each close. For "a/b.png" the first pass opens "a" below fd_, and the second opens
    // "b.png" below "a" and closes "a".
    int dir = fd_;
    std::size_t start = 0;
    std::string segment;
    std::optional<OpenFile> result;
    while (true) {
        std::size_t end = link.find('/', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = link.size();
        }
        // openat() needs a NUL-terminated name, which a view into the link cannot give; one string
        // is reused for the segments.
        segment.assign(link.substr(start, end - start));
        if (!last) {
            const int next = ::openat(dir, segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The parent is closed before the result is checked, so a failed step leaks no
            // descriptor.
            if (dir != fd_) {
                ::close(dir);
            }
            if (next < 0) {
                return std::nullopt;
            }
            dir = next;
            start = end + 1;
            continue;
        }
        // O_NONBLOCK keeps the open of a FIFO without a writer from hanging the thread; the type
        // can be checked only afterwards, on the descriptor itself.
        const int fd = ::openat(dir, segment.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (dir != fd_) {
            ::close(dir);
        }
        if (fd < 0) {
            return std::nullopt;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        // From here the OpenFile owns fd and closes it.
        result.emplace(fd, st);
        return result;
    }
}

std::string_view ContentTypeFor(std::string_view link) {
    const std::size_t dot = link.rfind('.');
    const std::size_t slash = link.rfind('/');
    // A dot before the last slash belongs to a folder name: "v1.2/readme" has its dot at 2 and its
    // slash at 4, so it has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    std::string ext;
    for (const char c : link.substr(dot + 1)) {
        ext.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},
        {"webm", "video/webm"},
        {"mov", "video/quicktime"},
        {"json", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"ogv", "video/ogg"},
    }};
    for (const auto& [e, type] : kTypes) {
        if (e == ext) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::optional<std::string> ContentTags::Tag(std::string_view link, const OpenFile& file) {
    const struct stat& st = file.Stat();
    // Seconds and nanoseconds are joined into one number, so two changes within the same second
    // can still be told apart where the file system records them.
    const long long mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    const auto it = known_.find(std::string(link));
    // Device and inode catch a file replaced by another under the same name, even one with equal
    // size and time.
    if (it != known_.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
        it->second.size == st.st_size && it->second.mtimeNs == mtimeNs) {
        return it->second.tag;
    }
    if (!file.ReadAll(scratch_)) {
        return std::nullopt;
    }
    const CredentialHash digest = HashCredential(scratch_);
    static constexpr char hex[] = "0123456789abcdef";
    std::string tag = "\"";
    // 16 bytes give 32 hex digits, so a tag is 34 characters with its quotes.
    for (std::size_t i = 0; i < 16; ++i) {
        tag.push_back(hex[digest[i] >> 4]);
        tag.push_back(hex[digest[i] & 0x0F]);
    }
    tag.push_back('"');
    // Bounds the memory by dropping the whole map at 4096 links; the cost is one new hash for each
    // link asked for again.
    if (known_.size() >= 4096) {
        known_.clear();
    }
    known_.insert_or_assign(std::string(link), Known{st.st_dev, st.st_ino, st.st_size, mtimeNs, tag});
    // The buffer is kept between calls to save allocations, but one large file must not pin its
    // size: clear() would keep the capacity, while the swap frees it.
    if (scratch_.capacity() > 256 * 1024) {
        std::string().swap(scratch_);
    }
    return tag;
}

namespace {

// Fixed English names, indexed by tm_wday and tm_mon, keep the dates independent of the process
// locale. They are literals, so data() is NUL-terminated as %s requires.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int MonthIndex(std::string_view m) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (kMonths[i] == m) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::string HttpDate(std::time_t t) {
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  kDays[static_cast<std::size_t>(tm.tm_wday)].data(), tm.tm_mday,
                  kMonths[static_cast<std::size_t>(tm.tm_mon)].data(), tm.tm_year + 1900, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buffer;
}

// Tries the three forms in turn. The %n stores the number of characters read only when the whole
// format matched, so comparing it with the length refuses trailing text. The weekday is read but
// not compared with the date.
std::optional<std::time_t> ParseHttpDate(std::string_view text) {
    // IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", RFC 850 "Sunday, 06-Nov-94 08:49:37 GMT",
    // asctime "Sun Nov  6 08:49:37 1994".
    std::string s(text);
    struct tm tm {};
    char month[4] = {};
    int day = 0, year = 0, hh = 0, mm = 0, ss = 0;
    char wday[16] = {};
    int consumed = 0;
    if (std::sscanf(s.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d GMT%n", wday, &day, month, &year, &hh, &mm, &ss,
                    &consumed) == 7 &&
        consumed == static_cast<int>(s.size())) {
    } else if (std::sscanf(s.c_str(), "%15[A-Za-z], %2d-%3s-%2d %2d:%2d:%2d GMT%n", wday, &day, month, &year,
                           &hh, &mm, &ss, &consumed) == 7 &&
               consumed == static_cast<int>(s.size())) {
        // Two-digit years below 70 fall in this century: 69 becomes 2069, 70 becomes 1970 and 94
        // becomes 1994.
        year += year < 70 ? 2000 : 1900;
    } else if (std::sscanf(s.c_str(), "%3s %3s %d %2d:%2d:%2d %4d%n", wday, month, &day, &hh, &mm, &ss, &year,
                           &consumed) == 7 &&
               consumed == static_cast<int>(s.size())) {
    } else {
        return std::nullopt;
    }
    const int mon = MonthIndex(month);
    // A second of 60 is let through for leap seconds; timegm() carries it into the next minute.
    if (mon < 0 || day < 1 || day > 31 || hh > 23 || mm > 59 || ss > 60 || year < 1970) {
        return std::nullopt;
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = mon;
    tm.tm_mday = day;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    // timegm() reads the fields as UTC, where mktime() would apply the local time zone.
    return timegm(&tm);
}

bool IfNoneMatchMatches(std::string_view header, std::string_view etag) {
    auto trim = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) {
            v.remove_prefix(1);
        }
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) {
            v.remove_suffix(1);
        }
        return v;
    };
    // Weak comparison ignores the W/ mark on both sides, so it is stripped here and from each
    // listed tag.
    const std::string_view want = etag.starts_with("W/") ? etag.substr(2) : etag;
    std::size_t start = 0;
    // Splitting at commas suits tags such as those from ContentTags, which hold only hex digits
    // between the quotes. With the header W/"ab", "cd" and the tag "cd", the second pass matches.
    while (start <= header.size()) {
        std::size_t end = header.find(',', start);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        std::string_view tag = trim(header.substr(start, end - start));
        if (tag == "*") {
            return true;
        }
        if (tag.starts_with("W/")) {
            tag.remove_prefix(2);
        }
        if (!tag.empty() && tag == want) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace backend
