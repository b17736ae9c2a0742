#include "engine/core/CoroutineScheduler.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Composition.h"
#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

// --- awaiters ------------------------------------------------------------------------------------

std::coroutine_handle<> Coroutine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& promise = h.promise();
    if (promise.continuation) {
        return promise.continuation;
    }
    if (World* world = World::Current()) {
        world->Coroutines().OnRootFinished(promise.slot);
    }
    return std::noop_coroutine();
}

namespace {
// A wait's length often comes from float arithmetic on the engine's float deltas
// (2 * Time::unscaledDeltaTime()), so its last bits are noise: a clock that reaches the due time
// within them has reached it. Without this, a wait of exactly two frames' worth could take three.
// The slack (a microsecond and a millionth of the wait) is far below any frame's length.
double DueAfter(double now, double seconds) {
    const double slack = 1e-6 + (seconds > 0.0 ? seconds : 0.0) * 1e-6;
    return now + seconds - slack;
}
} // namespace

void WaitForSeconds::await_suspend(SuspendedRoutine h) {
    World& world = World::Require();
    auto& scheduler = world.Coroutines();
    scheduler.WakeAt(scheduler.Park(h), DueAfter(world.TimeValues().time, seconds), false);
}

void WaitForSecondsRealtime::await_suspend(SuspendedRoutine h) {
    World& world = World::Require();
    auto& scheduler = world.Coroutines();
    scheduler.WakeAt(scheduler.Park(h), DueAfter(world.TimeValues().realtimeSinceStartup, seconds), true);
}

void NextFrame::await_suspend(SuspendedRoutine h) {
    auto& scheduler = World::Require().Coroutines();
    scheduler.WakeNextFrame(scheduler.Park(h));
}

void WaitForEndOfFrame::await_suspend(SuspendedRoutine h) {
    auto& scheduler = World::Require().Coroutines();
    scheduler.WakeEndOfFrame(scheduler.Park(h));
}

void WaitUntil::await_suspend(SuspendedRoutine h) {
    auto& scheduler = World::Require().Coroutines();
    scheduler.WakeWhen(scheduler.Park(h), &predicate);
}

// --- composed waits ------------------------------------------------------------------------------

void detail::JoinState::PartEnded(std::size_t index, std::exception_ptr failure) {
    if (closed) {
        return; // the composed wait is gone or settled: nothing waits for this part any more
    }
    --remaining;
    if (failure) {
        if (!error) {
            error = std::move(failure);
        }
    } else if (first == kNone) {
        first = index;
    }
    if (parked && Decided()) {
        parked = false;
        if (World* world = World::Current()) {
            world->Coroutines().Signal(CoroutineScheduler::Ticket{ticketSlot, ticketSerial});
        }
    }
}

detail::ComposedWait::ComposedWait(std::shared_ptr<JoinState> joinState, std::vector<Coroutine> partRoutines)
    : join(std::move(joinState)), parts(std::move(partRoutines)) {
    join->remaining = parts.size();
}

detail::ComposedWait::~ComposedWait() {
    if (join) {
        join->closed = true;
        StopParts();
    }
}

bool detail::ComposedWait::await_suspend(SuspendedRoutine routine) {
    CoroutineScheduler& scheduler = World::Require().Coroutines();
    Behaviour* owner = scheduler.OwnerOf(routine.slot);
    if (owner == nullptr) {
        join->closed = true; // the routine is being stopped with its owner: nothing to wait for
        return false;
    }
    running.reserve(parts.size());
    for (Coroutine& part : parts) {
        running.push_back(scheduler.Start(*owner, std::move(part)));
        if (join->Decided()) {
            break; // the parts not started yet are destroyed unrun
        }
    }
    parts.clear();
    if (join->Decided()) {
        return false;
    }
    const CoroutineScheduler::Ticket ticket = scheduler.Park(routine);
    join->ticketSlot = ticket.slot;
    join->ticketSerial = ticket.serial;
    join->parked = true;
    return true;
}

void detail::ComposedWait::StopParts() {
    if (World* world = World::Current()) {
        CoroutineScheduler& scheduler = world->Coroutines();
        for (CoroutineHandle handle : running) {
            scheduler.Stop(handle); // stale handles (parts that ended) are ignored
        }
    }
    running.clear();
}

