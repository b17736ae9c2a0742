// The PNG and JPEG decoders under the limits used for downloaded pictures: any bytes are decoded or
// refused with a reason; a decoded picture is within the limits and its pixel buffer is whole; a
// refusal leaves the output as it was.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/image/DecodeImage.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::ImageLimits limits;
    limits.maxWidth = 1024; // smaller than the game's, so that the fuzzer spends its time on parsing
    limits.maxHeight = 1024;
    engine::DecodedImage image;
    image.width = 7;
    image.rgba.assign(3, 1);
    std::string error;
    if (!engine::DecodeImage(std::span<const uint8_t>(data, size), image, limits, &error)) {
        fuzz::Check(!error.empty(), "a refusal without a reason");
        fuzz::Check(image.width == 7 && image.rgba.size() == 3, "a refusal changed the output");
        return 0;
    }
    fuzz::Check(image.width >= 1 && image.width <= limits.maxWidth, "width outside the limits");
    fuzz::Check(image.height >= 1 && image.height <= limits.maxHeight, "height outside the limits");
    fuzz::Check(image.rgba.size() == std::size_t(image.width) * std::size_t(image.height) * 4,
                "pixel buffer of the wrong size");
    return 0;
}
