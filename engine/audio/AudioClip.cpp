#include "engine/audio/AudioClip.h"

#include <climits>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include <SDL.h>

#include "engine/audio/WavFile.h"
#include "engine/core/Debug.h"
#include "engine/util/WorkerThread.h"

namespace engine {

namespace {

// SDL has no 24-bit or 64-bit float sample format: those are widened or narrowed into the
// conversion buffer first, everything else goes in as it is.
SDL_AudioFormat SdlInputFormat(const WavFile& wav) {
    if (wav.encoding == WavFile::Encoding::Float) {
        return AUDIO_F32LSB;
    }
    switch (wav.bitsPerSample) {
    case 8:
        return AUDIO_U8;
    case 16:
        return AUDIO_S16LSB;
    default:
        return AUDIO_S32LSB; // 24 and 32 bits
    }
}

std::size_t InputBytesPerSample(const WavFile& wav) {
    return wav.bitsPerSample == 24
               ? 4
               : (wav.bitsPerSample == 64 ? 4 : static_cast<std::size_t>(wav.bitsPerSample / 8));
}

void CopyInput(const WavFile& wav, std::uint8_t* out) {
    const std::uint8_t* in = wav.data.data();
    const std::size_t count = wav.frames * static_cast<std::size_t>(wav.channels);
    if (wav.bitsPerSample == 24) {
        for (std::size_t i = 0; i < count; ++i, in += 3, out += 4) {
            // Little-endian 24-bit into the top three bytes of a little-endian 32-bit sample.
            out[0] = 0;
            out[1] = in[0];
            out[2] = in[1];
            out[3] = in[2];
        }
    } else if (wav.encoding == WavFile::Encoding::Float && wav.bitsPerSample == 64) {
        for (std::size_t i = 0; i < count; ++i, in += 8, out += 4) {
            std::uint64_t bits = 0;
            for (int b = 7; b >= 0; --b) {
                bits = (bits << 8) | in[b];
            }
            double value = 0.0;
            std::memcpy(&value, &bits, sizeof value);
            const float narrowed = static_cast<float>(value);
            std::uint32_t f = 0;
            std::memcpy(&f, &narrowed, sizeof f);
            for (int b = 0; b < 4; ++b) {
                out[b] = static_cast<std::uint8_t>(f >> (8 * b));
            }
        }
    } else {
        std::memcpy(out, in, wav.data.size());
    }
}

// Mono stays mono through SDL's converter (which would resample both copies of the channel) and is
// spread to both sides of the mix format when copied out.
int ConvertedChannels(const WavFile& wav) {
    return wav.channels == 1 ? 1 : kMixChannels;
}

// SDL's converter from the file's layout to the mix rate in floats; false when there is none.
bool BuildConversion(const WavFile& wav, SDL_AudioCVT& cvt, std::string& error) {
    if (SDL_BuildAudioCVT(&cvt, SdlInputFormat(wav), static_cast<Uint8>(wav.channels), wav.frequency,
                          AUDIO_F32SYS, static_cast<Uint8>(ConvertedChannels(wav)), kMixFrequency) < 0) {
        error = std::string("no conversion to the mix format: ") + SDL_GetError();
        return false;
    }
    return true;
}

std::size_t InputBytes(const WavFile& wav) {
    return wav.frames * static_cast<std::size_t>(wav.channels) * InputBytesPerSample(wav);
}

// Whether the file can be converted at all: the converter exists, its buffer fits SDL's int lengths
// and at least one frame comes out at the mix rate. Checked at load, so a clip that loads plays.
bool CheckConvertible(const WavFile& wav, std::string& error) {
    SDL_AudioCVT cvt;
    if (!BuildConversion(wav, cvt, error)) {
        return false;
    }
    const std::size_t multiplier = static_cast<std::size_t>(cvt.len_mult > 0 ? cvt.len_mult : 1);
    if (InputBytes(wav) > static_cast<std::size_t>(INT_MAX) / multiplier) {
        error = "too long to convert";
        return false;
    }
    if (static_cast<double>(wav.frames) * kMixFrequency / wav.frequency < 1.0) {
        error = "too short to play";
        return false;
    }
    return true;
}

// Converts the file's samples to the mix format in one pass of SDL's converter, in place in a work
// buffer sized by SDL's own worst case, then copies out what came out. The work buffer is left
// uninitialised: SDL's worst case is several times the result, and zeroing all of it (and faulting
// in every page) was a good part of the cost of converting a clip.
bool ConvertToMix(const WavFile& wav, AudioPcm& out, std::string& error) {
    SDL_AudioCVT cvt;
    if (!BuildConversion(wav, cvt, error)) {
        return false;
    }
    const std::size_t inputBytes = InputBytes(wav);
    const std::size_t multiplier = static_cast<std::size_t>(cvt.len_mult > 0 ? cvt.len_mult : 1);
    const std::size_t bufferFloats = (inputBytes * multiplier + sizeof(float) - 1) / sizeof(float);
    const std::unique_ptr<float[]> work = std::make_unique_for_overwrite<float[]>(bufferFloats);
    auto* buffer = reinterpret_cast<std::uint8_t*>(work.get());
    CopyInput(wav, buffer);
    cvt.buf = buffer;
    cvt.len = static_cast<int>(inputBytes);
    if (cvt.needed != 0 && SDL_ConvertAudio(&cvt) < 0) {
        error = std::string("conversion failed: ") + SDL_GetError();
        return false;
    }
    const std::size_t outputBytes = cvt.needed != 0 ? static_cast<std::size_t>(cvt.len_cvt) : inputBytes;
    static_assert(kMixChannels == 2, "mono is spread to exactly two sides");
    constexpr std::size_t mix = kMixChannels;
    const auto channels = static_cast<std::size_t>(ConvertedChannels(wav));
    const std::size_t frames = outputBytes / (sizeof(float) * channels);
    if (channels == mix) {
        out.samples.assign(work.get(), work.get() + frames * mix);
    } else {
        out.samples.resize(frames * mix);
        for (std::size_t f = 0; f < frames; ++f) {
            out.samples[mix * f] = work[f];
            out.samples[mix * f + 1] = work[f];
        }
    }
    if (out.samples.empty()) {
        error = "too short to play";
        return false;
    }
    return true;
}

std::unique_ptr<Asset> LoadWavFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return nullptr;
    }
    // One read of the file's size (a byte-by-byte stream copy was a visible part of loading).
    std::vector<std::uint8_t> bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    } else {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string reason;
    std::unique_ptr<AudioClip> clip = AudioClip::FromWav(bytes, reason);
    if (!clip) {
        error = file.filename().string() + ": " + reason;
        return nullptr;
    }
    return clip;
}

