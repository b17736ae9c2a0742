/*
 * Builds a picture of four flat colours as a JPEG in memory, decodes it, and checks the size, the
 * opaque alpha and the colour at each quadrant's centre. JPEG is lossy, so colours are compared at
 * those spots within a tolerance rather than pixel by pixel. One parameterised test covers
 * baseline and progressive files in colour and gray. The remaining tests reuse the same picture to
 * pin the decoder's limits on scan count and on scans times pixels, from both the refused and the
 * accepted side.
 */
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image/DecodeImage.h"
#include "tests/engine/image/ImageWriters.h"

namespace {

using engine::fixtures::JpegFormat;
using engine::fixtures::JpegScans;
using Rgb = std::array<uint8_t, 3>;

// Four flat quadrants split on MCU boundaries, so JPEG keeps their centres within a few levels even
// with chroma subsampled; the size is not a multiple of the MCU, so edge blocks are partial.
constexpr int Width = 70;
constexpr int Height = 45;
constexpr int SplitX = 32;
constexpr int SplitY = 16;
// Largest accepted difference per channel, in 8-bit levels.
constexpr int Tolerance = 4;

Rgb Quadrant(int x, int y) {
    static constexpr std::array<Rgb, 4> colours = {Rgb{200, 30, 40}, Rgb{30, 180, 60}, Rgb{40, 60, 210},
                                                   Rgb{230, 220, 120}};
    // The right half adds 1 and the bottom half adds 2, so (51, 8) picks entry 1 and (51, 30)
    // picks entry 3.
    return colours[std::size_t((x >= SplitX ? 1 : 0) + (y >= SplitY ? 2 : 0))];
}

// Quadrant centres, well away from the edges where blocks and upsampling mix colours.
constexpr std::array<std::array<int, 2>, 4> Spots = {{{16, 8}, {51, 8}, {16, 30}, {51, 30}}};

testing::AssertionResult LooksLikeQuadrants(const engine::DecodedImage& image, bool grayscale) {
    // The size is checked first because the loops below index the pixel bytes without bounds
    // checks of their own.
    if (image.width != Width || image.height != Height ||
        image.rgba.size() != std::size_t(Width) * Height * 4) {
        return testing::AssertionFailure() << "size " << image.width << "x" << image.height;
    }
    // Alpha is byte 3 of each 4-byte pixel. JPEG stores no alpha, so the decoder has to fill in
    // 255.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 255) {
            return testing::AssertionFailure() << "alpha " << int(image.rgba[i]) << " at byte " << i;
        }
    }
    for (const auto& [x, y] : Spots) {
        const Rgb source = Quadrant(x, y);
        // The writer takes the first channel as the gray value, so a gray file must decode to that
        // value three times: {200, 30, 40} becomes {200, 200, 200}.
        const Rgb expected = grayscale ? Rgb{source[0], source[0], source[0]} : source;
        const uint8_t* p = &image.rgba[(std::size_t(y) * Width + x) * 4];
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(p[c]) - int(expected[std::size_t(c)])) > Tolerance) {
                return testing::AssertionFailure()
                       << "channel " << c << " at (" << x << ", " << y << ") is " << int(p[c])
                       << ", expected about " << int(expected[std::size_t(c)]);
            }
        }
    }
    return testing::AssertionSuccess();
}

// Grayscale must not be combined with PerCoefficientBit: WriteJpeg aborts on that pair.
std::vector<uint8_t> QuadrantsJpeg(bool grayscale, JpegScans scans) {
    JpegFormat format;
    format.width = Width;
    format.height = Height;
    format.grayscale = grayscale;
    format.scans = scans;
    return engine::fixtures::WriteJpeg(format, Quadrant);
}

