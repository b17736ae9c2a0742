// The records the physics world keeps per collider and per body: the Bullet objects it made for
// them and the values it last gave Bullet, so that each fixed step changes only what changed.
// Internal to engine/physics.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "engine/physics/Enums.h"
#include "engine/physics/OrientedBox.h"
#include "engine/physics/Pose.h"

namespace engine {

class Collider;
class Rigidbody;

namespace detail {

// Marks our collision objects (in btCollisionObject's third user index), so that objects that
// platform code adds to the same Bullet world are told apart.
inline constexpr int kOurObjectMark = 0x4c756d6f;

// What a collision object of ours stands for; its user pointer points here.
struct BulletTag {
    Collider* collider = nullptr;    // a stand-alone collider (trigger, or a collider without a body)
    Rigidbody* body = nullptr;       // a body (its shape holds its solid colliders)
    Rigidbody* attachedTo = nullptr; // the body a stand-alone trigger rides on; pairs with it are skipped
    bool trigger = false;
    bool dynamic = false;
    int layer = 0;
};

inline const BulletTag* TagOf(const btCollisionObject* object) {
    if (object == nullptr || object->getUserIndex3() != kOurObjectMark) {
        return nullptr;
    }
    return static_cast<const BulletTag*>(object->getUserPointer());
}

// What game code may have changed since a sync, as that sync saw it: when nothing differs, the
// next sync has nothing to do for the body or collider (the common case for resting bodies).
struct TransformInputs {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    bool operator==(const TransformInputs&) const = default;
};
struct BodyInputs {
    TransformInputs root;
    float mass = 0.0f;
    float drag = 0.0f;
    float angularDrag = 0.0f;
    CollisionDetectionMode detection = CollisionDetectionMode::Discrete;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    int layer = 0;
    bool useGravity = false;
    bool isKinematic = false;
    bool operator==(const BodyInputs&) const = default;
};
struct ColliderInputs {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
    float friction = 0.0f;
    float restitution = 0.0f;
    int layer = 0;
    bool isTrigger = false;
    bool operator==(const ColliderInputs&) const = default;
};

struct ColliderState {
    // Read at every sync, so kept together (the first cache line or so).
    std::uint32_t syncStamp = 0; // the sync that last brought it up to date
    int layer = 0;
    bool attachmentKnown = false;
    bool onBodyObject = false; // its body sits on the collider's own object
    bool solidInBody = false;  // part of the body's shape (not a trigger)
    bool own = false;          // listed with its body's own parts (else among the loose colliders)
    bool trigger = false;
    bool inWorld = false;
    Rigidbody* body = nullptr; // the body it belongs to, as of the last sync
    glm::vec3 halfExtents{-1.0f};
    Pose local;                   // the box's pose in the body's object frame, or in the world without a body
    const Pose* anchor = nullptr; // the simulated pose of the body's object; null: `local` is the world
    std::unique_ptr<btBoxShape> shape;
    float friction = -1.0f; // the surface as the last sync read it
    float restitution = -1.0f;
    bool seenValid = false;     // `seen` holds what the last sync saw
    bool seenRootValid = false; // ... and `seenRoot` too: a root collider without a body
    ColliderInputs seen;
    TransformInputs seenRoot;

    // Changed now and then.
    std::uint32_t id = 0; // fixed for the collider's life: orders pairs and events
    int index = -1;       // place in the physics world's list while it takes part
    int looseIndex = -1;
    std::unique_ptr<btCollisionObject> object; // stand-alone triggers and colliders without a body
    BulletTag tag;
    std::uint32_t boxStamp = 0; // the trigger dispatch that last worked out `box`
    OrientedBox box;

    // The box as simulated, for trigger and overlap tests (worked out when asked, so that a step
    // costs nothing for boxes no test looks at).
    OrientedBox SimulatedBox() const {
        const Pose world = anchor != nullptr ? *anchor * local : local;
        return OrientedBox::FromPose(world.position, world.rotation, halfExtents);
    }
};

// What game code asked of a body since the last step.
struct BodyRequests {
    glm::vec3 force{0.0f};
    glm::vec3 torque{0.0f};
    glm::vec3 impulse{0.0f};
    glm::vec3 angularImpulse{0.0f};
    glm::vec3 angularVelocityChange{0.0f};
    std::optional<glm::vec3> setVelocity;
    std::optional<glm::vec3> setAngularVelocity;
    std::optional<glm::vec3> movePosition;
    std::optional<glm::quat> moveRotation;
    bool sleep = false;
    bool wake = false;
};

struct BodyState {
    // Read or written at every step, so kept together: a sync over many bodies is bound by memory.
    std::unique_ptr<btRigidBody> body;
    int index = -1;
    int layer = 0;
    bool inWorld = false;
    bool kinematic = false;
    bool posed = false;
    bool shapeDirty = true;
    bool partMoved = false; // a part changed its place in the body without a rebuild
    bool awakeLastStep = false;
    bool writeBack = false; // a kinematic body moved by MovePosition/MoveRotation
    bool offsetIsIdentity = true;
    bool useGravity = true;
    bool requested = false;    // `requests` holds something
    bool materialDirty = true; // a part's friction or restitution changed
    // What Bullet was given.
    float mass = -1.0f;
    float drag = -1.0f;
    float angularDrag = -1.0f;
    float stepSeconds = -1.0f;
    float friction = -1.0f; // the body's own, when its parts agree
    float restitution = -1.0f;
    bool mixedMaterial = false; // its parts differ: each contact takes its part's values
    CollisionDetectionMode detection = CollisionDetectionMode::Discrete;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    glm::vec3 gravity{0.0f};
    glm::vec3 syncedScale{1.0f};
    Pose syncedPose;    // read from the transform by the running sync
    Pose objectPose;    // the object's world pose as last synced or written (interpolated included)
    Pose simulatedPose; // the object's world pose in the simulation (never interpolated)
    Pose offset;        // the Bullet body's frame (centre of mass) in the object's frame
    Pose previous;      // the two latest simulated poses, for interpolation
    Pose current;

    std::uint32_t readStamp = 0; // the sync that last read its transform
    bool seenValid = false;      // `seen` holds what the last sync saw (root bodies only)
    BodyInputs seen;

    // Changed now and then.
    BulletTag tag;
    std::vector<Collider*> ownParts; // colliders on the body's own object, synced with the body
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<Collider*> solids;   // the shape's parts, in compound child order
    std::vector<Collider*> triggers; // stand-alone triggers that ride on the body
    BodyRequests requests;
};

} // namespace detail
} // namespace engine
