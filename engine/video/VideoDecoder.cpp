/*
 * Forwards calls to a backend that Open creates through the shared module's entry function and
 * that this object then owns. Until one exists, the other calls do nothing or answer with false or
 * an empty VideoInfo.
 */
#include "engine/video/VideoDecoder.h"

#include "engine/video/VideoModule.h"

namespace engine {

namespace {
// Info returns a reference, so its fallback needs storage that outlives the call.
const VideoInfo kNoVideo{};
} // namespace

VideoDecoder::VideoDecoder() = default;

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::Open(const std::filesystem::path& file, const VideoLimits& limits, std::string& error) {
    // The backend survives Close and a failed backend Open, so reopening skips this block. If
    // creation fails it stays null, and the next Open comes through here again.
    if (backend == nullptr) {
        std::string reason;
        const VideoModuleEntry create = SharedVideoModule(reason);
        if (create == nullptr) {
            error = "the video decoder cannot be loaded (" + reason + ")";
            return false;
        }
        backend.reset(create(kVideoModuleVersion));
        if (backend == nullptr) {
            error = "the video decoder module is of another version";
            return false;
        }
    }
    return backend->Open(file, limits, error);
}

void VideoDecoder::Close() {
    if (backend != nullptr) {
        backend->Close();
    }
}

const VideoInfo& VideoDecoder::Info() const {
    return backend != nullptr ? backend->Info() : kNoVideo;
}

bool VideoDecoder::Advance(double seconds, int budget) {
    return backend != nullptr && backend->Advance(seconds, budget);
}

bool VideoDecoder::ConvertPicture(std::vector<std::uint8_t>& rgba, int& pictureWidth, int& pictureHeight) {
    return backend != nullptr && backend->ConvertPicture(rgba, pictureWidth, pictureHeight);
}

} // namespace engine
