/*
 * Writes a PNG for each colour type under test, decodes it, and compares every pixel exactly,
 * which a lossless format allows. Each case holds two functions of the pixel position: one gives
 * the samples stored in the file, the other the 8-bit RGBA the decoder must return. Cases() builds
 * the table once for the suite, and the single parameterised test writes, decodes and compares one
 * entry at a time. Together the entries cover bit depths from 1 to 16, palettes, transparency and
 * interlacing.
 */
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image/DecodeImage.h"
#include "tests/engine/image/ImageWriters.h"

namespace {

using engine::fixtures::PngColor;
using engine::fixtures::PngFormat;
using Rgba = std::array<uint8_t, 4>;

// An odd size, so sub-byte rows end mid-byte and every Adam7 pass has a ragged edge.
constexpr int Width = 37;
constexpr int Height = 23;

// The two functions must describe the same picture. Samples are in the file's own depth and
// channel layout, while expected values are 8-bit RGBA whatever the file stores.
struct PngCase {
    const char* name;
    PngFormat format;
    engine::fixtures::PngSamples samples;       // what the file stores
    std::function<Rgba(int x, int y)> expected; // what the decoder must give
};

// Neighbours differ by 7 across and 11 down, so shifted or swapped pixels show up. The sum wraps
// at 256: (36, 22) gives 494, stored as 238.
uint8_t Level(int x, int y) {
    return uint8_t((x * 7 + y * 11) & 0xff);
}

// Leaves the palette, its alpha and the key colour empty; cases that need them set them
// afterwards.
PngFormat Format(PngColor color, int bitDepth, bool interlaced = false) {
    PngFormat format;
    format.width = Width;
    format.height = Height;
    format.color = color;
    format.bitDepth = bitDepth;
    format.interlaced = interlaced;
    return format;
}

// The green value 255 - i keeps up to 256 entries distinct even where the other two wrap. Entry 3
// is {15, 252, 35}, because 3 * 97 = 291 wraps to 35.
std::vector<std::array<uint8_t, 3>> Palette(int entries) {
    std::vector<std::array<uint8_t, 3>> palette;
    for (int i = 0; i < entries; ++i) {
        palette.push_back({uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 97)});
    }
    return palette;
}

