// Event<void(Args...)>: a multicast callback whose delegates have identity.
//
// - A delegate bound to (object, member function) equals another bound to the same pair, so Remove
//   removes exactly one occurrence (the last one added, as a C# delegate does).
// - Invoke runs a snapshot of the list taken at the start of the call: a handler that removes
//   itself, adds another or destroys the event's owner does not disturb the current call.
// - A delegate whose target engine object has been destroyed is skipped, and dropped: by the
//   invocation that finds it, and by the adds once dead ones could make up half the list, so an
//   event that lives for the whole process stays as long as its live subscribers.
// Invoking allocates nothing; changing the list during an invocation copies it once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

template <class Signature> class Event;

template <class... Args> class Event<void(Args...)> {
public:
    using Function = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() { Release(list); }

    // Bound to an object and one of its member functions.
    template <class T> void Add(T* target, void (T::*method)(Args...)) {
        Delegate d;
        d.object = target;
        d.BindMethod(method);
        d.thunk = [](const Delegate& self, Args... args) {
            void (T::*m)(Args...);
            std::memcpy(&m, self.method, sizeof m);
            (static_cast<T*>(self.object)->*m)(std::forward<Args>(args)...);
        };
        if constexpr (std::is_base_of_v<Object, T>) {
            d.liveness = Ref<Object>(static_cast<Object*>(target));
            d.tracked = true;
        }
        Append(std::move(d));
    }
    template <class T> void Remove(T* target, void (T::*method)(Args...)) {
        Delegate probe;
        probe.object = target;
        probe.BindMethod(method);
        RemoveLast([&](const Delegate& d) { return d.SameMethod(probe); });
    }

    // A free callable; the returned id removes it. With an `owner`, it is skipped once that object
    // is destroyed.
    std::uint64_t Add(Function function, Object* owner = nullptr) {
        Delegate d;
        d.function = std::make_shared<Function>(std::move(function));
        d.id = ++nextId;
        d.thunk = [](const Delegate& self, Args... args) { (*self.function)(std::forward<Args>(args)...); };
        if (owner != nullptr) {
            d.liveness = Ref<Object>(owner);
            d.tracked = true;
        }
        const std::uint64_t id = d.id;
        Append(std::move(d));
        return id;
    }
    void Remove(std::uint64_t id) {
        RemoveLast([&](const Delegate& d) { return d.id == id && id != 0; });
    }

    void Clear() {
        if (list != nullptr && !list->items.empty()) {
            Mutable().clear();
        }
    }
    bool Empty() const { return list == nullptr || list->items.empty(); }
    std::size_t Count() const { return list == nullptr ? 0 : list->items.size(); }

    void Invoke(Args... args) {
        Shared* snapshot = list;
        if (snapshot == nullptr) {
            return;
        }
        // Unpins on the way out, also when a handler throws; it touches only the snapshot, since a
        // handler may have destroyed this event.
        struct Pin {
            Shared* shared;
            explicit Pin(Shared* s) : shared(s) { ++shared->pins; }
            ~Pin() {
                if (--shared->pins == 0 && shared->orphaned) {
                    delete shared;
                }
            }
        } pin(snapshot);
        bool sawDead = false;
        for (const Delegate& d : snapshot->items) {
            if (d.tracked && !d.liveness) {
                sawDead = true;
                continue;
            }
            d.thunk(d, args...);
        }
        // The list is still this event's (not replaced, the event not destroyed) and no outer
        // invocation walks it: the dead delegates can go now.
        if (sawDead && !snapshot->orphaned && snapshot->pins == 1) {
            DropDead(snapshot->items);
        }
    }
    void operator()(Args... args) { Invoke(std::forward<Args>(args)...); }

private:
    struct Delegate {
        void* object = nullptr;
        alignas(void*) unsigned char method[2 * sizeof(void*)]{};
        std::size_t methodSize = 0;
        std::shared_ptr<Function> function;
        std::uint64_t id = 0;
        void (*thunk)(const Delegate&, Args...) = nullptr;
        Ref<Object> liveness;
        bool tracked = false;

        template <class M> void BindMethod(M m) {
            static_assert(sizeof(M) <= sizeof(method), "member function pointer too large");
            std::memcpy(method, &m, sizeof(M));
            methodSize = sizeof(M);
        }
        bool SameMethod(const Delegate& other) const {
            return function == nullptr && other.function == nullptr && object == other.object &&
                   methodSize == other.methodSize && std::memcmp(method, other.method, methodSize) == 0;
        }
    };
    struct Shared {
        std::vector<Delegate> items;
        int pins = 0;
        bool orphaned = false; // replaced or its event destroyed while pinned
    };

    static bool IsDead(const Delegate& d) { return d.tracked && !d.liveness; }
    static void DropDead(std::vector<Delegate>& items) {
        std::erase_if(items, IsDead);
        if (items.capacity() > 64 && items.size() < items.capacity() / 4) {
            items.shrink_to_fit();
        }
    }
    // Adds at the end; sweeps the dead first once the list has doubled since the last sweep, so
    // that adding stays amortised O(1) however many subscribers die without an invocation.
    void Append(Delegate d) {
        std::vector<Delegate>& items = Mutable();
        if (items.size() >= sweepAt) {
            DropDead(items);
            sweepAt = std::max<std::size_t>(kFirstSweep, 2 * items.size());
        }
        items.push_back(std::move(d));
    }

    // The list to edit: copied first when an invocation is walking the current one.
    std::vector<Delegate>& Mutable() {
        if (list == nullptr) {
            list = new Shared();
        } else if (list->pins > 0) {
            auto* copy = new Shared();
            copy->items = list->items;
            list->orphaned = true;
            list = copy;
        }
        return list->items;
    }
    template <class P> void RemoveLast(P&& match) {
        if (list == nullptr) {
            return;
        }
        for (std::size_t i = list->items.size(); i-- > 0;) {
            if (match(list->items[i])) {
                auto& items = Mutable();
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    static void Release(Shared* shared) {
        if (shared == nullptr) {
            return;
        }
        if (shared->pins > 0) {
            shared->orphaned = true;
        } else {
            delete shared;
        }
    }

    static constexpr std::size_t kFirstSweep = 32;
    Shared* list = nullptr;
    std::uint64_t nextId = 0;
    std::size_t sweepAt = kFirstSweep;
};

} // namespace engine
