// PickUpCollider: a marker component without behaviour that scene data may attach.
#pragma once

#include "engine/core/Behaviour.h"

class PickUpCollider final : public engine::Behaviour {
public:
    template <class V> void Reflect(V&) {}
};
