/*
 * Turns game events into single-line JSON records and moves them through an in-memory queue into a
 * capped file, and from there in batches to a collector by HTTP post. After Initialize has read
 * what an earlier run left behind, one writer thread does the file and network work, so adding an
 * event costs the caller a string and a short lock. Events stay in the file until a post is
 * accepted or the cap pushes out the oldest. The mutex guards the state both sides share, and the
 * writer's errors reach the log through EndFrame.
 */
#include "platform/analytics/AnalyticsAgent.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequestState.h"
#include "engine/net/WWWForm.h"
#include "engine/util/AtomicFile.h"
#include "platform/analytics/AnalyticsSetup.h"

namespace platform {

namespace {

// Appends text as a quoted JSON string. Escaping line breaks also keeps every event on one
// physical line, which the rest of the code relies on when it counts '\n' as events and cuts the
// file at line ends.
void AppendEscaped(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Returns an object that is still open: the caller adds its own fields and must finish with a
// closing brace and a newline. The time is wall-clock milliseconds, so it can jump when the system
// clock is changed; seq gives the order of creation.
std::string Head(std::int64_t sequence, std::string_view category) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::string line;
    line.reserve(160);
    line += "{\"seq\":";
    line += std::to_string(sequence);
    line += ",\"time_ms\":";
    line += std::to_string(ms);
    line += ",\"category\":";
    AppendEscaped(line, category);
    return line;
}

// Appends to the whole name instead of replacing the extension: "events.log" gives
// "events.log.dropped", next to the event file.
std::filesystem::path DroppedFile(const std::filesystem::path& file) {
    std::filesystem::path sidecar = file;
    sidecar += ".dropped";
    return sidecar;
}

} // namespace

std::string_view ToString(ProgressionStatus status) {
    switch (status) {
    case ProgressionStatus::Start:
        return "Start";
    case ProgressionStatus::Complete:
        return "Complete";
    case ProgressionStatus::Fail:
        return "Fail";
    }
    // Reached only by a value outside the enumerators, which is reported as Start.
    return "Start";
}

std::string_view ToString(AdAction action) {
    return action == AdAction::Show ? "Show" : "Clicked";
}

std::string_view ToString(AdKind kind) {
    switch (kind) {
    case AdKind::Banner:
        return "Banner";
    case AdKind::Interstitial:
        return "Interstitial";
    case AdKind::OfferWall:
        return "OfferWall";
    case AdKind::Video:
        return "Video";
    case AdKind::RewardedVideo:
        return "RewardedVideo";
    }
    return "Banner";
}

AnalyticsAgent& AnalyticsAgent::Get() {
    return engine::World::Require().Service<AnalyticsAgent>();
}

AnalyticsAgent::~AnalyticsAgent() {
    Shutdown();
}

// Only the first call has an effect. The limits are clamped to at least 256 bytes for the file,
// one event for a batch and zero seconds between tries.
void AnalyticsAgent::Initialize(const AnalyticsSetup& setup) {
    if (initialized) {
        return;
    }
    initialized = true;
    file = engine::World::Require().PersistentDataPath() / setup.FileName;
    maxBytes = static_cast<std::uintmax_t>(std::max<int32_t>(setup.MaxFileBytes, 256));
    collector = setup.CollectorURL;
    batchSize = static_cast<std::size_t>(std::max<int32_t>(setup.BatchSize, 1));
    retrySeconds = std::max(0.0f, setup.RetrySeconds);
    postPending = !collector.empty(); // events of an earlier run may be waiting
    // Events left in the file count towards the first batch: with 8 left over and a batch size of
    // 10, two new ones make a post due.
    if (const auto kept = engine::ReadFile(file)) {
        waiting = static_cast<std::int64_t>(std::count(kept->begin(), kept->end(), '\n'));
    }
    if (const auto text = engine::ReadFile(DroppedFile(file))) {
        try {
            dropped = std::stoll(*text);
        } catch (const std::exception&) {
            dropped = 0; // an unreadable count starts again
        }
    }
    // Started last, because the thread reads the file path, the limits and the collector without
    // taking the lock.
    writer = std::thread([this] { WriterLoop(); });
}

void AnalyticsAgent::AddProgressionEvent(ProgressionStatus status, std::string_view progression1,
                                         std::string_view progression2) {
    if (!initialized) {
        return;
    }
    std::string line = Head(++sequence, "progression");
    line += ",\"status\":";
    AppendEscaped(line, ToString(status));
    line += ",\"progression\":[";
    AppendEscaped(line, progression1);
    // An empty second level is left out, so the array holds one or two entries.
    if (!progression2.empty()) {
        line += ',';
        AppendEscaped(line, progression2);
    }
    line += "]}\n";
    Enqueue(std::move(line));
}

void AnalyticsAgent::AddAdEvent(AdAction action, AdKind kind, std::string_view adNetwork,
                                std::string_view placement) {
    if (!initialized) {
        return;
    }
    std::string line = Head(++sequence, "ads");
    line += ",\"action\":";
    AppendEscaped(line, ToString(action));
    line += ",\"adType\":";
    AppendEscaped(line, ToString(kind));
    line += ",\"adNetwork\":";
    AppendEscaped(line, adNetwork);
    line += ",\"placement\":";
    AppendEscaped(line, placement);
    line += "}\n";
    Enqueue(std::move(line));
}

// The lock is released before the notify, so the woken writer does not immediately block on a
// mutex the caller still holds.
void AnalyticsAgent::Enqueue(std::string line) {
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(line));
    }
    wake.notify_one();
}

