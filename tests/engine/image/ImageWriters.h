#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Writers that make real PNG and JPEG files in memory with libpng and libjpeg-turbo, so the decoder's
// tests and benchmark need no committed binary fixtures. Any library error aborts the program: a
// fixture that cannot be written is a broken test, not a case to handle.

namespace engine::fixtures {

enum class PngColor { Gray, GrayAlpha, Palette, Rgb, Rgba };

struct PngFormat {
    int width = 1;
    int height = 1;
    PngColor color = PngColor::Rgb;
    int bitDepth = 8; // 1, 2, 4, 8 or 16 as the colour type allows
    bool interlaced = false;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> paletteAlpha;               // tRNS of a palette image (may be shorter)
    std::optional<std::array<uint16_t, 3>> keyColor; // tRNS of a gray (first value) or RGB image
};

// The stored samples of one pixel at the file's bit depth: gray, gray+alpha, a palette index, RGB or
// RGBA, in that order in the array.
using PngSamples = std::function<std::array<uint16_t, 4>(int x, int y)>;

std::vector<uint8_t> WritePng(const PngFormat& format, const PngSamples& samples);

enum class JpegScans {
    Baseline,          // one interleaved sequential scan
    Progressive,       // libjpeg's standard progressive script
    PerCoefficientBit, // colour only: one scan per component, coefficient and bit, over 2000 scans
};

struct JpegFormat {
    int width = 1;
    int height = 1;
    bool grayscale = false;
    JpegScans scans = JpegScans::Baseline;
    int quality = 95;
};

using JpegPixels = std::function<std::array<uint8_t, 3>(int x, int y)>; // RGB; gray files take R

std::vector<uint8_t> WriteJpeg(const JpegFormat& format, const JpegPixels& pixels);

// Rewrites the width and height a file's header claims (PNG IHDR with its CRC, JPEG SOFn), leaving
// the pixel data as it was: what a hostile server sends to make a decoder allocate.
void ClaimSize(std::vector<uint8_t>& file, uint32_t width, uint32_t height);

// A busy, photo-like RGB picture (gradients, stripes and mild noise), fixed for a given size.
std::array<uint8_t, 3> PhotoPixel(int x, int y);

} // namespace engine::fixtures
