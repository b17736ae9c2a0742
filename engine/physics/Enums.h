// The enumerations of the physics layer, with the names scene files use for them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/data/Reflect.h"

namespace engine {

// How Rigidbody::AddForce and AddTorque read their vector.
enum class ForceMode : int32_t {
    Force,          // mass * distance / time^2, spread over the next step
    Acceleration,   // distance / time^2, whatever the mass
    Impulse,        // mass * distance / time, at once
    VelocityChange, // distance / time, at once, whatever the mass
};

// Whether the transform of a dynamic body is smoothed between two physics steps for the frames in
// between (it then trails the simulation by less than one step).
enum class RigidbodyInterpolation : int32_t { None, Interpolate };

// Continuous modes sweep fast bodies between steps (Bullet's continuous collision detection) so they
// do not tunnel through thin colliders.
enum class CollisionDetectionMode : int32_t { Discrete, Continuous, ContinuousDynamic };

// Axes a body may not move along or turn about; combine with |.
enum class RigidbodyConstraints : int32_t {
    None = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = (1 << 1) | (1 << 2) | (1 << 3),
    FreezeRotation = (1 << 4) | (1 << 5) | (1 << 6),
    FreezeAll = FreezePosition | FreezeRotation,
};

constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool HasConstraint(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<int32_t>(set) & static_cast<int32_t>(flag)) == static_cast<int32_t>(flag);
}

// Whether a query (ray cast, overlap test) reports trigger colliders.
enum class QueryTriggerInteraction : int32_t {
    UseGlobal, // Physics::queriesHitTriggers() decides
    Ignore,
    Collide,
};

template <> struct EnumNames<ForceMode> {
    static constexpr std::array names{std::string_view("Force"), std::string_view("Acceleration"),
                                      std::string_view("Impulse"), std::string_view("VelocityChange")};
    static constexpr std::array values{ForceMode::Force, ForceMode::Acceleration, ForceMode::Impulse,
                                       ForceMode::VelocityChange};
};
template <> struct EnumNames<RigidbodyInterpolation> {
    static constexpr std::array names{std::string_view("None"), std::string_view("Interpolate")};
    static constexpr std::array values{RigidbodyInterpolation::None, RigidbodyInterpolation::Interpolate};
};
template <> struct EnumNames<CollisionDetectionMode> {
    static constexpr std::array names{std::string_view("Discrete"), std::string_view("Continuous"),
                                      std::string_view("ContinuousDynamic")};
    static constexpr std::array values{CollisionDetectionMode::Discrete, CollisionDetectionMode::Continuous,
                                       CollisionDetectionMode::ContinuousDynamic};
};
template <> struct EnumNames<RigidbodyConstraints> {
    static constexpr std::array names{std::string_view("None"),
                                      std::string_view("FreezePositionX"),
                                      std::string_view("FreezePositionY"),
                                      std::string_view("FreezePositionZ"),
                                      std::string_view("FreezeRotationX"),
                                      std::string_view("FreezeRotationY"),
                                      std::string_view("FreezeRotationZ"),
                                      std::string_view("FreezePosition"),
                                      std::string_view("FreezeRotation"),
                                      std::string_view("FreezeAll")};
    static constexpr std::array values{RigidbodyConstraints::None,
                                       RigidbodyConstraints::FreezePositionX,
                                       RigidbodyConstraints::FreezePositionY,
                                       RigidbodyConstraints::FreezePositionZ,
                                       RigidbodyConstraints::FreezeRotationX,
                                       RigidbodyConstraints::FreezeRotationY,
                                       RigidbodyConstraints::FreezeRotationZ,
                                       RigidbodyConstraints::FreezePosition,
                                       RigidbodyConstraints::FreezeRotation,
                                       RigidbodyConstraints::FreezeAll};
};
template <> struct EnumNames<QueryTriggerInteraction> {
    static constexpr std::array names{std::string_view("UseGlobal"), std::string_view("Ignore"),
                                      std::string_view("Collide")};
    static constexpr std::array values{QueryTriggerInteraction::UseGlobal, QueryTriggerInteraction::Ignore,
                                       QueryTriggerInteraction::Collide};
};

} // namespace engine
