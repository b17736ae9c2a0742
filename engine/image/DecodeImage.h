#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Pixels of a decoded picture: rows top to bottom, four bytes per pixel (R, G, B, A), no padding,
// so rgba.size() == width * height * 4.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// What a decode accepts. Pictures come from servers, so anything larger is refused from its header,
// before any pixel memory is taken. All values must be at least 1.
struct ImageLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
    // Progressive JPEG files can repeat tiny scans to burn CPU; more scans than this are refused.
    int maxJpegScans = 1000;
};

// Decodes PNG or JPEG bytes (told apart by their signature) into 8-bit RGBA. Grayscale, palette,
// 16-bit and transparency-key PNG files are converted; JPEG files may be grayscale, YCbCr or RGB,
// baseline or progressive. Hostile input is expected: truncated, corrupted (including any CRC or
// JPEG data warning), oversize or unknown bytes give false, leave `out` exactly as it was, and put
// the reason into `*error` when `error` is not null. On success `out` is replaced as a whole.
// Pure and thread-safe: nothing is shared between calls.
bool DecodeImage(std::span<const uint8_t> bytes, DecodedImage& out, const ImageLimits& limits = {},
                 std::string* error = nullptr);

} // namespace engine
