// The back end's request handling: form bodies, file links and whole requests (method, target,
// body) through one worker's Service over a small store and files folder. Besides the sanitizers:
// nothing outside the files folder is ever opened or served (a secret file beside the folder and
// symbolic links pointing at it are planted), no request costs a 500, and every status is one the
// server documents.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include "backend/Credentials.h"
#include "backend/Files.h"
#include "backend/Form.h"
#include "backend/Service.h"
#include "backend/SqliteStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSecret = "SECRET-OUTSIDE-THE-FILES-FOLDER";
constexpr std::string_view kSignature = "fuzz-credential-0123456789-0123456789-01";

struct Setup {
    fs::path root;
    std::unique_ptr<backend::FilesRoot> files;
    std::unique_ptr<backend::Service> service;
    std::set<std::pair<dev_t, ino_t>> inside; // the regular files of the folder
};

void Write(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

Setup& World() {
    static Setup* setup = [] {
        auto* s = new Setup;
        s->root = fuzz::ScratchFolder() / "backend";
        const fs::path files = s->root / "files";
        Write(s->root / "secret.txt", kSecret);
        Write(s->root / "files.part", kSecret);
        Write(files / "42" / "icon.png", "\x89PNG\r\n\x1a\n-icon");
        Write(files / "43" / "a b.jpg", "\xFF\xD8\xFF-poster");
        Write(files / "43" / "sub" / "clip.mp4", "clip");
        Write(files / "43" / "half.png.part", kSecret);
        fs::create_symlink(s->root / "secret.txt", files / "43" / "link.txt");
        fs::create_symlink("../../secret.txt", files / "43" / "relative.txt");
        fs::create_directory_symlink(s->root, files / "43" / "up");
        for (const auto& entry : fs::recursive_directory_iterator(files)) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                !entry.path().string().ends_with(".part")) {
                s->inside.emplace(st.st_dev, st.st_ino);
            }
        }

        const fs::path database = s->root / "backend.sqlite";
        {
            backend::SqliteStore store(database);
            for (const int32_t id : {42, 43}) {
                backend::Project p;
                p.id = id;
                p.name = "Game " + std::to_string(id);
                p.brand = "Palisto";
                p.category = "Simulation";
                p.signatureHash = backend::HashCredential(kSignature);
                store.PutProject(p);
            }
            backend::ProjectRecord record;
            store.PutRecord(42, "Google", record);
            store.PutVersionRecord(42, "Google", "2.0", record);
            store.PutPlacement(42, "Google", {"LevelFailed", "Both", 1});
            store.PutBanner(42, {"Google", 4, 2, 20.0});
            store.PutKey(42, {"Google", "ISKey", "key"});
            store.PutKey(42, {"UDP", "ISKey", "udp-key"});
            store.PutCampaign({43, "Google", 3, "https://example.test/43", 1, true, {}, {}, {}});
            store.AddPromoText(43, "Play 43");
            store.AddAdFile({0, 43, 1, "43/a b.jpg", 0});
        }
        s->files = std::make_unique<backend::FilesRoot>(files);
        backend::ServiceOptions options;
        options.maxCacheBytes = 64 * 1024;
        s->service = std::make_unique<backend::Service>(std::make_unique<backend::SqliteStore>(database),
                                                        *s->files, options);
        return s;
    }();
    return *setup;
}

void CheckOpen(Setup& s, std::string_view link) {
    const auto file = s.files->Open(link);
    if (file) {
        const struct stat& st = file->Stat();
        fuzz::Check(s.inside.contains({st.st_dev, st.st_ino}), "opened a file that is not inside the folder");
    }
}

constexpr int kStatuses[] = {200, 204, 304, 404, 405, 413, 415};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = World();
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    // A form body on its own: every field is reachable by its name.
    backend::Form form;
    if (form.Parse(rest, 256)) {
        for (std::size_t i = 0; i < form.Size(); ++i) {
            fuzz::Check(form.Get(form.NameAt(i)).has_value(), "a parsed field cannot be found by its name");
        }
    }
    // A file link as given (already decoded) and percent-decoded.
    CheckOpen(s, rest.substr(0, rest.find('\n')));
    std::string decoded;
    backend::Form::Decode(rest.substr(0, rest.find('\n')), decoded, false);
    CheckOpen(s, decoded);

    // A whole request: method from the first byte, target up to the first line feed, then the body.
    backend::Request request;
    static constexpr backend::Method kMethods[] = {backend::Method::Post, backend::Method::Get,
                                                   backend::Method::Head, backend::Method::Other};
    request.method = kMethods[mode & 3];
    const std::size_t split = rest.find('\n');
    std::string target;
    if (mode & 4) {
        // Aim at the operations and the files, which a random target would rarely reach.
        static constexpr std::string_view kPaths[] = {"/lumo/fetchproject.php",
                                                      "/lumo/fetchadplacements.php",
                                                      "/qu/fetchServerAdIds.php",
                                                      "/tesselads/scripts/fetchcpproject.php",
                                                      "/tesselads/scripts/fetchcpadurl.php",
                                                      "/tesselads/ads/"};
        target = kPaths[(mode >> 3) % 6];
        if (target.ends_with('/')) {
            target += rest.substr(0, split);
        }
    } else {
        target = rest.substr(0, split);
    }
    request.target = target;
    request.body = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    request.contentType = (mode & 0x40) ? "text/plain" : "application/x-www-form-urlencoded";
    if (mode & 0x80) {
        request.hasIfNoneMatch = true;
        request.ifNoneMatch = "*";
    }
    backend::Reply reply;
    std::string error;
    s.service->Handle(request, reply, error);
    bool known = false;
    for (const int status : kStatuses) {
        known = known || reply.status == status;
    }
    fuzz::Check(known, "an undocumented status (or a 500: " + error + ")");
    fuzz::Check(reply.body.find(kSecret) == std::string::npos, "served a file from outside the folder");
    return 0;
}
