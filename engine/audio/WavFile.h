// WavFile: the header of a RIFF/WAVE file and a view of its sample bytes, read with every size
// checked against the bytes actually there. Sound files may come from anywhere (mods, downloads), so
// a short, lying or hostile file is an error with a reason, never a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace engine {

struct WavFile {
    enum class Encoding { Pcm, Float };

    Encoding encoding = Encoding::Pcm;
    int channels = 0;
    int frequency = 0;     // frames per second
    int bitsPerSample = 0; // 8, 16, 24 or 32 for PCM; 32 or 64 for float
    std::size_t frames = 0;
    std::span<const std::uint8_t> data; // frames * channels * bitsPerSample / 8 bytes, inside the input

    // What we accept; anything else is refused by name.
    static constexpr int kMinFrequency = 1000;
    static constexpr int kMaxFrequency = 384000;
    static constexpr int kMaxChannels = 2;

    // Reads the header of `bytes`; on failure returns false and says why in `error`. `data` points
    // into `bytes`, which must outlive its use.
    static bool Parse(std::span<const std::uint8_t> bytes, WavFile& out, std::string& error);
};

} // namespace engine
