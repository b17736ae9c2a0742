#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace engine {

// Writes RGBA pixels (rows top to bottom) as a PNG file; false with `error` filled on failure.
bool WritePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> rgba,
              std::string* error = nullptr);

} // namespace engine
