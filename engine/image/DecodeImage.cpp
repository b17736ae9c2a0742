/*
 * Chooses a decoder by the leading bytes of the data, not by any file name or type given.
 * DecodeInto checks the limits and passes the data to the PNG or JPEG decoder, while DecodeImage
 * around it deals with exceptions and the handing over of result and message.
 */
#include "engine/image/DecodeImage.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "engine/image/ImageCodecs.h"

namespace engine {
namespace {

constexpr std::array<uint8_t, 8> PngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// SOI followed by the start of the next marker.
constexpr std::array<uint8_t, 3> JpegSignature = {0xff, 0xd8, 0xff};

template <std::size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const std::array<uint8_t, N>& prefix) {
    // The size test comes first because std::equal would read N bytes regardless; a two-byte input
    // cannot match the three-byte JPEG signature.
    return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool DecodeInto(std::span<const uint8_t> bytes, const ImageLimits& limits, DecodedImage& result,
                std::string& message) {
    if (limits.maxWidth < 1 || limits.maxHeight < 1 || limits.maxJpegScans < 1 ||
        limits.maxJpegScanPixels < 1) {
        message = "image limits must be at least 1";
        return false;
    }
    if (StartsWith(bytes, PngSignature)) {
        return detail::DecodePng(bytes, limits, result, message);
    }
    if (StartsWith(bytes, JpegSignature)) {
        return detail::DecodeJpeg(bytes, limits, result, message);
    }
    message = bytes.empty() ? "no image data" : "not a PNG or JPEG image";
    return false;
}

} // namespace

bool DecodeImage(std::span<const uint8_t> bytes, DecodedImage& out, const ImageLimits& limits,
                 std::string* error) {
    // Decode into a fresh image and hand it over only on success, so a failure cannot leave `out`
    // half written.
    DecodedImage result;
    std::string message;
    bool decoded = false;
    try {
        decoded = DecodeInto(bytes, limits, result, message);
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    }
    if (!decoded) {
        // `error` may be null, and is left unchanged when decoding succeeds.
        if (error != nullptr) {
            *error = std::move(message);
        }
        return false;
    }
    out = std::move(result);
    return true;
}

} // namespace engine