void detail::ComposedWait::Settle() {
    join->closed = true;
    join->parked = false;
    StopParts();
    if (join->error) {
        std::rethrow_exception(join->error);
    }
}

// --- scheduler -----------------------------------------------------------------------------------

struct CoroutineScheduler::Impl {
    using Ticket = CoroutineScheduler::Ticket;

    CoroutineHandle Start(Behaviour& owner, Coroutine routine, std::uint64_t tag);
    void Stop(CoroutineHandle handle);
    void StopAll(Behaviour& owner);
    void Detach(Behaviour& owner);
    void StopTagged(Behaviour& owner, std::uint64_t tag);
    bool IsTagged(const Behaviour& owner, std::uint64_t tag) const;
    bool IsRunning(CoroutineHandle handle) const;
    Ticket Park(std::uint32_t slot, std::coroutine_handle<> frame);
    void WakeAt(Ticket ticket, double due, bool realtime);
    void WakeNextFrame(Ticket ticket);
    void WakeEndOfFrame(Ticket ticket);
    void WakeWhen(Ticket ticket, const std::function<bool()>* predicate);
    void Signal(Ticket ticket);
    bool IsLive(Ticket ticket) const;
    void BeginFrame(std::int64_t frame);
    void ResumeDue(const TimeState& time);
    void ResumeEndOfFrame();
    void OnRootFinished(std::uint32_t slot);
    void Clear();
    void ResumeReady();

