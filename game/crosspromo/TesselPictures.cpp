#include "game/crosspromo/TesselPictures.h"

#include <utility>

#include "engine/util/AtomicFile.h"

namespace fs = std::filesystem;

bool TesselPictures::Job::Done() const {
    const std::lock_guard lock(mutex);
    return done;
}

std::optional<std::size_t> TesselPictures::Job::Failed() const {
    const std::lock_guard lock(mutex);
    return failed;
}

std::string TesselPictures::Job::Error() const {
    const std::lock_guard lock(mutex);
    return error;
}

engine::DecodedImage TesselPictures::Job::Take(std::size_t index) {
    const std::lock_guard lock(mutex);
    if (!done || failed || index >= images.size()) {
        return {};
    }
    return std::exchange(images[index], engine::DecodedImage{});
}

std::unique_ptr<engine::VideoDecoder> TesselPictures::Job::TakeVideo() {
    const std::lock_guard lock(mutex);
    return done ? std::move(opened) : nullptr;
}

bool TesselPictures::Job::HasVideo() const {
    const std::lock_guard lock(mutex);
    return opened != nullptr;
}

TesselPictures::TesselPictures(Mode mode, DecodeFn decode) : runMode(mode), decodeFn(std::move(decode)) {
    if (!decodeFn) {
        decodeFn = [](std::span<const std::uint8_t> bytes, engine::DecodedImage& out,
                      const engine::ImageLimits& limits,
                      std::string* error) { return engine::DecodeImage(bytes, out, limits, error); };
    }
}

std::shared_ptr<TesselPictures::Job> TesselPictures::Decode(std::vector<fs::path> files,
                                                            const engine::ImageLimits& limits, fs::path video,
                                                            const engine::VideoLimits& videoLimits) {
    auto job = std::make_shared<Job>();
    job->files = std::move(files);
    job->limits = limits;
    job->video = std::move(video);
    job->videoLimits = videoLimits;
    // A job let go of before it started is skipped; one let go of meanwhile frees its pixels on the
    // worker. Without a thread to spare, it decodes here.
    if (runMode == Mode::Inline || !worker.Post([this, weak = std::weak_ptr<Job>(job)] {
            if (const std::shared_ptr<Job> held = weak.lock()) {
                Run(*held);
            }
        })) {
        Run(*job);
    }
    return job;
}

void TesselPictures::Run(Job& job) {
    // Read and decode without the job's lock: the owner may look at Done() meanwhile.
    std::vector<engine::DecodedImage> images(job.files.size());
    std::optional<std::size_t> failed;
    std::string error;
    std::int64_t count = 0;
    for (std::size_t i = 0; i < job.files.size() && !failed; ++i) {
        const std::optional<std::string> bytes = engine::ReadFile(job.files[i]);
        if (!bytes) {
            failed = i;
            error = "cannot read " + job.files[i].string();
        } else if (!decodeFn(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                             images[i], job.limits, &error)) {
            failed = i;
        } else {
            ++count;
        }
    }
    if (failed) {
        images.clear(); // a campaign is shown whole or not at all: nothing is kept
    }
    // A video that does not open is not the job's failure: its player opens it again at the show
    // and reports the reason there (a view without its video still shows, and can be closed).
    std::unique_ptr<engine::VideoDecoder> opened;
    if (!failed && !job.video.empty()) {
        auto decoder = std::make_unique<engine::VideoDecoder>();
        std::string ignored;
        if (decoder->Open(job.video, job.videoLimits, ignored)) {
            opened = std::move(decoder);
        }
    }
    {
        const std::lock_guard lock(mutex); // counted before the job shows as done
        decoded += count;
    }
    const std::lock_guard lock(job.mutex);
    job.images = std::move(images);
    job.opened = std::move(opened);
    job.failed = failed;
    job.error = std::move(error);
    job.done = true;
}

void TesselPictures::WaitIdle() {
    worker.WaitIdle();
}

std::int64_t TesselPictures::DecodedFiles() const {
    const std::lock_guard lock(mutex);
    return decoded;
}
