// ServiceSlot<I>: the live component that fills one of the foundation's service interfaces
// (ISoundController, IAdController, IHouseAdController). A component of a higher layer publishes
// itself at Awake, once it is the instance that stays; lower layers then reach it through the
// interface without including the higher layer. Per world; the slot reads null from the moment the
// component's object is destroyed.
#pragma once

#include <type_traits>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/WorldStatic.h"

template <class I> class ServiceSlot {
public:
    ServiceSlot() = default;
    ServiceSlot(const ServiceSlot&) = delete;
    ServiceSlot& operator=(const ServiceSlot&) = delete;

    // The published implementation, or null.
    I* Get() const {
        const Entry& entry = entries.Get();
        engine::Component* live = entry.component.Get();
        return live != nullptr && !live->IsDestroyPending() ? entry.service : nullptr;
    }

    template <class C> void Publish(C& component) {
        static_assert(std::is_base_of_v<engine::Component, C> && std::is_base_of_v<I, C>,
                      "ServiceSlot::Publish: the component must implement the interface");
        entries = Entry{engine::Ref<engine::Component>(&component), &component};
    }

private:
    struct Entry {
        engine::Ref<engine::Component> component;
        I* service = nullptr;
    };
    engine::WorldStatic<Entry> entries{};
};
