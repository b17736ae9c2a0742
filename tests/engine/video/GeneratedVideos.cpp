/*
 * Makes small media files with the ffmpeg command line tool, each on first request, in a temporary
 * folder owned by one shared object. Its constructor creates the folder and reads the list of
 * encoders; Clip() then finds the recipe for a name, checks its encoder and runs the tool. The
 * outcome is stored as a path or as a reason, so a repeated request does not run ffmpeg again.
 * Why() only reads the stored reason, so it is empty until Clip() has failed for that name.
 */
#include "tests/engine/video/GeneratedVideos.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace videotest {

namespace {

struct Recipe {
    const char* name;
    const char* encoder; // the ffmpeg encoder it needs
    // Goes into a shell command as it stands, so a filter graph with brackets and semicolons
    // brings its own quotes.
    const char* arguments;
};

// The input for recipes that do not name one; Clip() puts it in front of their arguments.
constexpr const char* kPattern = "-f lavfi -i testsrc=duration=1:size=64x48:rate=10";

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes{
        {"testsrc-mpeg4.mp4", "mpeg4", "-c:v mpeg4 -pix_fmt yuv420p"},
        {"testsrc-h264.mp4", "libx264", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
        {"testsrc-vp8.webm", "libvpx", "-c:v libvpx -b:v 300k -pix_fmt yuv420p"},
        {"redblue.mp4", "mpeg4",
         "-f lavfi -i "
         "'color=c=red:s=64x48:r=10:d=1[a];color=c=blue:s=64x48:r=10:d=1[b];[a][b]concat=n=2:v=1:a=0[out0]' "
         "-c:v mpeg4 -q:v 2 -g 5 -bf 0 -pix_fmt yuv420p"},
        {"tone.mp4", "aac", "-f lavfi -i sine=frequency=440:duration=0.3 -c:a aac"},
        {"mjpeg.mp4", "mjpeg", "-c:v mjpeg -pix_fmt yuvj420p"},
        {"testsrc2-640x360.mp4", "mpeg4",
         "-f lavfi -i testsrc2=duration=4:size=640x360:rate=30 -c:v mpeg4 -q:v 4 -pix_fmt yuv420p"},
        {"testsrc2-640x360-h264.mp4", "libx264",
         "-f lavfi -i testsrc2=duration=4:size=640x360:rate=30 -c:v libx264 -preset veryfast -pix_fmt "
         "yuv420p"},
    };
    return recipes;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // A single quote cannot appear inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

GeneratedVideos& GeneratedVideos::Get() {
    static GeneratedVideos videos;
    return videos;
}

GeneratedVideos::GeneratedVideos() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-video-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so it needs the string's own
    // writable buffer.
    folder = mkdtemp(pattern.data());
    // One run of the tool lists its encoders; no list means no tool.
    if (FILE* list = popen("ffmpeg -hide_banner -encoders 2>/dev/null", "r")) {
        std::array<char, 512> line{};
        while (std::fgets(line.data(), static_cast<int>(line.size()), list) != nullptr) {
            // " V....D libx264   libx264 H.264 ...": the second word is the encoder's name.
            std::istringstream words(line.data());
            std::string flags;
            std::string name;
            if (words >> flags >> name) {
                encoders.insert(name);
            }
        }
        pclose(list);
    }
    // Stays false when the list is empty, and Clip() then gives the same reason for each name.
    haveTool = HasEncoder("mpeg4");
}

GeneratedVideos::~GeneratedVideos() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::filesystem::path GeneratedVideos::Clip(const std::string& name) {
    if (auto it = made.find(name); it != made.end()) {
        return it->second;
    }
    if (failures.count(name) != 0) {
        return {};
    }
    if (!haveTool) {
        failures[name] =
            "the ffmpeg tool is not installed (scripts/install-deps.sh installs it), so no video file "
            "can be made for this test";
        return {};
    }
    for (const Recipe& recipe : Recipes()) {
        if (name != recipe.name) {
            continue;
        }
        if (!HasEncoder(recipe.encoder)) {
            failures[name] = std::string("this ffmpeg has no '") + recipe.encoder + "' encoder for " + name;
            return {};
        }
        const std::filesystem::path out = folder / name;
        const std::filesystem::path log = folder / (name + ".log");
        const std::string arguments = recipe.arguments;
        // True only when the arguments start with this text, as the search is limited to position
        // 0.
        const bool ownInput = arguments.rfind("-f lavfi", 0) == 0;
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " +
                                    (ownInput ? std::string() : std::string(kPattern) + " ") + arguments +
                                    " " + Quote(out.string()) + " >" + Quote(log.string()) + " 2>&1";
        // Asks for both a zero exit status and an existing file; otherwise the tool's log becomes
        // the reason.
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(out)) {
            std::ifstream in(log);
            failures[name] =
                "ffmpeg could not make " + name + ": " +
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return {};
        }
        made[name] = out;
        return out;
    }
    failures[name] = "no recipe for " + name;
    return {};
}

std::string GeneratedVideos::Why(const std::string& name) const {
    auto it = failures.find(name);
    return it != failures.end() ? it->second : std::string();
}

} // namespace videotest
