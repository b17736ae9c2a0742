// Conversions between glm (the engine's maths) and Bullet's own vector types. Internal to
// engine/physics.
#pragma once

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/Pose.h"

namespace engine::detail {

inline btVector3 ToBullet(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion ToBullet(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline btTransform ToBullet(const Pose& pose) {
    return btTransform(ToBullet(pose.rotation), ToBullet(pose.position));
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline glm::quat ToGlm(const btQuaternion& q) {
    // glm's constructor takes w first and Bullet's takes it last: Bullet's identity (0, 0, 0, 1)
    // is written here as (1, 0, 0, 0).
    return {q.w(), q.x(), q.y(), q.z()};
}
inline Pose ToPose(const btTransform& t) {
    // Bullet rebuilds the quaternion from the basis matrix, so a round trip may return it negated,
    // which is the same rotation.
    return {ToGlm(t.getOrigin()), ToGlm(t.getRotation())};
}

} // namespace engine::detail