void AnalyticsAgent::SetCollectorFields(std::vector<std::pair<std::string, std::string>> fields) {
    std::lock_guard lock(mutex);
    collectorFields = std::move(fields);
}

// Blocks until the queue is written and the requested post attempt is over, which can include
// network waits. It promises an attempt, not delivery: a refused batch stays in the file. Without
// a running writer it returns at once.
void AnalyticsAgent::Flush() {
    {
        std::lock_guard lock(mutex);
        postPending = postPending || !collector.empty();
    }
    wake.notify_one();
    std::unique_lock lock(mutex);
    drained.wait(lock, [this] { return !writer.joinable() || (queue.empty() && !writing && !postPending); });
}

std::int64_t AnalyticsAgent::Posted() const {
    std::lock_guard lock(mutex);
    return posted;
}

std::int64_t AnalyticsAgent::Dropped() const {
    std::lock_guard lock(mutex);
    return dropped;
}

// Can be called again, as the destructor does after an explicit call, since a joined thread is no
// longer joinable. The join is needed because destroying a std::thread that is still joinable
// terminates the program.
void AnalyticsAgent::Shutdown() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (writer.joinable()) {
        writer.join();
    }
    drained.notify_all();
}

void AnalyticsAgent::WriterLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty() || postPending; });
        // A stop does not discard queued events: they are written in one more round first. A post
        // that is merely pending is given up, and its events wait in the file for the next run.
        if (queue.empty() && (stopping || !postPending)) {
            break; // stopping, with everything written
        }
        std::string batch;
        while (!queue.empty()) {
            batch += queue.front();
            queue.pop_front();
        }
        // Set in the same locked section that empties the queue and clears postPending, so Flush
        // cannot see both empty and return while this round is still working.
        writing = true;
        const bool asked = std::exchange(postPending, false);
        // File and network work run unlocked, so callers can keep adding events during a slow
        // post.
        lock.unlock();
        if (!batch.empty()) {
            waiting += static_cast<std::int64_t>(std::count(batch.begin(), batch.end(), '\n'));
            Append(batch);
        }
        // Batches, not a post per frame: a full batch, or when asked (start-up, Flush).
        const bool due = asked || waiting >= static_cast<std::int64_t>(batchSize);
        // The request flag is already used up here, so a request made before nextTry is skipped,
        // not remembered. A full batch stays due and is tried again in a later round.
        if (!collector.empty() && due && std::chrono::steady_clock::now() >= nextTry) {
            while (PostBatch()) {
            }
        }
        lock.lock();
        writing = false;
        drained.notify_all();
    }
}