// The returned cases keep their lambdas after this function ends, so whatever a lambda needs is
// captured by value; a reference to a local palette would dangle.
std::vector<PngCase> Cases() {
    std::vector<PngCase> cases;
    // Only the first sample is given; the rest of the array is zero and the writer doesn't read it
    // for gray.
    cases.push_back({"Gray8", Format(PngColor::Gray, 8),
                     [](int x, int y) -> std::array<uint16_t, 4> { return {Level(x, y)}; },
                     [](int x, int y) -> Rgba {
                         return {Level(x, y), Level(x, y), Level(x, y), 255};
                     }});
    cases.push_back({"Gray1", Format(PngColor::Gray, 1),
                     [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t((x ^ y) & 1)}; },
                     [](int x, int y) -> Rgba {
                         // A one-bit sample has just two levels, so 1 must widen to full white
                         // rather than stay 1.
                         const uint8_t v = (x ^ y) & 1 ? 255 : 0;
                         return {v, v, v, 255};
                     }});
    cases.push_back({"Gray2", Format(PngColor::Gray, 2),
                     [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t((x + y) % 4)}; },
                     [](int x, int y) -> Rgba {
                         // Two-bit levels 0 to 3 spread over 0 to 255 in steps of 255 / 3 = 85, so
                         // level 2 becomes 170.
                         const uint8_t v = uint8_t((x + y) % 4 * 85);
                         return {v, v, v, 255};
                     }});
    cases.push_back({"Gray4Interlaced", Format(PngColor::Gray, 4, true),
                     [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t((x + 2 * y) % 16)}; },
                     [](int x, int y) -> Rgba {
                         // Four-bit levels scale by 255 / 15 = 17: at (5, 3) the sample is 11 and
                         // the result 187.
                         const uint8_t v = uint8_t((x + 2 * y) % 16 * 17);
                         return {v, v, v, 255};
                     }});
    // v * 257 is the exact 16-bit form of the 8-bit value v.
    cases.push_back({"Gray16", Format(PngColor::Gray, 16),
                     [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t(Level(x, y) * 257)}; },
                     [](int x, int y) -> Rgba {
                         return {Level(x, y), Level(x, y), Level(x, y), 255};
                     }});
    cases.push_back({"GrayAlpha8", Format(PngColor::GrayAlpha, 8),
                     [](int x, int y) -> std::array<uint16_t, 4> {
                         // Alpha peaks at 36 * 6 = 216, so it stays within 8 bits.
                         return {Level(x, y), uint16_t(x * 6)};
                     },
                     [](int x, int y) -> Rgba {
                         return {Level(x, y), Level(x, y), Level(x, y), uint8_t(x * 6)};
                     }});
    {
        PngFormat format = Format(PngColor::Gray, 8);
        // A gray image uses just the first key value. The sample at (5, 5) is 45 + 5 = 50 and must
        // turn transparent, while a sample of 51 stays opaque.
        format.keyColor = std::array<uint16_t, 3>{50, 0, 0};
        cases.push_back(
            {"GrayWithTransparentKey", format,
             [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t((x * 9 + y) % 100)}; },
             [](int x, int y) -> Rgba {
                 const uint8_t v = uint8_t((x * 9 + y) % 100);
                 return {v, v, v, uint8_t(v == 50 ? 0 : 255)};
             }});
    }
    {
        PngFormat format = Format(PngColor::Palette, 8);
        // The largest index used is 36 + 22 * 3 = 102, well inside the 200 entries.
        format.palette = Palette(200);
        const auto palette = format.palette;
        cases.push_back(
            {"Palette8", format,
             [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t((x + y * 3) % 200)}; },
             [palette](int x, int y) -> Rgba {
                 const auto& c = palette[std::size_t((x + y * 3) % 200)];
                 return {c[0], c[1], c[2], 255};
             }});
    }
    {
        // tRNS shorter than the palette: the entries past its end are opaque.
        PngFormat format = Format(PngColor::Palette, 4);
        format.palette = Palette(16);
        // Ten alphas for sixteen entries: index 9 gets 17, and index 10 is the first to fall back
        // to 255.
        format.paletteAlpha = {0, 30, 60, 90, 120, 150, 180, 210, 240, 17};
        const auto palette = format.palette;
        const auto alpha = format.paletteAlpha;
        cases.push_back({"Palette4WithTransparency", format,
                         [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t((x + y) % 16)}; },
                         [palette, alpha](int x, int y) -> Rgba {
                             const std::size_t i = std::size_t((x + y) % 16);
                             const auto& c = palette[i];
                             return {c[0], c[1], c[2], i < alpha.size() ? alpha[i] : uint8_t(255)};
                         }});
    }
    {
        PngFormat format = Format(PngColor::Palette, 8, true);
        format.palette = Palette(64);
        // Every entry is half transparent, so each decoded pixel must carry alpha 128 whatever its
        // index.
        format.paletteAlpha = std::vector<uint8_t>(64, 128);
        const auto palette = format.palette;
        cases.push_back({"Palette8WithTransparencyInterlaced", format,
                         [](int x, int y) -> std::array<uint16_t, 4> { return {uint16_t((x * y) % 64)}; },
                         [palette](int x, int y) -> Rgba {
                             const auto& c = palette[std::size_t((x * y) % 64)];
                             return {c[0], c[1], c[2], 128};
                         }});
    }
    // The peaks are 216, 220 and 174, so no channel wraps and the 16-bit cases can scale these
    // values directly.
    auto rgb = [](int x, int y) -> std::array<uint8_t, 3> {
        return {uint8_t(x * 6), uint8_t(y * 10), uint8_t((x + y) * 3)};
    };
    auto rgbSamples = [rgb](int x, int y) -> std::array<uint16_t, 4> {
        const auto c = rgb(x, y);
        return {c[0], c[1], c[2]};
    };
    auto opaqueRgb = [rgb](int x, int y) -> Rgba {
        const auto c = rgb(x, y);
        return {c[0], c[1], c[2], 255};
    };
    cases.push_back({"Rgb8", Format(PngColor::Rgb, 8), rgbSamples, opaqueRgb});
    cases.push_back({"Rgb8Interlaced", Format(PngColor::Rgb, 8, true), rgbSamples, opaqueRgb});
    {
        PngFormat format = Format(PngColor::Rgb, 8);
        // Only (0, 0) is black in this picture, so exactly one pixel may become transparent. (1,
        // 0) is {6, 0, 3}: its green matches the key but it must stay opaque, which shows that all
        // three channels are compared.
        format.keyColor = std::array<uint16_t, 3>{0, 0, 0};
        cases.push_back({"RgbWithTransparentKey", format, rgbSamples, [rgb](int x, int y) -> Rgba {
                             const auto c = rgb(x, y);
                             const bool key = c[0] == 0 && c[1] == 0 && c[2] == 0;
                             return {c[0], c[1], c[2], uint8_t(key ? 0 : 255)};
                         }});
    }
    cases.push_back({"Rgba8", Format(PngColor::Rgba, 8),
                     [rgb](int x, int y) -> std::array<uint16_t, 4> {
                         const auto c = rgb(x, y);
                         // Alpha falls from 255 in the top row to 255 - 22 * 9 = 57 in the bottom
                         // one, so it never goes negative.
                         return {c[0], c[1], c[2], uint16_t(255 - y * 9)};
                     },
                     [rgb](int x, int y) -> Rgba {
                         const auto c = rgb(x, y);
                         return {c[0], c[1], c[2], uint8_t(255 - y * 9)};
                     }});
    cases.push_back({"Rgb16", Format(PngColor::Rgb, 16),
                     [rgb](int x, int y) -> std::array<uint16_t, 4> {
                         const auto c = rgb(x, y);
                         return {uint16_t(c[0] * 257), uint16_t(c[1] * 257), uint16_t(c[2] * 257)};
                     },
                     opaqueRgb});
    cases.push_back({"Rgba16Interlaced", Format(PngColor::Rgba, 16, true),
                     [rgb](int x, int y) -> std::array<uint16_t, 4> {
                         // Alpha runs from 255 down to 255 - 36 * 3 = 147. Times 257 it still fits
                         // 16 bits, since 255 * 257 = 65535.
                         const auto c = rgb(x, y);
                         return {uint16_t(c[0] * 257), uint16_t(c[1] * 257), uint16_t(c[2] * 257),
                                 uint16_t((255 - x * 3) * 257)};
                     },
                     [rgb](int x, int y) -> Rgba {
                         const auto c = rgb(x, y);
                         return {c[0], c[1], c[2], uint8_t(255 - x * 3)};
                     }});
    return cases;
}

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest builds the test name from this, so case names must be unique and free of spaces and
// punctuation.
std::string CaseName(const testing::TestParamInfo<PngCase>& info) {
    return info.param.name;
}

class DecodePngTest : public testing::TestWithParam<PngCase> {};

TEST_P(DecodePngTest, GivesSizeAndEveryPixel) {
    const PngCase& c = GetParam();
    const std::vector<uint8_t> file = engine::fixtures::WritePng(c.format, c.samples);

    engine::DecodedImage image;
    std::string error;
    ASSERT_TRUE(engine::DecodeImage(file, image, {}, &error)) << error;
    // Size and byte count are fatal checks because the loops below read the buffer by computed
    // offset.
    ASSERT_EQ(image.width, Width);
    ASSERT_EQ(image.height, Height);
    ASSERT_EQ(image.rgba.size(), std::size_t(Width) * Height * 4);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const uint8_t* p = &image.rgba[(std::size_t(y) * Width + x) * 4];
            const Rgba actual = {p[0], p[1], p[2], p[3]};
            // Stops at the first wrong pixel; otherwise one fault could print up to 37 * 23 = 851
            // failures.
            ASSERT_EQ(actual, c.expected(x, y)) << "at (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, DecodePngTest, testing::ValuesIn(Cases()), CaseName);

} // namespace
