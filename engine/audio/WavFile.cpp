/*
 * Checks a RIFF/WAVE byte buffer and describes its samples without copying them. Parse walks the
 * chunk list to locate the format and data bodies, hands the format body to ReadFormat, then uses
 * the resulting frame size to validate and count the samples. Each size read from the input is
 * compared with the bytes available before it is used as a range. The first failed check writes
 * the error text and ends the parse.
 */
#include "engine/audio/WavFile.h"

#include <array>
#include <cstring>
#include <optional>

namespace engine {

namespace {

constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagFloat = 0x0003;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// Every standard sub-format GUID ends with these 14 bytes; the first two carry the format tag.
constexpr std::array<std::uint8_t, 14> kGuidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Assembles the value byte by byte, least significant first, so neither the host's byte order nor
// the pointer's alignment matters.
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    // Each byte is widened before its shift; a plain p[3] << 24 would be done in int and overflow
    // for bytes of 0x80 and up.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The array reference of length 5 admits only four-character literals plus their terminator, which
// matches the four bytes compared.
bool Is(const std::uint8_t* p, const char (&id)[5]) {
    return std::memcmp(p, id, 4) == 0;
}

struct Chunk {
    std::size_t offset = 0; // of the chunk's body
    std::size_t size = 0;
};

// Fills the format fields of out and leaves frames and data to Parse. The encoding is stored
// before the later checks, so out is meaningful only when this returns true.
bool ReadFormat(std::span<const std::uint8_t> body, WavFile& out, std::string& error) {
    if (body.size() < 16) {
        error = "the format chunk is " + std::to_string(body.size()) + " bytes, at least 16 are needed";
        return false;
    }
    const std::uint8_t* p = body.data();
    std::uint16_t tag = U16(p);
    const int channels = U16(p + 2);
    const std::uint32_t frequency = U32(p + 4);
    const int blockAlign = U16(p + 12);
    const int bits = U16(p + 14);
    // The extensible form keeps its real encoding in the sub-format, so the tag is replaced before
    // the encoding checks below. The size limit adds up as 16 basic bytes, 2 for the extension's
    // length and 22 of extension, 40 in all; the sub-format starts at 24 and its tail at 26.
    if (tag == kTagExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID.
        if (body.size() < 40 || U16(p + 16) < 22) {
            error = "the extensible format chunk is too short";
            return false;
        }
        if (std::memcmp(p + 26, kGuidTail.data(), kGuidTail.size()) != 0) {
            error = "the extensible format names an unknown sub-format";
            return false;
        }
        tag = U16(p + 24);
    }
    if (tag == kTagPcm) {
        out.encoding = WavFile::Encoding::Pcm;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
            error = "PCM with " + std::to_string(bits) + " bits per sample is not supported";
            return false;
        }
    } else if (tag == kTagFloat) {
        out.encoding = WavFile::Encoding::Float;
        if (bits != 32 && bits != 64) {
            error = "floating-point samples of " + std::to_string(bits) + " bits are not supported";
            return false;
        }
    } else {
        error = "encoding " + std::to_string(tag) + " is not supported (only PCM and float)";
        return false;
    }
    if (channels < 1 || channels > WavFile::kMaxChannels) {
        error = std::to_string(channels) + " channels are not supported (mono or stereo)";
        return false;
    }
    if (frequency < static_cast<std::uint32_t>(WavFile::kMinFrequency) ||
        frequency > static_cast<std::uint32_t>(WavFile::kMaxFrequency)) {
        error = "a sample rate of " + std::to_string(frequency) + " Hz is not supported";
        return false;
    }
    // The stored block size must agree with the other fields, since Parse computes its frame size
    // from those: 2 channels of 16 bits need 4 bytes.
    if (blockAlign != channels * bits / 8) {
        error = "the block size " + std::to_string(blockAlign) + " does not match " +
                std::to_string(channels) + " channels of " + std::to_string(bits) + " bits";
        return false;
    }
    out.channels = channels;
    out.frequency = static_cast<int>(frequency);
    out.bitsPerSample = bits;
    return true;
}

} // namespace

bool WavFile::Parse(std::span<const std::uint8_t> bytes, WavFile& out, std::string& error) {
    // Resets everything first, so a reused object carries no values over from an earlier parse.
    out = WavFile{};
    if (bytes.size() < 12 || !Is(bytes.data(), "RIFF") || !Is(bytes.data() + 8, "WAVE")) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    // The sum is made in 64 bits because in 32 bits a stored size of 0xFFFFFFFF plus 8 would wrap
    // to 7 and pass the length check.
    const std::uint64_t riffEnd = static_cast<std::uint64_t>(U32(bytes.data() + 4)) + 8;
    if (riffEnd > bytes.size()) {
        error = "truncated: the header announces " + std::to_string(riffEnd) + " bytes, the file has " +
                std::to_string(bytes.size());
        return false;
    }
    // Trailing bytes beyond the RIFF form are not ours to read.
    const std::size_t end = static_cast<std::size_t>(riffEnd);
    std::optional<Chunk> format;
    std::optional<Chunk> data;
    std::size_t at = 12;
    // The first condition guarantees a whole 8-byte chunk header and keeps end - body below from
    // wrapping. The walk stops once both chunks are found, so later chunks are not examined.
    while (at + 8 <= end && !(format && data)) {
        const std::uint8_t* header = bytes.data() + at;
        const std::uint64_t size = U32(header + 4);
        const std::size_t body = at + 8;
        if (size > end - body) {
            error = std::string("truncated: the '") + std::string(reinterpret_cast<const char*>(header), 4) +
                    "' chunk runs past the end of the file";
            return false;
        }
        // The two chunks may come in either order and the first of each kind counts; repeats and
        // unknown chunks are stepped over.
        if (Is(header, "fmt ") && !format) {
            format = Chunk{body, static_cast<std::size_t>(size)};
        } else if (Is(header, "data") && !data) {
            data = Chunk{body, static_cast<std::size_t>(size)};
        }
        // Chunks are padded to an even length; a missing pad byte at the very end is tolerated.
        at = body + static_cast<std::size_t>(size) + (size & 1);
    }
    if (!format) {
        error = "no format chunk";
        return false;
    }
    if (!data) {
        error = "no data chunk";
        return false;
    }
    // Must succeed before the division below: the accepted channel counts and bit depths make a
    // frame at least 1 byte, so frameBytes cannot be zero.
    if (!ReadFormat(bytes.subspan(format->offset, format->size), out, error)) {
        return false;
    }
    const std::size_t frameBytes =
        static_cast<std::size_t>(out.channels) * static_cast<std::size_t>(out.bitsPerSample / 8);
    if (data->size == 0) {
        error = "the data chunk holds no samples";
        return false;
    }
    if (data->size % frameBytes != 0) {
        error = "the data chunk is not a whole number of sample frames";
        return false;
    }
    // For example, 400 data bytes of 16-bit stereo, at 4 bytes per frame, are 100 frames.
    out.frames = data->size / frameBytes;
    out.data = bytes.subspan(data->offset, data->size);
    return true;
}

} // namespace engine
