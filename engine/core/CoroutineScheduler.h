// The world's coroutine scheduler. Waiting routines cost nothing per frame until they are due:
// timed waits sit in two timer wheels (game time, real time), the rest in lists that are only touched
// when they are signalled. The frame loop resumes everything that is due in the order the routines were
// started. Engine services that complete waits (web requests, scene loads) Park a routine and
// Signal its ticket later.
#pragma once

#include <array>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Coroutine.h"

namespace engine {

class Behaviour;
struct TimeState;

class CoroutineScheduler {
public:
    struct Ticket {
        std::uint32_t slot = 0;
        std::uint32_t serial = 0;
    };

    CoroutineScheduler();
    ~CoroutineScheduler();
    CoroutineScheduler(const CoroutineScheduler&) = delete;
    CoroutineScheduler& operator=(const CoroutineScheduler&) = delete;

    // Runs the routine at once up to its first wait. `tag` marks timed calls (Invoke) for CancelInvoke.
    CoroutineHandle Start(Behaviour& owner, Coroutine routine, std::uint64_t tag = 0);
    void Stop(CoroutineHandle handle);
    void StopAll(Behaviour& owner);
    // The owner is going away: stop its routines and forget it (a routine that is on the stack right
    // now finishes its current step without an owner).
    void Detach(Behaviour& owner);
    void StopTagged(Behaviour& owner, std::uint64_t tag);
    bool IsTagged(const Behaviour& owner, std::uint64_t tag) const;
    bool IsRunning(CoroutineHandle handle) const;

    // For awaiters: the routine of `h` is suspended at `h` until woken with the returned ticket.
    Ticket Park(Coroutine::Handle h);
    void WakeAt(Ticket ticket, double due, bool realtime);
    void WakeNextFrame(Ticket ticket);
    void WakeEndOfFrame(Ticket ticket);
    void WakeWhen(Ticket ticket, const std::function<bool()>* predicate);
    // Resumes the routine in the next coroutine pass; stale tickets are ignored.
    void Signal(Ticket ticket);
    bool IsLive(Ticket ticket) const;

    // Called by the frame loop: at the start of each frame (so that waits registered during the frame
    // carry its number and resume in a later one), then for the coroutine pass and the frame's end.
    void BeginFrame(std::int64_t frame);
    void ResumeDue(const TimeState& time);
    void ResumeEndOfFrame();

    // Called by the final awaiter of a top-level routine.
    void OnRootFinished(std::uint32_t slot);
    std::size_t ActiveCount() const { return active; }
    // Destroys every routine (world shutdown).
    void Clear();

private:
    struct Slot {
        Coroutine::Handle root;
        std::coroutine_handle<> parked;
        Behaviour* owner = nullptr;
        std::uint64_t startSeq = 0;
        std::uint64_t tag = 0;
        std::uint32_t generation = 1;
        std::uint32_t serial = 0;
        std::uint32_t nextFree = 0;
        int running = 0;
        bool inUse = false;
        bool killRequested = false;
        bool finished = false;
    };
    struct Timed {
        double due;
        std::int64_t frame;
        Ticket ticket;
    };
    struct TimedLater {
        bool operator()(const Timed& a, const Timed& b) const { return a.due > b.due; }
    };
    // Timed waits of one clock. The next kWheelBuckets / kBucketsPerSecond seconds are a ring of
    // buckets, each holding the waits due in its slice of time in no particular order (resumes are
    // sorted by start order anyway); a frame looks only at the buckets its clock has reached, so a
    // due wait costs O(1) to file and to find, where a heap paid O(log n) branchy sifts on both ends.
    // Waits beyond the ring sit in a heap and move into the ring as its horizon reaches them.
    static constexpr std::int64_t kWheelBuckets = 512; // a power of two
    static constexpr double kBucketsPerSecond = 64.0;  // about one frame per bucket at 60 fps
    // A bucket is a chain of fixed-size chunks from the wheel's pool: memory follows the waits that
    // exist now (not the most a bucket ever held, beyond one chunk) and a warm wheel never allocates.
    static constexpr std::uint32_t kChunkWaits = 15;
    struct TimerChunk {
        Timed waits[kChunkWaits];
        std::uint32_t count = 0;
        std::int32_t next = -1;
    };
    struct TimerWheel {
        std::vector<TimerChunk> chunks;
        std::int32_t freeChunks = -1;
        TimerWheel() {
            head.fill(-1);
            tail.fill(-1);
        }
        std::array<std::int32_t, kWheelBuckets> head; // per bucket: first and last chunk, -1 when empty
        std::array<std::int32_t, kWheelBuckets> tail;
        std::vector<Timed> later; // a min-heap on due
        std::int64_t cursor = 0;  // no bucket before this one holds a wait
        bool used = false;        // a wait was ever filed in the ring (else a pass skips the scan)
    };
    static void Place(TimerWheel& wheel, const Timed& timed, std::int64_t bucket);
    static std::int32_t AddChunk(TimerWheel& wheel, std::size_t bucket);
    void AddLater(TimerWheel& wheel, const Timed& timed);
    void CollectBucket(TimerWheel& wheel, std::size_t bucket, double now, std::int64_t frame);
    struct Polled {
        Ticket ticket;
        const std::function<bool()>* predicate;
    };
    struct Ready {
        std::uint64_t startSeq;
        Ticket ticket;
    };

    void Resume(Ticket ticket);
    void Kill(std::uint32_t slot);
    void Finish(std::uint32_t slot);
    void AddTimed(TimerWheel& wheel, const Timed& timed);
    void CollectDue(TimerWheel& wheel, double now, std::int64_t frame);
    void CollectList(std::vector<Ticket>& list, std::vector<Ticket>& scratch);

    std::vector<Slot> slots;
    std::uint32_t freeHead = 0;
    std::size_t active = 0;
    std::uint64_t nextStartSeq = 1;
    std::int64_t currentFrame = 0;

    TimerWheel gameTimers;
    TimerWheel realTimers;
    std::vector<Ticket> nextFrame;        // due in this frame's pass
    std::vector<Ticket> nextFramePending; // registered during this frame: due in the next one
    std::vector<Ticket> endOfFrame;
    std::vector<Ticket> signalled;
    std::vector<Polled> polled;
    std::vector<Ticket> scratch;
    std::vector<Ready> ready;
};

} // namespace engine
