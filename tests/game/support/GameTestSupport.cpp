/*
 * Builds a throwaway content root on disk for one test and picks lines out of the captured log by
 * level and prefix. The constructor makes the folder, the writers fill it, and Options points a
 * TestWorld at it. The destructor deletes the whole tree, so the object has to outlive whatever
 * still reads those files.
 */
#include "tests/game/support/GameTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace gametest {

ScratchContent::ScratchContent(bool shippedResources) {
    // mkdtemp needs the six trailing X characters and writes over them in place, so the string
    // must be mutable; afterwards it holds the path of the folder really created.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-game-content-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary content folder");
    }
    root = pattern;
    std::filesystem::create_directories(root / "scenes");
    if (shippedResources) {
        // A real Resources folder whose shipped subfolders are links, so a test can add its own
        // resources beside them; the project file is a copy (a test may write its own).
        const auto shipped = engine::testkit::SourcePath("content/Resources");
        std::filesystem::create_directories(root / "Resources");
        for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
            std::filesystem::create_directory_symlink(entry.path(),
                                                      root / "Resources" / entry.path().filename());
        }
        std::filesystem::copy_file(engine::testkit::SourcePath("content/project.json"),
                                   root / "project.json");
    }
}

ScratchContent::~ScratchContent() {
    // With an error code, a failed removal is ignored; an exception leaving the destructor would
    // end the test process.
    std::error_code ec;
    std::filesystem::remove_all(root, ec); // removes the link, not what it points to
}

void ScratchContent::Scene(const std::string& name, const std::string& json) const {
    std::ofstream(root / "scenes" / (name + ".scene.json")) << json;
}

void ScratchContent::EmptyScene(const std::string& name) const {
    Scene(name, R"({ "objects": [] })");
}

void ScratchContent::File(const std::filesystem::path& relative, const std::string& text) const {
    // For "Resources/A/x.json" this checks Resources/A, then Resources, before anything is
    // created, because writing through a link would change the repository's own files. The walk
    // stops on reaching root, so the path must lie below it. Folders that do not exist yet count
    // as no link.
    for (auto folder = (root / relative).parent_path(); folder != root; folder = folder.parent_path()) {
        if (std::filesystem::is_symlink(folder)) {
            throw std::logic_error("ScratchContent::File: " + relative.string() +
                                   " is inside shipped content");
        }
    }
    std::filesystem::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << text;
}

engine::testkit::TestWorld::Options ScratchContent::Options() const {
    engine::testkit::TestWorld::Options options;
    options.contentRoot = root;
    return options;
}

std::vector<std::string> Lines(const engine::CaptureLogSink& logs, engine::LogLevel level,
                               std::string_view prefix) {
    std::vector<std::string> lines;
    for (const auto& entry : logs.Entries()) {
        // substr clamps to the message's length, so a message shorter than the prefix just fails
        // to match. After a match the cut below is in range, and a message equal to the prefix
        // yields an empty string.
        if (entry.level == level && std::string_view(entry.message).substr(0, prefix.size()) == prefix) {
            lines.push_back(entry.message.substr(prefix.size()));
        }
    }
    return lines;
}

std::vector<std::string> LumoLines(const engine::CaptureLogSink& logs) {
    return Lines(logs, engine::LogLevel::Info, "Lumoworks: ");
}

std::vector<std::string> QuLines(const engine::CaptureLogSink& logs) {
    return Lines(logs, engine::LogLevel::Info, "Coinwell: ");
}

} // namespace gametest