const bool registered = [] {
    AssetRegistry::Get().Add(AssetType{"AudioClip", typeid(AudioClip), {".wav"}, LoadWavFile});
    return true;
}();

} // namespace

// A conversion asked for ahead of the first play. The clip's file samples move in here, so whichever
// thread converts them (the preparation thread, or the main thread when it needs them first) owns them.
struct AudioClip::Preparation {
    enum class Stage { Queued, Running, Done, TakenBack };
    std::mutex mutex;
    std::condition_variable done;
    Stage stage = Stage::Queued;
    WavFile layout; // everything but the samples, which are `samples`
    std::vector<std::uint8_t> samples;
    std::shared_ptr<AudioPcm> result;
    std::string error;
    bool ok = false;
};

namespace {

// The process's clip-preparation thread: converts the clips asked for, in the order asked. A clip
// that goes away first is skipped (its task holds it weakly). Started by the first request and
// stopped when the process ends, after the conversion in hand.
class ClipPreparer {
public:
    static ClipPreparer& Get() {
        static ClipPreparer preparer;
        return preparer;
    }

    // False when no thread can be started: the clip then converts on first play, as always.
    bool Add(const std::shared_ptr<AudioClip::Preparation>& job) {
        return worker.Post([weak = std::weak_ptr<AudioClip::Preparation>(job)] {
            if (const auto held = weak.lock()) {
                Convert(*held);
            }
        });
    }

private:
    ClipPreparer() = default;