struct JpegCase {
    const char* name;
    bool grayscale;
    JpegScans scans;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const JpegCase& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest appends this to the test's name, so names must be unique and hold only letters,
// digits and underscores.
std::string CaseName(const testing::TestParamInfo<JpegCase>& info) {
    return info.param.name;
}

class DecodeJpegTest : public testing::TestWithParam<JpegCase> {};

TEST_P(DecodeJpegTest, GivesSizeAndColoursInRgba) {
    const std::vector<uint8_t> file = QuadrantsJpeg(GetParam().grayscale, GetParam().scans);
    engine::DecodedImage image;
    std::string error;
    // A fatal assertion, since the colour check means nothing after a failed decode.
    ASSERT_TRUE(engine::DecodeImage(file, image, {}, &error)) << error;
    EXPECT_TRUE(LooksLikeQuadrants(image, GetParam().grayscale));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodeJpegTest,
                         testing::Values(JpegCase{"BaselineColour", false, JpegScans::Baseline},
                                         JpegCase{"BaselineGrayscale", true, JpegScans::Baseline},
                                         JpegCase{"ProgressiveColour", false, JpegScans::Progressive},
                                         JpegCase{"ProgressiveGrayscale", true, JpegScans::Progressive}),
                         CaseName);

// The script has 1 + 3 * 63 * 11 = 2080 scans, which the default limits must reject. The image has
// to stay at zero width with no pixels, and the error text has to show that the refusal came
// before decoding.
TEST(DecodeJpegScanLimit, FileOfThousandsOfScansIsRefusedBeforeDecoding) {
    const std::vector<uint8_t> file = QuadrantsJpeg(false, JpegScans::PerCoefficientBit);
    engine::DecodedImage image;
    std::string error;
    EXPECT_FALSE(engine::DecodeImage(file, image, {}, &error));
    EXPECT_NE(error.find("refused before decoding"), std::string::npos) << error;
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.rgba.empty());
}

TEST(DecodeJpegScanLimit, SameFileIsValidUnderRaisedLimits) {
    // Proves the refusal above comes from the scan count, not from a damaged file.
    const std::vector<uint8_t> file = QuadrantsJpeg(false, JpegScans::PerCoefficientBit);
    engine::ImageLimits limits;
    // The file's 2080 scans fit under 5000, and its work of 2080 * 70 * 45 = 6,552,000 scan pixels
    // fits far under 2^40.
    limits.maxJpegScans = 5000;
    limits.maxJpegScanPixels = int64_t{1} << 40;
    engine::DecodedImage image;
    std::string error;
    ASSERT_TRUE(engine::DecodeImage(file, image, limits, &error)) << error;
    EXPECT_TRUE(LooksLikeQuadrants(image, false));
}

// Both bounds apply: the scan count (libjpeg's standard progressive script for colour has 10
// scans) and the work, scans times pixels.
TEST(DecodeJpegScanLimit, ScanCountAndScanPixelsBoundTheWork) {
    const std::vector<uint8_t> file = QuadrantsJpeg(false, JpegScans::Progressive);
    engine::DecodedImage probe;
    ASSERT_TRUE(engine::DecodeImage(file, probe));
    // One pass over the picture is 70 * 45 = 3150 pixels. Widening the first factor makes the
    // product 64-bit.
    const int64_t pass = int64_t{probe.width} * probe.height;
    struct Case {
        int maxScans;
        int64_t maxScanPixels;
        bool accepted;
    };
    const int64_t roomy = int64_t{1} << 40;
    // Each limit is tested on both sides of its edge while the other is too large to matter. Both
    // are inclusive: 10 scans pass where 9 fail, and 31500 scan pixels pass where 31499 fail. The
    // last case allows less than a single pass.
    for (const Case c :
         {Case{1, roomy, false}, Case{9, roomy, false}, Case{10, roomy, true},
          Case{1000, 10 * pass - 1, false}, Case{1000, 10 * pass, true}, Case{1000, pass - 1, false}}) {
        engine::ImageLimits limits;
        limits.maxJpegScans = c.maxScans;
        limits.maxJpegScanPixels = c.maxScanPixels;
        engine::DecodedImage image;
        std::string error;
        EXPECT_EQ(engine::DecodeImage(file, image, limits, &error), c.accepted)
            << "limits " << c.maxScans << " scans, " << c.maxScanPixels << " scan pixels: " << error;
        if (!c.accepted) {
            EXPECT_NE(error.find("refused before decoding"), std::string::npos) << error;
        }
    }
}

} // namespace
