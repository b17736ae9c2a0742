// Bytes as a hostile or broken server sends them: empty, foreign, cut short at every length,
// with flipped bytes, and claiming huge sizes. Each must give false and leave the output image
// exactly as it was.
//
// Sections: helpers, foreign bytes, truncation, corruption, size limits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image/DecodeImage.h"
#include "tests/engine/image/AllocationProbe.h"
#include "tests/engine/image/ImageWriters.h"

namespace {

// --- Helpers --------------------------------------------------------------------------------------

using engine::fixtures::JpegFormat;
using engine::fixtures::JpegScans;
using engine::fixtures::PngColor;
using engine::fixtures::PngFormat;
using Bytes = std::vector<uint8_t>;

constexpr int Width = 40;
constexpr int Height = 30;

std::array<uint16_t, 4> PhotoSamples(int x, int y) {
    const auto c = engine::fixtures::PhotoPixel(x, y);
    return {c[0], c[1], c[2], uint16_t((x * 6) & 0xff)};
}

Bytes RgbaPng() {
    PngFormat format;
    format.width = Width;
    format.height = Height;
    format.color = PngColor::Rgba;
    return engine::fixtures::WritePng(format, PhotoSamples);
}

Bytes InterlacedPalettePng() {
    PngFormat format;
    format.width = Width;
    format.height = Height;
    format.color = PngColor::Palette;
    format.interlaced = true;
    for (int i = 0; i < 32; ++i) {
        format.palette.push_back({uint8_t(i * 8), uint8_t(255 - i * 8), uint8_t(i * 3)});
    }
    format.paletteAlpha = {0, 64, 128, 192};
    return engine::fixtures::WritePng(
        format, [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t((x + y * 5) % 32)}; });
}

Bytes PhotoJpeg(JpegScans scans, bool grayscale = false) {
    JpegFormat format;
    format.width = Width;
    format.height = Height;
    format.scans = scans;
    format.grayscale = grayscale;
    return engine::fixtures::WriteJpeg(format, engine::fixtures::PhotoPixel);
}

engine::DecodedImage Sentinel() {
    return {3, 2, std::vector<uint8_t>(24, 0xab)};
}

testing::AssertionResult IsRefused(const Bytes& bytes, const engine::ImageLimits& limits = {}) {
    engine::DecodedImage out = Sentinel();
    std::string error;
    if (engine::DecodeImage(bytes, out, limits, &error)) {
        return testing::AssertionFailure() << "accepted as " << out.width << "x" << out.height;
    }
    const engine::DecodedImage untouched = Sentinel();
    if (out.width != untouched.width || out.height != untouched.height || out.rgba != untouched.rgba) {
        return testing::AssertionFailure() << "refused, but the output image was changed";
    }
    if (error.empty()) {
        return testing::AssertionFailure() << "refused without a reason";
    }
    return testing::AssertionSuccess() << error;
}

struct Fixture {
    const char* name;
    Bytes (*make)();
};

const Fixture PngFixtures[] = {
    {"RgbaPng", RgbaPng},
    {"InterlacedPalettePng", InterlacedPalettePng},
};

const Fixture JpegFixtures[] = {
    {"BaselineJpeg", [] { return PhotoJpeg(JpegScans::Baseline); }},
    {"GrayscaleJpeg", [] { return PhotoJpeg(JpegScans::Baseline, true); }},
    {"ProgressiveJpeg", [] { return PhotoJpeg(JpegScans::Progressive); }},
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Fixture& c, std::ostream* os) {
    *os << c.name;
}

std::string FixtureName(const testing::TestParamInfo<Fixture>& info) {
    return info.param.name;
}

class HostileBytesTest : public testing::TestWithParam<Fixture> {};
class HostileJpegTest : public testing::TestWithParam<Fixture> {};

INSTANTIATE_TEST_SUITE_P(Png, HostileBytesTest, testing::ValuesIn(PngFixtures), FixtureName);
INSTANTIATE_TEST_SUITE_P(Jpeg, HostileBytesTest, testing::ValuesIn(JpegFixtures), FixtureName);
INSTANTIATE_TEST_SUITE_P(Jpeg, HostileJpegTest, testing::ValuesIn(JpegFixtures), FixtureName);

TEST_P(HostileBytesTest, IntactFileDecodes) {
    // The baseline for every refusal below: the same bytes, unharmed, are a good picture.
    engine::DecodedImage image;
    std::string error;
    ASSERT_TRUE(engine::DecodeImage(GetParam().make(), image, {}, &error)) << error;
    EXPECT_EQ(image.width, Width);
    EXPECT_EQ(image.height, Height);
}

// --- Foreign bytes --------------------------------------------------------------------------------

TEST(HostileBytes, EmptyAndForeignBytesAreRefused) {
    const std::vector<Bytes> cases = {
        {},
        {0x89},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, // signature only
        {0xff, 0xd8, 0xff},                            // start of image only
        {0xff, 0xd8, 0xff, 0xd9},                      // start then end of image
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
        {'B', 'M', 0x3e, 0, 0, 0, 0, 0, 0, 0, 0x3e, 0, 0, 0},
        Bytes(4096, 0x00),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(IsRefused(cases[i])) << "case " << i;
    }
}

// --- Truncation -----------------------------------------------------------------------------------

