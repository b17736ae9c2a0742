// Writers of real WAV files for the audio tests and benchmarks, so no binary fixture is committed:
// any sample layout the loader accepts, and raw RIFF chunks to build broken files from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::fixtures {

using Bytes = std::vector<std::uint8_t>;

struct WavFormat {
    std::uint16_t formatTag = 1; // 1 PCM, 3 IEEE float
    int channels = 1;
    int frequency = 22050;
    int bitsPerSample = 16;
    bool extensible = false; // write the tag inside a WAVE_FORMAT_EXTENSIBLE header
};

// `sample(frame, channel)` gives a value in -1..1, quantised to the format.
Bytes WriteWav(const WavFormat& format, std::size_t frames,
               const std::function<double(std::size_t, int)>& sample);
// A sine of `hz` at half scale on every channel, `seconds` long (rounded down to whole frames).
Bytes SineWav(const WavFormat& format, double seconds, double hz = 440.0);

// The body of a plain 16-byte format chunk.
Bytes FormatChunkBody(std::uint16_t tag, int channels, int frequency, int bitsPerSample);

struct RiffChunk {
    std::string id; // four characters
    Bytes body;
};
// A RIFF/WAVE file of exactly these chunks (padded to even lengths), with a correct RIFF size.
Bytes WriteRiff(const std::vector<RiffChunk>& chunks);

void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value);
void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value);

} // namespace engine::fixtures