    Impl() { slots.resize(1); } // slot 0 means "no routine"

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

void CoroutineScheduler::Impl::Clear() {
    for (std::uint32_t i = 1; i < slots.size(); ++i) {
        if (slots[i].inUse && slots[i].running == 0) {
            Finish(i);
        }
    }
}

CoroutineHandle CoroutineScheduler::Impl::Start(Behaviour& owner, Coroutine routine, std::uint64_t tag) {
    Coroutine::Handle root = routine.Release();
    if (!root) {
        return {};
    }
    std::uint32_t index = freeHead;
    if (index != 0) {
        freeHead = slots[index].nextFree;
    } else {
        index = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    Slot& slot = slots[index];
    slot.root = root;
    slot.parked = root;
    slot.owner = &owner;
    slot.startSeq = nextStartSeq++;
    slot.tag = tag;
    slot.inUse = true;
    slot.killRequested = false;
    slot.finished = false;
    slot.running = 0;
    ++active;
    root.promise().slot = index;
    RoutinesOf(owner).push_back(index);

    const CoroutineHandle handle{index, slot.generation};
    Resume(Ticket{index, ++slot.serial});
    return handle;
}

bool CoroutineScheduler::Impl::IsRunning(CoroutineHandle handle) const {
    return handle.slot != 0 && handle.slot < slots.size() && slots[handle.slot].inUse &&
           slots[handle.slot].generation == handle.generation && !slots[handle.slot].killRequested;
}

void CoroutineScheduler::Impl::Stop(CoroutineHandle handle) {
    if (IsRunning(handle)) {
        Kill(handle.slot);
    }
}

void CoroutineScheduler::Impl::StopAll(Behaviour& owner) {
    // The owner's list is taken whole, so that finishing each routine does not search it (stopping
    // n routines stays linear). A routine on the stack right now stays listed until it finishes;
    // routines that destructors start meanwhile join the fresh list.
    std::vector<std::uint32_t> owned;
    owned.swap(RoutinesOf(owner));
    for (std::uint32_t index : owned) {
        Slot& slot = slots[index];
        if (!slot.inUse || slot.owner != &owner) {
            continue;
        }
        if (slot.running > 0) {
            slot.killRequested = true;
            RoutinesOf(owner).push_back(index);
            continue;
        }
        slot.owner = nullptr; // already off the owner's list
        Finish(index);
    }
}

void CoroutineScheduler::Impl::Detach(Behaviour& owner) {
    StopAll(owner);
    for (std::uint32_t index : RoutinesOf(owner)) {
        if (slots[index].owner == &owner) {
            slots[index].owner = nullptr;
        }
    }
    RoutinesOf(owner).clear();
}

void CoroutineScheduler::Impl::StopTagged(Behaviour& owner, std::uint64_t tag) {
    const std::vector<std::uint32_t> owned = RoutinesOf(owner);
    for (std::uint32_t index : owned) {
        const Slot& slot = slots[index];
        if (slot.inUse && slot.owner == &owner && (tag == 0 ? slot.tag != 0 : slot.tag == tag)) {
            Kill(index);
        }
    }
}

bool CoroutineScheduler::Impl::IsTagged(const Behaviour& owner, std::uint64_t tag) const {
    for (std::uint32_t index : RoutinesOf(const_cast<Behaviour&>(owner))) {
        const Slot& slot = slots[index];
        if (slot.inUse && !slot.killRequested && (tag == 0 ? slot.tag != 0 : slot.tag == tag)) {
            return true;
        }
    }
    return false;
}

void CoroutineScheduler::Impl::Kill(std::uint32_t index) {
    Slot& slot = slots[index];
    if (slot.running > 0) {
        // The routine is on the stack right now: it stops at its next wait, when Resume returns.
        slot.killRequested = true;
        return;
    }
    Finish(index);
}

void CoroutineScheduler::Impl::Finish(std::uint32_t index) {
    Slot& slot = slots[index];
    if (!slot.inUse) {
        return;
    }
    Coroutine::Handle root = slot.root;
    Behaviour* owner = slot.owner;
    const bool reportError = slot.finished && !slot.killRequested;
    slot.inUse = false;
    slot.root = {};
    slot.parked = {};
    slot.owner = nullptr;
    ++slot.serial;
    ++slot.generation;
    --active;
    if (owner != nullptr) {
        auto& owned = RoutinesOf(*owner);
        owned.erase(std::remove(owned.begin(), owned.end(), index), owned.end());
    }
    if (root) {
        if (reportError && root.promise().exception) {
            try {
                std::rethrow_exception(root.promise().exception);
            } catch (const std::exception& e) {
                Debug::LogError(std::string("Exception in a coroutine: ") + e.what());
            } catch (...) {
                Debug::LogError("Exception in a coroutine");
            }
        }
        // Destroying the root also destroys nested routines it was awaiting; their locals' destructors
        // may start or stop other routines, so the slot is released first.
        root.destroy();
    }
    slots[index].nextFree = freeHead;
    freeHead = index;
}

void CoroutineScheduler::Impl::OnRootFinished(std::uint32_t index) {
    if (index < slots.size() && slots[index].inUse) {
        slots[index].finished = true;
    }
}

CoroutineScheduler::Ticket CoroutineScheduler::Impl::Park(std::uint32_t index,
                                                          std::coroutine_handle<> frame) {
    Slot& slot = slots[index];
    slot.parked = frame;
    return Ticket{index, ++slot.serial};
}

bool CoroutineScheduler::Impl::IsLive(Ticket ticket) const {
    if (ticket.slot == 0 || ticket.slot >= slots.size()) {
        return false;
    }
    const Slot& slot = slots[ticket.slot];
    return slot.inUse && slot.serial == ticket.serial && !slot.killRequested;
}

void CoroutineScheduler::Impl::WakeNextFrame(Ticket ticket) {
    nextFramePending.push_back(ticket);
}

void CoroutineScheduler::Impl::WakeEndOfFrame(Ticket ticket) {
    endOfFrame.push_back(ticket);
}

void CoroutineScheduler::Impl::WakeWhen(Ticket ticket, const std::function<bool()>* predicate) {
    polled.push_back(Polled{ticket, predicate});
}

void CoroutineScheduler::Impl::Signal(Ticket ticket) {
    if (IsLive(ticket)) {
        signalled.push_back(ticket);
    }
}

namespace {
// The wheel bucket of a due time; times too far away for any ring (and infinity) get kNever, the
// past and NaN get 0 (due at the next look, as the heap had them).
constexpr std::int64_t kNever = std::int64_t{1} << 60;
std::int64_t BucketOf(double due, double bucketsPerSecond) {
    const double scaled = due * bucketsPerSecond;
    if (!(scaled >= 0.0)) {
        return 0;
    }
    return scaled < static_cast<double>(kNever) ? static_cast<std::int64_t>(scaled) : kNever;
}
} // namespace

// Filing a wait is on the path of every timed resume: the common case (room in the bucket's last
// chunk) is inlined into its callers, the rest is out of line.
inline void CoroutineScheduler::Impl::Place(TimerWheel& wheel, const Timed& timed, std::int64_t bucket) {
    const auto at = static_cast<std::size_t>(bucket & (kWheelBuckets - 1));
    std::int32_t last = wheel.tail[at];
    if (last < 0 || wheel.chunks[static_cast<std::size_t>(last)].count == kChunkWaits) [[unlikely]] {
        last = AddChunk(wheel, at);
    }
    TimerChunk& chunk = wheel.chunks[static_cast<std::size_t>(last)];
    chunk.waits[chunk.count++] = timed;
    wheel.used = true;
}

inline void CoroutineScheduler::Impl::AddTimed(TimerWheel& wheel, const Timed& timed) {
    // Overdue waits go to the first bucket the next pass looks at.
    const std::int64_t bucket = std::max(wheel.cursor, BucketOf(timed.due, kBucketsPerSecond));
    if (bucket - wheel.cursor < kWheelBuckets) [[likely]] {
        Place(wheel, timed, bucket);
        return;
    }
    AddLater(wheel, timed);
}

void CoroutineScheduler::Impl::WakeAt(Ticket ticket, double due, bool realtime) {
    AddTimed(realtime ? realTimers : gameTimers, Timed{due, currentFrame, ticket});
}

std::int32_t CoroutineScheduler::Impl::AddChunk(TimerWheel& wheel, std::size_t at) {
    const std::int32_t last = wheel.tail[at];
    std::int32_t fresh = wheel.freeChunks;
    if (fresh >= 0) {
        wheel.freeChunks = wheel.chunks[static_cast<std::size_t>(fresh)].next;
    } else {
        fresh = static_cast<std::int32_t>(wheel.chunks.size());
        wheel.chunks.emplace_back();
    }
    wheel.chunks[static_cast<std::size_t>(fresh)].count = 0;
    wheel.chunks[static_cast<std::size_t>(fresh)].next = -1;
    if (last < 0) {
        wheel.head[at] = fresh;
    } else {
        wheel.chunks[static_cast<std::size_t>(last)].next = fresh;
    }
    wheel.tail[at] = fresh;
    return fresh;
}

void CoroutineScheduler::Impl::CollectBucket(TimerWheel& wheel, std::size_t at, double now,
                                             std::int64_t frame) {
    const std::int32_t first = wheel.head[at];
    if (first < 0 || wheel.chunks[static_cast<std::size_t>(first)].count == 0) {
        return; // never used, or only the bucket's own empty chunk (filled from the front)
    }
    // Waits that stay are packed towards the front of the chain; the chunks left over go back to
    // the pool, except the first: a bucket keeps one chunk, so that filing into it again (a routine
    // that waits every frame, the next lap of the ring) takes nothing from the pool. Nothing is
    // added to the wheel meanwhile, so references into `chunks` hold.
    std::int32_t write = first;
    std::uint32_t written = 0;
    for (std::int32_t read = first; read >= 0;) {
        TimerChunk& chunk = wheel.chunks[static_cast<std::size_t>(read)];
        for (std::uint32_t i = 0; i < chunk.count; ++i) {
            const Timed t = chunk.waits[i];
            if (!IsLive(t.ticket)) {
                continue;
            }
            // A wait registered in this very frame resumes in a later one, even when already due.
            if (!(t.due > now) && t.frame < frame) {
                const Slot& slot = slots[t.ticket.slot];
                // The frame of a routine that waited long is cold: start fetching it now, so that the
                // misses of many due routines overlap instead of queueing behind each resume.
                __builtin_prefetch(slot.parked.address());
                ready.push_back(Ready{slot.startSeq, t.ticket});
                continue;
            }
            if (written == kChunkWaits) {
                wheel.chunks[static_cast<std::size_t>(write)].count = written;
                write = wheel.chunks[static_cast<std::size_t>(write)].next;
                written = 0;
            }
            wheel.chunks[static_cast<std::size_t>(write)].waits[written++] = t;
        }
        read = chunk.next;
    }
    TimerChunk& end = wheel.chunks[static_cast<std::size_t>(write)];
    std::int32_t spare = end.next;
    end.count = written; // nothing kept: `write` is still the first chunk, now empty
    end.next = -1;
    wheel.tail[at] = write;
    while (spare >= 0) {
        TimerChunk& chunk = wheel.chunks[static_cast<std::size_t>(spare)];
        const std::int32_t next = chunk.next;
        chunk.next = wheel.freeChunks;
        wheel.freeChunks = spare;
        spare = next;
    }
}

void CoroutineScheduler::Impl::AddLater(TimerWheel& wheel, const Timed& timed) {
    // Stopped routines leave their far-away waits behind; sweep them once they are the majority, so
    // that starting and stopping long waits cannot grow the heap without bound.
    auto& later = wheel.later;
    if (later.size() >= 64 && later.size() > 2 * active) {
        std::erase_if(later, [this](const Timed& t) { return !IsLive(t.ticket); });
        std::make_heap(later.begin(), later.end(), TimedLater{});
    }
    later.push_back(timed);
    std::push_heap(later.begin(), later.end(), TimedLater{});
}

void CoroutineScheduler::Impl::CollectDue(TimerWheel& wheel, double now, std::int64_t frame) {
    const std::int64_t nowBucket = std::max(wheel.cursor, BucketOf(now, kBucketsPerSecond));
    // Waits the ring's horizon has reached leave the heap first, so a long frame still finds them.
    auto& later = wheel.later;
    while (!later.empty() && BucketOf(later.front().due, kBucketsPerSecond) - nowBucket < kWheelBuckets) {
        const Timed moved = later.front();
        std::pop_heap(later.begin(), later.end(), TimedLater{});
        later.pop_back();
        if (IsLive(moved.ticket)) {
            // Straight into its bucket: the scan below covers it if it is due by now.
            Place(wheel, moved, BucketOf(moved.due, kBucketsPerSecond));
        }
    }
    if (wheel.used) {
        // Only the buckets the clock reached since the last pass (all of them after a very long frame).
        const std::int64_t last = std::min(nowBucket, wheel.cursor + kWheelBuckets - 1);
        for (std::int64_t b = wheel.cursor; b <= last; ++b) {
            CollectBucket(wheel, static_cast<std::size_t>(b & (kWheelBuckets - 1)), now, frame);
        }
    }
    wheel.cursor = nowBucket;
}

void CoroutineScheduler::Impl::CollectList(std::vector<Ticket>& list, std::vector<Ticket>& spare) {
    spare.clear();
    std::swap(list, spare); // waits added while resuming go to the fresh list, for the next pass
    for (const Ticket& ticket : spare) {
        if (IsLive(ticket)) {
            ready.push_back(Ready{slots[ticket.slot].startSeq, ticket});
        }
    }
}

void CoroutineScheduler::Impl::BeginFrame(std::int64_t frame) {
    currentFrame = frame;
    nextFrame.insert(nextFrame.end(), nextFramePending.begin(), nextFramePending.end());
    nextFramePending.clear();
}

void CoroutineScheduler::Impl::ResumeDue(const TimeState& time) {
    currentFrame = time.frameCount;
    ready.clear();
    CollectDue(gameTimers, time.time, currentFrame);
    CollectDue(realTimers, time.realtimeSinceStartup, currentFrame);
    CollectList(nextFrame, scratch);
    CollectList(signalled, scratch);
    for (std::size_t i = 0; i < polled.size();) {
        const Polled entry = polled[i];
        if (!IsLive(entry.ticket)) {
            polled[i] = polled.back();
            polled.pop_back();
            continue;
        }
        if ((*entry.predicate)()) {
            ready.push_back(Ready{slots[entry.ticket.slot].startSeq, entry.ticket});
            polled[i] = polled.back();
            polled.pop_back();
            continue;
        }
        ++i;
    }
    // Routines that resume every frame come back in start order already; skip the sort then.
    const auto byStart = [](const Ready& a, const Ready& b) { return a.startSeq < b.startSeq; };
    if (ready.size() > 1 && !std::is_sorted(ready.begin(), ready.end(), byStart)) {
        std::sort(ready.begin(), ready.end(), byStart);
    }
    ResumeReady();
    // Routines signalled by the pass itself (a composed wait decided by one of its parts) resume in
    // this same pass, after the rest; bounded, in case signals keep signalling.
    for (int round = 0; round < 8 && !signalled.empty(); ++round) {
        CollectList(signalled, scratch);
        if (ready.size() > 1 && !std::is_sorted(ready.begin(), ready.end(), byStart)) {
            std::sort(ready.begin(), ready.end(), byStart);
        }
        ResumeReady();
    }
}

void CoroutineScheduler::Impl::ResumeReady() {
    // Resuming may start routines and so grow `ready`'s sibling lists, never `ready` itself.
    for (std::size_t i = 0; i < ready.size(); ++i) {
        if (IsLive(ready[i].ticket)) {
            Resume(ready[i].ticket);
        }
    }
    ready.clear();
}

void CoroutineScheduler::Impl::ResumeEndOfFrame() {
    ready.clear();
    CollectList(endOfFrame, scratch);
    for (std::size_t i = 0; i < ready.size(); ++i) {
        if (IsLive(ready[i].ticket)) {
            Resume(ready[i].ticket);
        }
    }
    ready.clear();
}

void CoroutineScheduler::Impl::Resume(Ticket ticket) {
    const std::uint32_t index = ticket.slot;
    std::coroutine_handle<> target = slots[index].parked;
    slots[index].parked = {};
    ++slots[index].serial; // the ticket is spent
    ++slots[index].running;
    target.resume();
    // `slots` may have grown while the routine ran: index again.
    Slot& slot = slots[index];
    --slot.running;
    if (slot.running == 0 && (slot.finished || slot.killRequested)) {
        Finish(index);
    }
}

// --- the scheduler's face ------------------------------------------------------------------------

CoroutineScheduler::CoroutineScheduler() : impl(std::make_unique<Impl>()) {}

CoroutineScheduler::~CoroutineScheduler() {
    impl->Clear(); // frames destroyed here may still stop other routines through the scheduler
}

std::vector<std::uint32_t>& CoroutineScheduler::RoutinesOf(Behaviour& owner) {
    return owner.routineSlots;
}

CoroutineHandle CoroutineScheduler::Start(Behaviour& owner, Coroutine routine, std::uint64_t tag) {
    return impl->Start(owner, std::move(routine), tag);
}
void CoroutineScheduler::Stop(CoroutineHandle handle) {
    impl->Stop(handle);
}
void CoroutineScheduler::StopAll(Behaviour& owner) {
    impl->StopAll(owner);
}
void CoroutineScheduler::Detach(Behaviour& owner) {
    impl->Detach(owner);
}
void CoroutineScheduler::StopTagged(Behaviour& owner, std::uint64_t tag) {
    impl->StopTagged(owner, tag);
}
bool CoroutineScheduler::IsTagged(const Behaviour& owner, std::uint64_t tag) const {
    return impl->IsTagged(owner, tag);
}
bool CoroutineScheduler::IsRunning(CoroutineHandle handle) const {
    return impl->IsRunning(handle);
}
CoroutineScheduler::Ticket CoroutineScheduler::Park(SuspendedRoutine routine) {
    return impl->Park(routine.slot, routine.frame);
}
void CoroutineScheduler::WakeAt(Ticket ticket, double due, bool realtime) {
    impl->WakeAt(ticket, due, realtime);
}
void CoroutineScheduler::WakeNextFrame(Ticket ticket) {
    impl->WakeNextFrame(ticket);
}
void CoroutineScheduler::WakeEndOfFrame(Ticket ticket) {
    impl->WakeEndOfFrame(ticket);
}
void CoroutineScheduler::WakeWhen(Ticket ticket, const std::function<bool()>* predicate) {
    impl->WakeWhen(ticket, predicate);
}
void CoroutineScheduler::Signal(Ticket ticket) {
    impl->Signal(ticket);
}
bool CoroutineScheduler::IsLive(Ticket ticket) const {
    return impl->IsLive(ticket);
}
void CoroutineScheduler::BeginFrame(std::int64_t frame) {
    impl->BeginFrame(frame);
}
void CoroutineScheduler::ResumeDue(const TimeState& time) {
    impl->ResumeDue(time);
}
void CoroutineScheduler::ResumeEndOfFrame() {
    impl->ResumeEndOfFrame();
}
void CoroutineScheduler::OnRootFinished(std::uint32_t slot) {
    impl->OnRootFinished(slot);
}
std::size_t CoroutineScheduler::ActiveCount() const {
    return impl->active;
}
void CoroutineScheduler::Clear() {
    impl->Clear();
}
Behaviour* CoroutineScheduler::OwnerOf(std::uint32_t slot) const {
    if (slot == 0 || slot >= impl->slots.size() || !impl->slots[slot].inUse) {
        return nullptr;
    }
    return impl->slots[slot].owner;
}

} // namespace engine
