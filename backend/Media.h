// Real image files for the demo campaigns: PNG through libpng, JPEG through libjpeg-turbo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace backend::media {

// Interleaved 8-bit RGB pixels, row by row from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Throw std::runtime_error when the file cannot be written.
void WritePng(const std::filesystem::path& file, const Image& image);
void WriteJpeg(const std::filesystem::path& file, const Image& image, int quality = 85);

// Demo art: a square app icon and a wide promotional picture in the given hue (0..360) with a
// pattern chosen by `variant`.
Image MakeIcon(int size, float hue);
Image MakePoster(int width, int height, float hue, int variant);

} // namespace backend::media