    static void Convert(AudioClip::Preparation& job) {
        {
            const std::lock_guard lock(job.mutex);
            if (job.stage != AudioClip::Preparation::Stage::Queued) {
                return; // the main thread took it back
            }
            job.stage = AudioClip::Preparation::Stage::Running;
        }
        WavFile wav = job.layout;
        wav.data = job.samples;
        auto converted = std::make_shared<AudioPcm>();
        std::string error;
        const bool ok = ConvertToMix(wav, *converted, error);
        {
            const std::lock_guard lock(job.mutex);
            job.result = std::move(converted);
            job.error = std::move(error);
            job.ok = ok;
            job.stage = AudioClip::Preparation::Stage::Done;
            std::vector<std::uint8_t>().swap(job.samples);
        }
        job.done.notify_all();
    }

    WorkerThread worker;
};

} // namespace

AudioClip::AudioClip() = default;

AudioClip::~AudioClip() = default;

std::unique_ptr<AudioClip> AudioClip::FromWav(std::span<const std::uint8_t> bytes, std::string& error) {
    WavFile wav;
    if (!WavFile::Parse(bytes, wav, error)) {
        return nullptr;
    }
    if (static_cast<double>(wav.frames) / wav.frequency > kMaxSeconds) {
        error = "longer than " + std::to_string(static_cast<int>(kMaxSeconds)) + " seconds";
        return nullptr;
    }
    if (!CheckConvertible(wav, error)) {
        return nullptr;
    }
    auto clip = std::make_unique<AudioClip>();
    clip->sampleFrames = static_cast<std::int64_t>(wav.frames);
    clip->channelCount = wav.channels;
    clip->sampleRate = wav.frequency;
    clip->bitsPerSample = wav.bitsPerSample;
    clip->floatSamples = wav.encoding == WavFile::Encoding::Float;
    clip->fileSamples.assign(wav.data.begin(), wav.data.end());
    return clip;
}

WavFile AudioClip::FileLayout() const {
    WavFile wav;
    wav.encoding = floatSamples ? WavFile::Encoding::Float : WavFile::Encoding::Pcm;
    wav.channels = channelCount;
    wav.frequency = sampleRate;
    wav.bitsPerSample = bitsPerSample;
    wav.frames = static_cast<std::size_t>(sampleFrames);
    return wav;
}

void AudioClip::PrepareInBackground() {
    if (pcm != nullptr || preparation != nullptr) {
        return;
    }
    auto job = std::make_shared<Preparation>();
    job->layout = FileLayout();
    job->samples = std::move(fileSamples);
    if (!ClipPreparer::Get().Add(job)) {
        fileSamples = std::move(job->samples);
        return;
    }
    preparation = std::move(job);
}

const std::shared_ptr<const AudioPcm>& AudioClip::Pcm() const {
    if (pcm != nullptr) {
        return pcm;
    }
    WavFile wav = FileLayout();
    wav.data = fileSamples;
    std::shared_ptr<AudioPcm> converted;
    std::string error;
    bool ok = false;
    if (preparation != nullptr) {
        const std::shared_ptr<Preparation> job = std::move(preparation);
        std::unique_lock lock(job->mutex);
        if (job->stage == Preparation::Stage::Queued) {
            // Not started yet: converting here is sooner than waiting for the thread to get to it.
            job->stage = Preparation::Stage::TakenBack;
            fileSamples = std::move(job->samples);
            lock.unlock();
            wav.data = fileSamples;
        } else {
            job->done.wait(lock, [&job] { return job->stage == Preparation::Stage::Done; });
            converted = std::move(job->result);
            error = std::move(job->error);
            ok = job->ok;
        }
    }
    if (converted == nullptr) {
        converted = std::make_shared<AudioPcm>();
        ok = ConvertToMix(wav, *converted, error);
    }
    if (!ok) {
        // Checked at load, so only a converter out of memory gets here: the clip plays silence.
        Debug::LogError("AudioClip '" + name + "': " + error);
        converted->samples.clear();
    }
    pcm = std::move(converted);
    std::vector<std::uint8_t>().swap(fileSamples);
    return pcm;
}

} // namespace engine