// Runs on the writer thread only.
void AnalyticsAgent::Append(const std::string& batch) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::exists(file, ec) ? std::filesystem::file_size(file, ec) : 0;
    // The error is tested first because file_size returns the largest possible value when it
    // fails. A file that does not exist counts as size 0.
    if (!ec && size + batch.size() <= maxBytes) {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << batch;
        if (!out) {
            std::lock_guard lock(mutex);
            writeError = "AnalyticsAgent: cannot append to " + file.string();
        }
        return;
    }
    // Over the cap: keep the newest whole lines that fit, oldest dropped first.
    std::string all = engine::ReadFile(file).value_or("");
    all += batch;
    std::vector<std::string_view> lines;
    std::string_view rest(all);
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::size_t len = nl == std::string_view::npos ? rest.size() : nl + 1;
        lines.push_back(rest.substr(0, len));
        rest.remove_prefix(len);
    }
    std::size_t keepFrom = lines.size();
    std::uintmax_t kept = 0;
    // Walks back from the newest line. With a cap of 256 and three lines of 100 bytes, it takes
    // two (200), stops as 300 would not fit, and leaves keepFrom at 1, the number of lines
    // dropped. If the newest line alone exceeds the cap, nothing is kept.
    while (keepFrom > 0 && kept + lines[keepFrom - 1].size() <= maxBytes) {
        kept += lines[--keepFrom].size();
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(kept));
    for (std::size_t i = keepFrom; i < lines.size(); ++i) {
        text += lines[i];
    }
    std::int64_t total = 0;
    {
        std::lock_guard lock(mutex);
        dropped += static_cast<std::int64_t>(keepFrom);
        // The new batch was added to waiting before this call, so dropped lines are subtracted
        // whether they came from the file or from the batch.
        waiting = std::max<std::int64_t>(0, waiting - static_cast<std::int64_t>(keepFrom));
        total = dropped;
    }
    std::string why;
    if (!engine::WriteFileAtomic(file, text, &why) ||
        !engine::WriteFileAtomic(DroppedFile(file), std::to_string(total), &why)) {
        std::lock_guard lock(mutex);
        writeError = "AnalyticsAgent: cannot write " + file.string() + ": " + why;
    }
}

void AnalyticsAgent::EndFrame() {
    std::string error;
    {
        std::lock_guard lock(mutex);
        // Taking the text and clearing it in one step logs each failure once. There is a single
        // slot, so of several failures between two frames the last one is reported.
        error = std::exchange(writeError, {});
    }
    // The engine log belongs to the main thread: the writer leaves its failure here.
    if (!error.empty()) {
        engine::Debug::LogError(error);
    }
}

} // namespace platform

namespace platform {

// Runs on the writer thread only: the oldest events of the file, at most one batch, in one post.
// True when it was accepted and more events wait.
bool AnalyticsAgent::PostBatch() {
    std::string all = engine::ReadFile(file).value_or("");
    std::size_t end = 0;
    // Moves end past at most batchSize whole lines. With a batch size of 2 and five events
    // waiting, successive calls post 2, 2 and 1, and the last returns false because nothing
    // remains.
    for (std::size_t lines = 0; lines < batchSize && end < all.size(); ++lines) {
        const std::size_t nl = all.find('\n', end);
        end = nl == std::string::npos ? all.size() : nl + 1;
    }
    if (end == 0) {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    {
        std::lock_guard lock(mutex);
        // Copied so that the lock is not held during the post; fields set meanwhile apply from the
        // next batch on.
        fields = collectorFields;
    }
    engine::WWWForm form;
    for (auto& [name, value] : fields) {
        form.AddField(std::move(name), std::move(value));
    }
    form.AddField("Events", all.substr(0, end));
    // One post, waited for here on the writer thread; no redirects, five seconds at most.
    const auto request = engine::HttpRequestState::Post(collector, form);
    engine::HttpClientSettings settings;
    settings.maxRedirects = 0;
    settings.connectTimeout = std::chrono::seconds(5);
    settings.totalTimeout = std::chrono::seconds(5);
    engine::HttpClient::SendBlocking(*request, settings);
    // Status 200 alone is not enough: the body must also begin with "Accepted", so some other page
    // answering with 200 does not cause events to be deleted.
    const bool accepted = request->result == engine::WebResult::Success && request->responseCode == 200 &&
                          request->Text().starts_with("Accepted");
    if (!accepted) {
        // Offline or refused: the events stay in the file (still under its cap) for a later try.
        nextTry = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(retrySeconds));
        return false;
    }
    // Only this thread writes the file, so it still holds what was read: drop what was posted.
    std::string why;
    if (!engine::WriteFileAtomic(file, std::string_view(all).substr(end), &why)) {
        std::lock_guard lock(mutex);
        writeError = "AnalyticsAgent: cannot write " + file.string() + ": " + why;
        return false;
    }
    const auto sent = std::count(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    waiting = std::max<std::int64_t>(0, waiting - sent);
    // posted is also read by Posted() from other threads, hence the lock.
    std::lock_guard lock(mutex);
    posted += sent;
    return end < all.size();
}

} // namespace platform
