/*
 * Builds WAV files in memory, byte by byte, for tests to load or to damage on purpose. SineWav
 * supplies a sample function to WriteWav, which encodes each sample, builds the format chunk and
 * passes both chunks to WriteRiff for the container. Numbers are written low byte first by
 * shifting, so the result does not depend on the byte order of the machine. PutU16 and PutU32
 * overwrite bytes that already exist, while the Append helpers make the buffer grow.
 */
#include "tests/engine/audio/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace engine::fixtures {

namespace {

// Writes the lowest `bytes` bytes of value and drops the rest. 22050 is 0x5622, so as four bytes
// it becomes 22 56 00 00.
void Append(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void AppendSample(Bytes& out, const WavFormat& format, double value) {
    value = std::clamp(value, -1.0, 1.0);
    if (format.formatTag == 3) {
        if (format.bitsPerSample == 64) {
            std::uint64_t bits = 0;
            // Copies the bit pattern of the number, where a cast would convert its value. Append
            // can then split it like an integer.
            std::memcpy(&bits, &value, sizeof bits);
            Append(out, bits, 8);
        } else {
            const float f = static_cast<float>(value);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            Append(out, bits, 4);
        }
        return;
    }
    switch (format.bitsPerSample) {
    case 8:
        // 8-bit WAV samples are unsigned with silence at 128: -1 gives 0, and 1 would give 256 and
        // is held at 255.
        out.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(value * 128.0) + 128, 0L, 255L)));
        break;
    case 16:
        // The positive side has one step less than the negative, so 1.0 scales to 32768 and is
        // clamped to 32767. The cast keeps the two's complement bits: -0.5 becomes -16384, written
        // as 00 C0.
        Append(out, static_cast<std::uint16_t>(std::clamp(std::lround(value * 32768.0), -32768L, 32767L)), 2);
        break;
    case 24:
        Append(out,
               static_cast<std::uint32_t>(std::clamp(std::lround(value * 8388608.0), -8388608L, 8388607L)),
               3);
        break;
    default:
        // Any other depth is written as a 32-bit integer. llround is needed because 2147483648
        // does not fit a long on platforms where that has 32 bits.
        Append(out,
               static_cast<std::uint32_t>(
                   std::clamp(std::llround(value * 2147483648.0), -2147483648LL, 2147483647LL)),
               4);
        break;
    }
}

} // namespace

// Does not resize: at and at + 1 must already lie inside the buffer.
void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

Bytes FormatChunkBody(std::uint16_t tag, int channels, int frequency, int bitsPerSample) {
    Bytes body;
    // Bytes for one frame over all channels. 16-bit mono gives 2, and at 22050 Hz a byte rate of
    // 44100; 32-bit stereo gives 8.
    const int blockAlign = channels * bitsPerSample / 8;
    Append(body, tag, 2);
    Append(body, static_cast<std::uint64_t>(channels), 2);
    Append(body, static_cast<std::uint64_t>(frequency), 4);
    Append(body, static_cast<std::uint64_t>(frequency) * static_cast<std::uint64_t>(blockAlign), 4);
    Append(body, static_cast<std::uint64_t>(blockAlign), 2);
    Append(body, static_cast<std::uint64_t>(bitsPerSample), 2);
    return body;
}

Bytes WriteRiff(const std::vector<RiffChunk>& chunks) {
    // The four zeros hold the place of the total size, which is known only after the chunks are
    // written.
    Bytes out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const RiffChunk& chunk : chunks) {
        out.insert(out.end(), chunk.id.begin(), chunk.id.end());
        Append(out, chunk.body.size(), 4);
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        // RIFF chunks start at even offsets. The padding byte is left out of the chunk's own size
        // but counts in the total: a body of 3 bytes says 3 and takes up 4.
        if (chunk.body.size() % 2 != 0) {
            out.push_back(0);
        }
    }
    // The total leaves out the first 8 bytes, which are the RIFF tag and this size field.
    PutU32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

Bytes WriteWav(const WavFormat& format, std::size_t frames,
               const std::function<double(std::size_t, int)>& sample) {
    Bytes fmt = FormatChunkBody(format.extensible ? 0xFFFE : format.formatTag, format.channels,
                                format.frequency, format.bitsPerSample);
    // The extensible header puts 0xFFFE in the tag field and moves the real format tag to the
    // start of the sub-format GUID. The 22 bytes announced are 2 for the valid bits, 4 for the
    // mask and 16 for the GUID.
    if (format.extensible) {
        Append(fmt, 22, 2);                                               // cbSize
        Append(fmt, static_cast<std::uint64_t>(format.bitsPerSample), 2); // valid bits
        Append(fmt, format.channels == 1 ? 0x4 : 0x3, 4);                 // speaker mask
        Append(fmt, format.formatTag, 2);                                 // sub-format GUID
        const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), std::begin(tail), std::end(tail));
    }
    Bytes data;
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < format.channels; ++c) {
            // Goes through all channels of a frame before the next frame, which is the interleaved
            // order WAV data needs.
            AppendSample(data, format, sample(f, c));
        }
    }
    return WriteRiff({{"fmt ", fmt}, {"data", data}});
}

Bytes SineWav(const WavFormat& format, double seconds, double hz) {
    // The cast drops a fraction of a frame, so the clip can be slightly shorter than asked.
    const auto frames = static_cast<std::size_t>(seconds * format.frequency);
    return WriteWav(format, frames, [&](std::size_t f, int) {
        // The channel is ignored, so all channels carry the same wave. It starts at 0 and peaks at
        // 0.5, clear of the clamping in AppendSample.
        return 0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / format.frequency);
    });
}

} // namespace engine::fixtures
