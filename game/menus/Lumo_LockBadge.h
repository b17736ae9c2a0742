// Lumo_LockBadge: a lock picture on a button that shows exactly while the button (the nearest one
// at or above it) is not interactable, so locked levels read as locked at a glance.
#pragma once

#include "engine/core/Behaviour.h"

class Lumo_LockBadge final : public engine::Behaviour {
public:
    template <class V> void Reflect(V&) {}

protected:
    void LateUpdate() override;
};
