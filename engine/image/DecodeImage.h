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
    // Each scan of a progressive JPEG file passes over the whole picture, so a file of many tiny
    // scans burns CPU. Our pictures (promotional art, shipped textures) use libjpeg's standard
    // scripts of up to 10 scans; more than this many are refused, counted before decoding.
    int maxJpegScans = 100;
    // The work bound: scans times pixels. 40 passes over the largest allowed picture; small
    // pictures may use the whole scan limit.
    int64_t maxJpegScanPixels = int64_t{40} * 4096 * 4096;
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