TEST_P(HostileBytesTest, EveryTruncationIsRefused) {
    // Every cut point, from the signature to the last byte of the end marker.
    const Bytes file = GetParam().make();
    for (std::size_t length = 0; length < file.size(); ++length) {
        const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
        ASSERT_TRUE(IsRefused(cut)) << "cut at " << length << " of " << file.size();
    }
}

// --- Corruption -----------------------------------------------------------------------------------

TEST(HostileBytes, EveryFlippedByteOfAPngIsRefused) {
    // Every PNG chunk carries a CRC over its type and data, so no byte can change unnoticed.
    for (const Fixture& fixture : PngFixtures) {
        const Bytes file = fixture.make();
        for (std::size_t i = 0; i < file.size(); ++i) {
            Bytes damaged = file;
            damaged[i] ^= 0xff;
            ASSERT_TRUE(IsRefused(damaged)) << fixture.name << ": byte " << i << " of " << file.size();
        }
    }
}

// JPEG has no checksums: a bit flipped inside the entropy-coded data mostly decodes to wrong but
// plausible pixels, and no decoder can tell (libjpeg-turbo misses over half the single-byte flips
// there). What must be caught is what breaks the file's structure: flipped bytes in the markers
// and headers, and a data byte garbled into a marker, which libjpeg only warns about before
// carrying on with grey blocks.
struct JpegDamage {
    std::size_t offset;
    uint8_t value;
    const char* what;
};

std::vector<JpegDamage> StructuralDamage(const Bytes& file) {
    auto flip = [&file](std::size_t offset, const char* what) {
        return JpegDamage{offset, uint8_t(file[offset] ^ 0xff), what};
    };
    std::vector<JpegDamage> damage = {flip(1, "SOI marker")};
    std::size_t dataStart = 0;
    std::size_t pos = 2;
    while (dataStart == 0 && pos + 4 <= file.size() && file[pos] == 0xff) {
        const uint8_t marker = file[pos + 1];
        const std::size_t length = (std::size_t(file[pos + 2]) << 8) | file[pos + 3];
        if (marker == 0xc0 || marker == 0xc2) {
            damage.insert(damage.end(), {flip(pos + 1, "SOF marker"), flip(pos + 4, "SOF sample precision"),
                                         flip(pos + 9, "SOF component count")});
        } else if (marker == 0xc4) {
            damage.push_back(flip(pos + 2, "DHT segment length"));
        } else if (marker == 0xda) {
            damage.insert(damage.end(), {flip(pos + 1, "SOS marker"), flip(pos + 4, "SOS component count")});
            dataStart = pos + 2 + length;
        }
        pos += 2 + length;
    }
    damage.push_back(flip(file.size() - 1, "EOI marker"));
    // 0xff followed by anything but a stuffed 0x00 starts a marker in the middle of coded data.
    for (const std::size_t quarter : {1, 2, 3}) {
        std::size_t offset = dataStart + (file.size() - dataStart) * quarter / 4;
        while (offset + 2 < file.size() && (file[offset] == 0xff || file[offset + 1] == 0x00)) {
            ++offset;
        }
        damage.push_back({offset, 0xff, "coded data byte turned into a marker"});
    }
    return damage;
}

TEST_P(HostileJpegTest, StructuralDamageIsRefused) {
    const Bytes file = GetParam().make();
    for (const JpegDamage& d : StructuralDamage(file)) {
        Bytes damaged = file;
        damaged[d.offset] = d.value;
        EXPECT_TRUE(IsRefused(damaged)) << d.what << " at byte " << d.offset << " of " << file.size();
    }
}

// --- Size limits ----------------------------------------------------------------------------------

TEST_P(HostileBytesTest, HeaderClaiming5000By5000IsRefusedBeforePixelMemory) {
    Bytes file = GetParam().make();
    engine::fixtures::ClaimSize(file, 5000, 5000);
    std::size_t largest = 0;
    {
        engine::fixtures::AllocationProbe probe;
        EXPECT_TRUE(IsRefused(file));
        largest = probe.Largest();
    }
    // 5000 x 5000 RGBA would be 100 MB; nothing near it may be asked for.
    EXPECT_LT(largest, std::size_t{1} << 20);
}

TEST_P(HostileBytesTest, LimitsAreInclusive) {
    const Bytes file = GetParam().make();
    struct Case {
        int maxWidth;
        int maxHeight;
        bool accepted;
    };
    for (const Case c : {Case{Width, Height, true}, Case{Width - 1, Height, false},
                         Case{Width, Height - 1, false}, Case{1, 1, false}}) {
        engine::ImageLimits limits;
        limits.maxWidth = c.maxWidth;
        limits.maxHeight = c.maxHeight;
        if (c.accepted) {
            engine::DecodedImage image;
            std::string error;
            EXPECT_TRUE(engine::DecodeImage(file, image, limits, &error)) << error;
        } else {
            EXPECT_TRUE(IsRefused(file, limits)) << c.maxWidth << "x" << c.maxHeight;
        }
    }
}

TEST(HostileBytes, NonsenseLimitsRefuseEverything) {
    const Bytes file = RgbaPng();
    for (const engine::ImageLimits limits :
         {engine::ImageLimits{0, 4096, 1000}, engine::ImageLimits{4096, -1, 1000},
          engine::ImageLimits{4096, 4096, 0}}) {
        EXPECT_TRUE(IsRefused(file, limits));
    }
}

} // namespace
