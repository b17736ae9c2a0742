#include "engine/core/CoroutineScheduler.h"

#include <algorithm>
#include <string>

#include "engine/core/Behaviour.h"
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

void WaitForSeconds::await_suspend(Coroutine::Handle h) {
    World& world = World::Require();
    auto& scheduler = world.Coroutines();
    scheduler.WakeAt(scheduler.Park(h), world.TimeValues().time + seconds, false);
}

void WaitForSecondsRealtime::await_suspend(Coroutine::Handle h) {
    World& world = World::Require();
    auto& scheduler = world.Coroutines();
    scheduler.WakeAt(scheduler.Park(h), world.TimeValues().realtimeSinceStartup + seconds, true);
}

void NextFrame::await_suspend(Coroutine::Handle h) {
    auto& scheduler = World::Require().Coroutines();
    scheduler.WakeNextFrame(scheduler.Park(h));
}

void WaitForEndOfFrame::await_suspend(Coroutine::Handle h) {
    auto& scheduler = World::Require().Coroutines();
    scheduler.WakeEndOfFrame(scheduler.Park(h));
}

void WaitUntil::await_suspend(Coroutine::Handle h) {
    auto& scheduler = World::Require().Coroutines();
    scheduler.WakeWhen(scheduler.Park(h), &predicate);
}

// --- scheduler -----------------------------------------------------------------------------------

CoroutineScheduler::CoroutineScheduler() {
    slots.resize(1); // slot 0 means "no routine"
}

CoroutineScheduler::~CoroutineScheduler() {
    Clear();
}

void CoroutineScheduler::Clear() {
    for (std::uint32_t i = 1; i < slots.size(); ++i) {
        if (slots[i].inUse && slots[i].running == 0) {
            Finish(i);
        }
    }
}

CoroutineHandle CoroutineScheduler::Start(Behaviour& owner, Coroutine routine, std::uint64_t tag) {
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
    owner.routineSlots.push_back(index);

    const CoroutineHandle handle{index, slot.generation};
    Resume(Ticket{index, ++slot.serial});
    return handle;
}

bool CoroutineScheduler::IsRunning(CoroutineHandle handle) const {
    return handle.slot != 0 && handle.slot < slots.size() && slots[handle.slot].inUse &&
           slots[handle.slot].generation == handle.generation && !slots[handle.slot].killRequested;
}

void CoroutineScheduler::Stop(CoroutineHandle handle) {
    if (IsRunning(handle)) {
        Kill(handle.slot);
    }
}

void CoroutineScheduler::StopAll(Behaviour& owner) {
    // Killing edits owner.routineSlots; work from a copy.
    const std::vector<std::uint32_t> owned = owner.routineSlots;
    for (std::uint32_t index : owned) {
        if (slots[index].inUse && slots[index].owner == &owner) {
            Kill(index);
        }
    }
}

void CoroutineScheduler::Detach(Behaviour& owner) {
    StopAll(owner);
    for (std::uint32_t index : owner.routineSlots) {
        if (slots[index].owner == &owner) {
            slots[index].owner = nullptr;
        }
    }
    owner.routineSlots.clear();
}

void CoroutineScheduler::StopTagged(Behaviour& owner, std::uint64_t tag) {
    const std::vector<std::uint32_t> owned = owner.routineSlots;
    for (std::uint32_t index : owned) {
        const Slot& slot = slots[index];
        if (slot.inUse && slot.owner == &owner && (tag == 0 ? slot.tag != 0 : slot.tag == tag)) {
            Kill(index);
        }
    }
}

bool CoroutineScheduler::IsTagged(const Behaviour& owner, std::uint64_t tag) const {
    for (std::uint32_t index : owner.routineSlots) {
        const Slot& slot = slots[index];
        if (slot.inUse && !slot.killRequested && (tag == 0 ? slot.tag != 0 : slot.tag == tag)) {
            return true;
        }
    }
    return false;
}

