// The world's coroutine scheduler. Waiting routines cost nothing per frame until they are due:
// timed waits sit in two timer wheels (game time, real time), the rest in lists that are only touched
// when they are signalled (the workings are private to CoroutineScheduler.cpp). The frame loop resumes
// everything that is due in the order the routines were started. Engine services that complete waits (web
// requests, scene loads) Park a routine and Signal its ticket later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

    // For awaiters: the routine is suspended at `routine.frame` until woken with the returned ticket.
    Ticket Park(SuspendedRoutine routine);
    void WakeAt(Ticket ticket, double due, bool realtime);
    void WakeNextFrame(Ticket ticket);
    void WakeEndOfFrame(Ticket ticket);
    void WakeWhen(Ticket ticket, const std::function<bool()>* predicate);
    // Resumes the routine in the next coroutine pass (this one, when signalled during it); stale
    // tickets are ignored.
    void Signal(Ticket ticket);
    bool IsLive(Ticket ticket) const;

    // Called by the frame loop: at the start of each frame (so that waits registered during the frame
    // carry its number and resume in a later one), then for the coroutine pass and the frame's end.
    void BeginFrame(std::int64_t frame);
    void ResumeDue(const TimeState& time);
    void ResumeEndOfFrame();

    // Called by the final awaiter of a top-level routine.
    void OnRootFinished(std::uint32_t slot);
    std::size_t ActiveCount() const;
    // Destroys every routine (world shutdown).
    void Clear();

    // The owner of the routine running in `slot` (null once it has none), for composed waits.
    Behaviour* OwnerOf(std::uint32_t slot) const;

private:
    // The slots, the timer wheels and the lists of waiting routines live in the .cpp file: the
    // scheduler is in every frame but few files need its workings.
    struct Impl;
    static std::vector<std::uint32_t>& RoutinesOf(Behaviour& owner);
    std::unique_ptr<Impl> impl;
};

} // namespace engine
