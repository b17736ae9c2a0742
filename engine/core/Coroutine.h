// Waiting routines: C++20 coroutines that return engine::Coroutine, started with
// Behaviour::StartCoroutine and owned by that behaviour. Every wait names its clock:
//
//     engine::Coroutine Lumo_SplashScreen::StartGame() {
//         co_await engine::WaitForSecondsRealtime(WaitTime);
//         co_await engine::NextFrame();
//     }
//
// A routine stops (its frame is destroyed, never resumed) when its behaviour's object is
// deactivated or destroyed, or on StopCoroutine/StopAllCoroutines. Cleanup that must run belongs in
// an RAII guard: a stopped routine never reaches its last line. Routines that return a value are
// engine::Task<T> (Task.h); waits for the first or all of several, and time-outs, are in
// Composition.h.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

// Identifies a started routine for StopCoroutine; stale handles are ignored.
struct CoroutineHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    explicit operator bool() const { return slot != 0; }
};

namespace detail {
// What every engine routine's frame carries: the scheduler slot it runs in (nested routines share
// their caller's), the routine to go back to when it ends, and the exception it ended with.
struct RoutinePromise {
    std::uint32_t slot = 0;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
};
} // namespace detail

// The routine an engine wait suspends: its frame and the slot it runs in. Made implicitly from the
// handle the compiler passes to await_suspend, for engine::Coroutine and engine::Task routines.
struct SuspendedRoutine {
    template <class P>
    SuspendedRoutine(std::coroutine_handle<P> h) noexcept // NOLINT: implicit on purpose
        : frame(h), slot(h.promise().slot) {
        static_assert(std::is_base_of_v<detail::RoutinePromise, P>,
                      "engine waits are awaited inside an engine::Coroutine or engine::Task routine");
    }
    std::coroutine_handle<> frame;
    std::uint32_t slot;
};

class [[nodiscard]] Coroutine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type : detail::RoutinePromise {
        Coroutine get_return_object() noexcept { return Coroutine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Coroutine() = default;
    Coroutine(Coroutine&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Coroutine& operator=(Coroutine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    ~Coroutine() { Reset(); }

    // Awaiting another routine starts it at once; the caller resumes when it has finished, and an
    // exception it ended with is rethrown in the caller.
    bool await_ready() const noexcept { return !handle; }
    std::coroutine_handle<> await_suspend(SuspendedRoutine parent) noexcept {
        handle.promise().slot = parent.slot;
        handle.promise().continuation = parent.frame;
        return handle;
    }
    void await_resume() {
        if (handle && handle.promise().exception) {
            std::rethrow_exception(handle.promise().exception);
        }
    }

    // Hands the frame over to the scheduler.
    Handle Release() noexcept { return std::exchange(handle, {}); }
    bool Valid() const noexcept { return static_cast<bool>(handle); }

private:
    explicit Coroutine(Handle h) noexcept : handle(h) {}
    void Reset() noexcept {
        if (handle) {
            handle.destroy();
            handle = {};
        }
    }
    Handle handle;
};

// Game time: stands still while timeScale is 0. Always waits at least one frame.
struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(SuspendedRoutine h);
    void await_resume() const noexcept {}
};

// Real time: runs on while the game is paused by timeScale.
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(SuspendedRoutine h);
    void await_resume() const noexcept {}
};

// Resumes in the next frame's coroutine pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(SuspendedRoutine h);
    void await_resume() const noexcept {}
};

// Resumes after LateUpdate and rendering of this frame.
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(SuspendedRoutine h);
    void await_resume() const noexcept {}
};

// Checked once per frame in the coroutine pass; does not wait at all if already true.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(SuspendedRoutine h);
    void await_resume() const noexcept {}
};

struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : inverted([p = std::move(p)] { return !p(); }) {}
    WaitUntil inverted;
    bool await_ready() const { return inverted.await_ready(); }
    void await_suspend(SuspendedRoutine h) { inverted.await_suspend(h); }
    void await_resume() const noexcept {}
};

} // namespace engine