void CoroutineScheduler::Kill(std::uint32_t index) {
    Slot& slot = slots[index];
    if (slot.running > 0) {
        // The routine is on the stack right now: it stops at its next wait, when Resume returns.
        slot.killRequested = true;
        return;
    }
    Finish(index);
}

void CoroutineScheduler::Finish(std::uint32_t index) {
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
        auto& owned = owner->routineSlots;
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

void CoroutineScheduler::OnRootFinished(std::uint32_t index) {
    if (index < slots.size() && slots[index].inUse) {
        slots[index].finished = true;
    }
}

CoroutineScheduler::Ticket CoroutineScheduler::Park(Coroutine::Handle h) {
    const std::uint32_t index = h.promise().slot;
    Slot& slot = slots[index];
    slot.parked = h;
    return Ticket{index, ++slot.serial};
}

bool CoroutineScheduler::IsLive(Ticket ticket) const {
    if (ticket.slot == 0 || ticket.slot >= slots.size()) {
        return false;
    }
    const Slot& slot = slots[ticket.slot];
    return slot.inUse && slot.serial == ticket.serial && !slot.killRequested;
}

void CoroutineScheduler::WakeAt(Ticket ticket, double due, bool realtime) {
    auto& heap = realtime ? realHeap : gameHeap;
    heap.push_back(Timed{due, currentFrame, slots[ticket.slot].startSeq, ticket});
    std::push_heap(heap.begin(), heap.end(), TimedLater{});
}

void CoroutineScheduler::WakeNextFrame(Ticket ticket) {
    nextFrame.push_back(ticket);
}

void CoroutineScheduler::WakeEndOfFrame(Ticket ticket) {
    endOfFrame.push_back(ticket);
}

void CoroutineScheduler::WakeWhen(Ticket ticket, const std::function<bool()>* predicate) {
    polled.push_back(Polled{ticket, predicate});
}

void CoroutineScheduler::Signal(Ticket ticket) {
    if (IsLive(ticket)) {
        signalled.push_back(ticket);
    }
}

void CoroutineScheduler::PopDue(std::vector<Timed>& heap, double now, std::int64_t frame) {
    while (!heap.empty()) {
        const Timed& top = heap.front();
        // A wait registered in this very frame resumes in a later one, even when already due.
        if (top.due > now || top.frame >= frame) {
            break;
        }
        if (IsLive(top.ticket)) {
            ready.push_back(Ready{top.startSeq, top.ticket});
        }
        std::pop_heap(heap.begin(), heap.end(), TimedLater{});
        heap.pop_back();
    }
}

void CoroutineScheduler::CollectList(std::vector<Ticket>& list, std::vector<Ticket>& spare) {
    spare.clear();
    std::swap(list, spare); // waits added while resuming go to the fresh list, for the next pass
    for (const Ticket& ticket : spare) {
        if (IsLive(ticket)) {
            ready.push_back(Ready{slots[ticket.slot].startSeq, ticket});
        }
    }
}

void CoroutineScheduler::ResumeDue(const TimeState& time) {
    currentFrame = time.frameCount;
    ready.clear();
    PopDue(gameHeap, time.time, currentFrame);
    PopDue(realHeap, time.realtimeSinceStartup, currentFrame);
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
    if (ready.size() > 1) {
        std::sort(ready.begin(), ready.end(),
                  [](const Ready& a, const Ready& b) { return a.startSeq < b.startSeq; });
    }
    // Resuming may start routines and so grow `ready`'s sibling lists, never `ready` itself.
    for (std::size_t i = 0; i < ready.size(); ++i) {
        if (IsLive(ready[i].ticket)) {
            Resume(ready[i].ticket);
        }
    }
    ready.clear();
}

void CoroutineScheduler::ResumeEndOfFrame() {
    ready.clear();
    CollectList(endOfFrame, scratch);
    for (std::size_t i = 0; i < ready.size(); ++i) {
        if (IsLive(ready[i].ticket)) {
            Resume(ready[i].ticket);
        }
    }
    ready.clear();
}

void CoroutineScheduler::Resume(Ticket ticket) {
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

} // namespace engine
