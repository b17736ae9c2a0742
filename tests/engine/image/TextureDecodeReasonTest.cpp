// A picture the decoder refuses is reported with the decoder's own reason in the log line.
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/Debug.h"
#include "engine/data/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/texture/Texture.h"
#include "tests/engine/image/ImageWriters.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Writes three bad pictures to a temporary content folder and loads each as a texture. The process
// id in the folder name keeps parallel runs apart.
TEST(TextureDecodeReason, TheDecodersReasonReachesTheLog) {
    const fs::path root = fs::temp_directory_path() / ("lumo-texture-reason-" + std::to_string(::getpid()));
    fs::create_directories(root / "Resources" / "Art");
    fixtures::JpegFormat format;
    format.width = 64;
    format.height = 64;
    format.scans = fixtures::JpegScans::PerCoefficientBit;
    const std::vector<uint8_t> manyScans = fixtures::WriteJpeg(format, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), 0};
    });
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Each case fails differently: a complete file with too many scans, its first 200 bytes, which
    // still begin like a JPEG, and plain text.
    const std::vector<Case> cases = {
        {"ManyScans", manyScans, "refused before decoding"},
        {"Truncated", std::vector<uint8_t>(manyScans.begin(), manyScans.begin() + 200), "JPEG"},
        {"Text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG image"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // loading starts.
        std::ofstream(root / "Resources" / "Art" / (std::string(c.name) + ".jpg"), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TestWorld::Options options;
        options.contentRoot = root;
        // A new world per case lets the counts of exactly one apply to that case alone.
        testkit::TestWorld t(options);
        EXPECT_EQ(Resources::Load<Texture2D>(std::string("Art/") + c.name), nullptr);
        EXPECT_EQ(t.logs().Count(LogLevel::Error, "not a decodable PNG or JPEG file"), 1);
        EXPECT_EQ(t.logs().Count(LogLevel::Error, c.reason), 1);
    }
    // The checks above are non-fatal, so cleanup still runs after a failed one.
    fs::remove_all(root);
}

} // namespace
