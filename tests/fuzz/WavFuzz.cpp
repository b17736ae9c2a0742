// The WAV reader: any bytes are read or refused with a reason; the sample view lies inside the
// input and holds exactly the frames the header announces.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/audio/WavFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    engine::WavFile wav;
    std::string error;
    if (!engine::WavFile::Parse(bytes, wav, error)) {
        fuzz::Check(!error.empty(), "a refusal without a reason");
        return 0;
    }
    fuzz::Check(wav.channels >= 1 && wav.channels <= engine::WavFile::kMaxChannels, "channels out of range");
    fuzz::Check(wav.frequency >= engine::WavFile::kMinFrequency &&
                    wav.frequency <= engine::WavFile::kMaxFrequency,
                "frequency out of range");
    fuzz::Check(wav.data.empty() ||
                    (wav.data.data() >= data && wav.data.data() + wav.data.size() <= data + size),
                "sample view outside the input");
    fuzz::Check(wav.data.size() ==
                    wav.frames * std::size_t(wav.channels) * std::size_t(wav.bitsPerSample / 8),
                "sample view does not match the header");
    return 0;
}
