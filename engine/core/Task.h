// Task<T>: a waiting routine that gives a value to the routine awaiting it.
//
//     engine::Task<int> CountCoins() {
//         co_await engine::NextFrame();
//         co_return 3;
//     }
//     engine::Coroutine Shop::Open() {
//         const int coins = co_await CountCoins();
//     }
//
// A task starts when it is awaited and runs inside the awaiting routine: it has the same owner and
// stops with it. A task that is never awaited never runs. An exception it ends with is rethrown in
// the awaiting routine. Routines without a value are engine::Coroutine.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/core/Coroutine.h"

namespace engine {

template <class T> class [[nodiscard]] Task {
    static_assert(!std::is_void_v<T>, "A routine without a value is an engine::Coroutine");
    static_assert(!std::is_reference_v<T>, "Task<T> hands over a value: return T, not a reference");

public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type : detail::RoutinePromise {
        std::optional<T> value;

        Task get_return_object() noexcept { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                const std::coroutine_handle<> next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        template <class U> void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    ~Task() { Reset(); }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(SuspendedRoutine parent) noexcept {
        if (!handle) {
            return parent.frame; // an empty task: await_resume reports it
        }
        handle.promise().slot = parent.slot;
        handle.promise().continuation = parent.frame;
        return handle;
    }
    T await_resume() {
        if (!handle) {
            throw std::logic_error("awaited an empty engine::Task");
        }
        promise_type& promise = handle.promise();
        if (promise.exception) {
            std::rethrow_exception(promise.exception);
        }
        return std::move(*promise.value);
    }

    bool Valid() const noexcept { return static_cast<bool>(handle); }

private:
    explicit Task(Handle h) noexcept : handle(h) {}
    void Reset() noexcept {
        if (handle) {
            handle.destroy();
            handle = {};
        }
    }
    Handle handle;
};

} // namespace engine
