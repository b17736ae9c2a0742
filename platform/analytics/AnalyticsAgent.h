// AnalyticsAgent: the analytics SDK as the game drives it (one per world): initialised from its
// set-up object, it takes progression events and ad events and appends each as one JSON line to a
// file in the persistent data folder. The file survives runs (events are kept while offline) and is
// capped in size: when an event would pass the cap, the oldest lines are dropped first and the
// number dropped is kept beside the file ("<file>.dropped").
//
// The calls only format the line and queue it; a writer thread of the agent does the file work,
// so an event costs the frame a few microseconds. Flush() waits for the writer (tests, shutdown).
//
// With a collector address (the set-up's CollectorURL, and the form fields the game gives with
// SetCollectorFields) the writer also posts the file's oldest events in batches, as the form field
// "Events" (one JSON line each); a reply starting "Accepted" takes them out of the file, anything
// else leaves them for a try after RetrySeconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/World.h"

namespace platform {

class AnalyticsSetup;

enum class ProgressionStatus { Start, Complete, Fail };
enum class AdAction { Show, Click };
enum class AdKind { Banner, Interstitial, OfferWall, Video, RewardedVideo };

std::string_view ToString(ProgressionStatus status);
std::string_view ToString(AdAction action);
std::string_view ToString(AdKind kind);

class AnalyticsAgent final : public engine::WorldService {
public:
    // Its events and file work belong with the other platform stand-ins' callbacks, early in a frame.
    static constexpr engine::ServiceSlot kSlot = engine::ServiceSlot::Platform;

    static AnalyticsAgent& Get();
    ~AnalyticsAgent() override;

    // Reads the set-up object; a second call is ignored. Events before it are dropped.
    void Initialize(const AnalyticsSetup& setup);
    bool IsInitialized() const { return initialized; }

    void AddProgressionEvent(ProgressionStatus status, std::string_view progression1,
                             std::string_view progression2 = {});
    void AddAdEvent(AdAction action, AdKind kind, std::string_view adNetwork, std::string_view placement);

    // Fields sent with every batch before "Events", e.g. the project's number and credential.
    void SetCollectorFields(std::vector<std::pair<std::string, std::string>> fields);

    // Waits until every queued event is in the file (and, with a collector, one post was tried).
    void Flush();
    // Events the collector accepted in this run.
    std::int64_t Posted() const;
    std::filesystem::path FilePath() const { return file; }
    // Events dropped for the cap, over every run that used this file.
    std::int64_t Dropped() const;
    // Events accepted in this run.
    std::int64_t Accepted() const { return sequence; }

    void EndFrame() override;
    void Shutdown() override;

private:
    void Enqueue(std::string line);
    void WriterLoop();
    void Append(const std::string& batch);
    bool PostBatch();

    bool initialized = false;
    std::filesystem::path file;
    std::uintmax_t maxBytes = 0;
    std::int64_t sequence = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<std::string> queue;
    bool writing = false;
    bool stopping = false;
    std::int64_t dropped = 0;
    std::string writeError; // left by the writer, logged on the main thread
    std::string collector;
    std::vector<std::pair<std::string, std::string>> collectorFields;
    std::size_t batchSize = 50;
    double retrySeconds = 30.0;
    std::chrono::steady_clock::time_point nextTry{};
    std::int64_t posted = 0;
    std::int64_t waiting = 0; // events in the file not yet posted (the writer's own count)
    bool postPending = false; // a post is due (at start-up, on Flush)
    std::thread writer;
};

} // namespace platform
