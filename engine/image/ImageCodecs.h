#pragma once

#include <cstdint>
#include <span>
#include <string>

// Internal to engine_image: the two codecs behind DecodeImage, one per source file.

namespace engine {

struct DecodedImage;
struct ImageLimits;

namespace detail {

// Each decodes its format into `result` (a fresh image owned by DecodeImage). On false `message`
// says why and `result` holds nothing of use. `limits` are already validated.
bool DecodePng(std::span<const uint8_t> bytes, const ImageLimits& limits, DecodedImage& result,
               std::string& message);
bool DecodeJpeg(std::span<const uint8_t> bytes, const ImageLimits& limits, DecodedImage& result,
                std::string& message);

} // namespace detail
} // namespace engine
