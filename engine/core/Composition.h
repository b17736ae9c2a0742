// Waits made of other waits: the first of several, all of several, and a time-out on any wait.
//
//     // Which came first: the ad's fill (0) or the player's tap (1)?
//     const std::size_t first = co_await engine::WhenAny(LoadAd(), engine::WaitUntil([&] { return tapped;
//     }));
//     // Both downloads, in parallel.
//     co_await engine::WhenAll(Download(iconUrl), Download(videoUrl));
//     // A request with a time-out in real time: false when the time ran out first.
//     const bool answered = co_await engine::WithTimeout(request.Send(), engine::WaitForSecondsRealtime(5));
//     // A value with a time-out: empty when the time ran out first.
//     const std::optional<Config> config = co_await engine::WithTimeout(FetchConfig(),
//     engine::WaitForSeconds(3));
//
// The parts (any engine wait, an engine::Coroutine, an engine::Task<T>) run side by side as routines
// of the awaiting routine's behaviour, started in the order given. When the composed wait is decided
// the parts still waiting are stopped: their frames are destroyed, so their RAII guards run and none
// of them resumes again. When the awaiting routine is stopped (its owner disabled or destroyed, or
// StopCoroutine), every part stops with it and nothing resumes. An exception a part ends with is
// rethrown in the awaiting routine (the other parts are stopped). The awaiting routine resumes in the
// same coroutine pass as the part that decided it. Composing allocates (one frame per part); the
// resumes that follow do not. A routine that has no owner any more (it is finishing its step while
// its behaviour is destroyed) does not wait at all: WhenAny then gives WhenAnyWait::kNone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/Task.h"

namespace engine {

namespace detail {

// What one composed wait shares with its parts. The parts hold it too, so that a part still on the
// stack when the wait goes away finds it alive (and closed).
struct JoinState {
    enum class Mode : std::uint8_t { Any, All };
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    explicit JoinState(Mode joinMode) : mode(joinMode) {}
    // Called by a part as it ends (with the exception it ended with, if any).
    void PartEnded(std::size_t index, std::exception_ptr failure);
    bool Decided() const {
        if (error) {
            return true;
        }
        return mode == Mode::Any ? first != kNone : remaining == 0;
    }

