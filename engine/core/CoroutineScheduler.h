// The world's coroutine scheduler. Waiting routines cost nothing per frame until they are due:
// timed waits sit in two heaps (game time, real time), the rest in lists that are only touched when
// they are signalled. The frame loop resumes everything that is due in the order the routines were
// started. Engine services that complete waits (web requests, scene loads) Park a routine and
// Signal its ticket later.
#pragma once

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

    // Called by the frame loop.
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
        std::uint64_t startSeq;
        Ticket ticket;
    };
    struct TimedLater {
        bool operator()(const Timed& a, const Timed& b) const {
            if (a.due != b.due) {
                return a.due > b.due;
            }
            if (a.frame != b.frame) {
                return a.frame > b.frame;
            }
            return a.startSeq > b.startSeq;
        }
    };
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
    void PopDue(std::vector<Timed>& heap, double now, std::int64_t frame);
    void CollectList(std::vector<Ticket>& list, std::vector<Ticket>& scratch);

    std::vector<Slot> slots;
    std::uint32_t freeHead = 0;
    std::size_t active = 0;
    std::uint64_t nextStartSeq = 1;
    std::int64_t currentFrame = 0;

    std::vector<Timed> gameHeap;
    std::vector<Timed> realHeap;
    std::vector<Ticket> nextFrame;
    std::vector<Ticket> endOfFrame;
    std::vector<Ticket> signalled;
    std::vector<Polled> polled;
    std::vector<Ticket> scratch;
    std::vector<Ready> ready;
};

} // namespace engine
