/*
 * Walks Bullet's broadphase with one ray and picks a narrow test for each object the walk offers.
 * RayTest hands a BoxRayCallback to the broadphase, whose process() sends boxes to TestBox and
 * other shapes to Bullet. TestBox moves the segment into the box's frame and EnterBox finds where
 * it enters. The tests share the caller's callback: its m_closestHitFraction is the limit for box
 * tests, so later boxes count only when nearer.
 */
#include "engine/physics/RayTest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

namespace engine {

namespace {

// The fraction of the segment from `from` to `to` (in the box's frame) at which it enters the box
// of half extents `half`, and the outward normal of the face it enters by; false when it misses,
// starts inside or enters past `limit`.
bool EnterBox(const btVector3& from, const btVector3& to, const btVector3& half, btScalar limit,
              btScalar& fraction, btVector3& normal) {
    const btVector3 d = to - from;
    btScalar enter = -std::numeric_limits<btScalar>::infinity();
    btScalar exit = std::numeric_limits<btScalar>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // Dividing by a component this small would give huge or undefined fractions. A ray between
        // the two faces is not limited by them, so the axis is skipped.
        if (std::abs(d[i]) < btScalar(1e-12)) {
            if (std::abs(from[i]) > half[i]) {
                return false; // parallel to this pair of faces, outside them
            }
            continue;
        }
        // Fractions at which the ray crosses the two faces. With half 1, from -3 and to 1, d is 4,
        // lo is 0.5 and hi is 1. Going from 3 to -1 they come out as 1 and 0.5, hence the swap.
        btScalar lo = (-half[i] - from[i]) / d[i];
        btScalar hi = (half[i] - from[i]) / d[i];
        if (lo > hi) {
            std::swap(lo, hi);
        }
        // The ray is inside only once it has passed the last of its near faces. The strict
        // comparison lets the lower axis win on an exact edge or corner.
        if (lo > enter) {
            enter = lo;
            axis = i;
        }
        exit = std::min(exit, hi);
        if (enter > exit) {
            return false;
        }
    }
    // A start inside gives a negative entry: from 0 to 4 with half 1, enter is -0.25. The axis
    // stays -1 when no component was long enough to test. A tie with the limit keeps the earlier
    // hit.
    if (axis < 0 || enter < btScalar(0) || enter > btScalar(1) || enter >= limit) {
        return false;
    }
    fraction = enter;
    normal.setValue(0, 0, 0);
    normal[axis] = d[axis] > 0 ? btScalar(-1) : btScalar(1);
    return true;
}

// A hit on `box` (placed at `place`) nearer than the callback's nearest so far goes to it.
void TestBox(const btBoxShape& box, const btTransform& place, const btCollisionObject* object, int child,
             const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& callback) {
    // A rotation and translation leave fractions along the segment unchanged, so the one found in
    // the box's frame also holds in world space. Only the normal has to be rotated back.
    const btTransform inverse = place.inverse();
    btScalar fraction = 0;
    btVector3 normal;
    if (!EnterBox(inverse * from, inverse * to, box.getHalfExtentsWithMargin(), callback.m_closestHitFraction,
                  fraction, normal)) {
        return;
    }
    // The child index travels in m_triangleIndex, and a lone box passes null instead. The record
    // lives on the stack, so the callback may read it only during the call.
    btCollisionWorld::LocalShapeInfo part;
    part.m_shapePart = -1;
    part.m_triangleIndex = child;
    btCollisionWorld::LocalRayResult result(object, child >= 0 ? &part : nullptr, place.getBasis() * normal,
                                            fraction);
    callback.addSingleResult(result, true);
}

class BoxRayCallback final : public btBroadphaseRayCallback {
public:
    BoxRayCallback(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& result)
        : rayFrom(from), rayTo(to), callback(result) {
        rayFromTransform.setIdentity();
        rayFromTransform.setOrigin(from);
        rayToTransform.setIdentity();
        rayToTransform.setOrigin(to);
        // What the broadphase's tree walk needs, as Bullet's own ray test sets it up.
        btVector3 direction = to - from;
        direction.normalize();
        for (int i = 0; i < 3; ++i) {
            // A zero component gets a large finite inverse in place of a division by zero.
            m_rayDirectionInverse[i] =
                direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0 ? 1u : 0u;
        }
        // The direction has unit length, so this is the segment's length: 5 for a ray from the
        // origin to (0, 3, 4).
        m_lambda_max = direction.dot(to - from);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        // No hit can be nearer than fraction 0, so the remaining objects need no test.
        if (callback.m_closestHitFraction == btScalar(0)) {
            return false;
        }
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!callback.needsCollision(object->getBroadphaseHandle())) {
            return true;
        }
        const btCollisionShape* shape = object->getCollisionShape();
        const btTransform& place = object->getWorldTransform();
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            TestBox(static_cast<const btBoxShape&>(*shape), place, object, -1, rayFrom, rayTo, callback);
            return true;
        }
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto& compound = static_cast<const btCompoundShape&>(*shape);
            bool boxes = true;
            // One child of another type sends the whole compound to Bullet's test, so no child is
            // tested twice. An empty compound counts as all boxes and yields no hit.
            for (int i = 0; i < compound.getNumChildShapes() && boxes; ++i) {
                boxes = compound.getChildShape(i)->getShapeType() == BOX_SHAPE_PROXYTYPE;
            }
            if (boxes) {
                for (int i = 0; i < compound.getNumChildShapes(); ++i) {
                    TestBox(static_cast<const btBoxShape&>(*compound.getChildShape(i)),
                            place * compound.getChildTransform(i), object, i, rayFrom, rayTo, callback);
                }
                return true;
            }
        }
        btCollisionWorld::rayTestSingle(rayFromTransform, rayToTransform,
                                        const_cast<btCollisionObject*>(object), shape, place, callback);
        return true;
    }

private:
    btVector3 rayFrom;
    btVector3 rayTo;
    btTransform rayFromTransform;
    btTransform rayToTransform;
    btCollisionWorld::RayResultCallback& callback;
};

} // namespace

void RayTest(const btCollisionWorld& world, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& callback) {
    BoxRayCallback walk(from, to, callback);
    // Zero extents make this a thin ray, not a swept box.
    const btVector3 none(0, 0, 0);
    const_cast<btCollisionWorld&>(world).getBroadphase()->rayTest(from, to, walk, none, none);
}

} // namespace engine