    Mode mode;
    std::size_t remaining = 0;
    std::size_t first = kNone; // the first part that ended well
    std::exception_ptr error;
    std::uint32_t ticketSlot = 0; // the awaiting routine's ticket while it is parked
    std::uint32_t ticketSerial = 0;
    bool parked = false;
    bool closed = false;
};

template <class T> struct ValueJoinState : JoinState {
    using JoinState::JoinState;
    std::optional<T> value;
};

template <class A> Coroutine RunPart(A wait, std::shared_ptr<JoinState> join, std::size_t index) {
    std::exception_ptr failure;
    try {
        co_await std::move(wait);
    } catch (...) {
        failure = std::current_exception();
    }
    join->PartEnded(index, failure);
}

template <class T>
Coroutine RunValuePart(Task<T> task, std::shared_ptr<ValueJoinState<T>> join, std::size_t index) {
    std::exception_ptr failure;
    try {
        join->value.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    join->PartEnded(index, failure);
}

// The awaiter behind every composed wait.
class ComposedWait {
public:
    ComposedWait(std::shared_ptr<JoinState> joinState, std::vector<Coroutine> partRoutines);
    ComposedWait(ComposedWait&& other) noexcept = default;
    ComposedWait& operator=(ComposedWait&&) = delete;
    ComposedWait(const ComposedWait&) = delete;
    ~ComposedWait();

    bool await_ready() const noexcept { return parts.empty(); }
    // Starts the parts; false (resume at once) when they decided the wait before any of them waited.
    bool await_suspend(SuspendedRoutine routine);

protected:
    // Stops the parts still running; rethrows the exception a part ended with.
    void Settle();
    std::shared_ptr<JoinState> join;

private:
    void StopParts();
    std::vector<Coroutine> parts;
    std::vector<CoroutineHandle> running;
};

} // namespace detail

// Resumes with the index of the first part to end.
class [[nodiscard]] WhenAnyWait : public detail::ComposedWait {
public:
    static constexpr std::size_t kNone = detail::JoinState::kNone;
    using ComposedWait::ComposedWait;
    std::size_t await_resume() {
        Settle();
        return join->first;
    }
};

// Resumes when every part has ended.
class [[nodiscard]] WhenAllWait : public detail::ComposedWait {
public:
    using ComposedWait::ComposedWait;
    void await_resume() { Settle(); }
};

// Resumes with true when the wait ended, false when the time-out did first.
class [[nodiscard]] TimeoutWait : public detail::ComposedWait {
public:
    using ComposedWait::ComposedWait;
    bool await_resume() {
        Settle();
        return join->first == 0;
    }
};

// Resumes with the task's value, or empty when the time-out ended first.
template <class T> class [[nodiscard]] TimeoutValueWait : public detail::ComposedWait {
public:
    TimeoutValueWait(std::shared_ptr<detail::ValueJoinState<T>> state, std::vector<Coroutine> partRoutines)
        : ComposedWait(state, std::move(partRoutines)), valueState(std::move(state)) {}
    std::optional<T> await_resume() {
        Settle();
        return join->first == 0 ? std::move(valueState->value) : std::nullopt;
    }

private:
    std::shared_ptr<detail::ValueJoinState<T>> valueState;
};

namespace detail {
template <class... A> std::vector<Coroutine> MakeParts(const std::shared_ptr<JoinState>& join, A&&... waits) {
    std::vector<Coroutine> parts;
    parts.reserve(sizeof...(A));
    std::size_t index = 0;
    (parts.push_back(RunPart(std::forward<A>(waits), join, index++)), ...);
    return parts;
}
inline std::vector<Coroutine> MakeParts(const std::shared_ptr<JoinState>& join,
                                        std::vector<Coroutine> routines) {
    std::vector<Coroutine> parts;
    parts.reserve(routines.size());
    for (std::size_t i = 0; i < routines.size(); ++i) {
        parts.push_back(RunPart(std::move(routines[i]), join, i));
    }
    return parts;
}
} // namespace detail

template <class... A> WhenAnyWait WhenAny(A&&... waits) {
    static_assert(sizeof...(A) > 0, "WhenAny needs at least one wait");
    auto join = std::make_shared<detail::JoinState>(detail::JoinState::Mode::Any);
    auto parts = detail::MakeParts(join, std::forward<A>(waits)...);
    return WhenAnyWait(std::move(join), std::move(parts));
}
inline WhenAnyWait WhenAny(std::vector<Coroutine> routines) {
    auto join = std::make_shared<detail::JoinState>(detail::JoinState::Mode::Any);
    auto parts = detail::MakeParts(join, std::move(routines));
    return WhenAnyWait(std::move(join), std::move(parts));
}

template <class... A> WhenAllWait WhenAll(A&&... waits) {
    auto join = std::make_shared<detail::JoinState>(detail::JoinState::Mode::All);
    auto parts = detail::MakeParts(join, std::forward<A>(waits)...);
    return WhenAllWait(std::move(join), std::move(parts));
}
inline WhenAllWait WhenAll(std::vector<Coroutine> routines) {
    auto join = std::make_shared<detail::JoinState>(detail::JoinState::Mode::All);
    auto parts = detail::MakeParts(join, std::move(routines));
    return WhenAllWait(std::move(join), std::move(parts));
}

namespace detail {
template <class T> struct IsTask : std::false_type {};
template <class T> struct IsTask<Task<T>> : std::true_type {};
} // namespace detail

// `timeout` is itself a wait and so names its clock: WaitForSeconds, WaitForSecondsRealtime, ...
template <class A, class B>
requires(!detail::IsTask<std::remove_cvref_t<A>>::value) TimeoutWait WithTimeout(A&& wait, B&& timeout) {
    auto join = std::make_shared<detail::JoinState>(detail::JoinState::Mode::Any);
    auto parts = detail::MakeParts(join, std::forward<A>(wait), std::forward<B>(timeout));
    return TimeoutWait(std::move(join), std::move(parts));
}
template <class T, class B> TimeoutValueWait<T> WithTimeout(Task<T> task, B&& timeout) {
    auto join = std::make_shared<detail::ValueJoinState<T>>(detail::JoinState::Mode::Any);
    std::vector<Coroutine> parts;
    parts.reserve(2);
    parts.push_back(detail::RunValuePart(std::move(task), join, 0));
    parts.push_back(detail::RunPart(std::forward<B>(timeout), join, 1));
    return TimeoutValueWait<T>(std::move(join), std::move(parts));
}

} // namespace engine
