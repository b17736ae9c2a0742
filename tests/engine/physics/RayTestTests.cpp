// engine::RayTest against Bullet's own ray test on the same world: the same object and part for rays
// that hit boxes and compounds of boxes, the exact point on the box (Bullet's convex cast stops up to
// a few centimetres short of it), and no hit from inside.
#include <cmath>
#include <memory>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <gtest/gtest.h>

#include "engine/physics/RayTest.h"

namespace {

// The nearest hit, with the compound part it was on (-1: none).
struct Nearest final : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    // Stays -1 when nothing is hit. Both tests make a new Nearest for each ray, so a part from an
    // earlier ray cannot linger.
    int part = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        // For a compound Bullet passes the child's index in m_triangleIndex; a plain convex shape
        // comes without shape info, which gives -1. The part is stored on each accepted hit,
        // together with the object and fraction the base class keeps, so all of them describe the
        // same nearest hit.
        part = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

// A turned box at (0, 0, 0), a compound of two boxes (turned) at (0, 0, 8), and a sphere at
// (8, 0, 0), which RayTest leaves to Bullet.
class Scene {
public:
    // The order of the Add calls fixes the indices in the world's object array: 0 the turned box,
    // 1 the compound, 2 the sphere. The second test looks up index 1.
    Scene() {
        Add(std::make_unique<btBoxShape>(btVector3(1.0f, 0.5f, 2.0f)), {0, 0, 0}, {0.3f, 0.7f, 0.2f});
        auto compound = std::make_unique<btCompoundShape>();
        parts.push_back(std::make_unique<btBoxShape>(btVector3(1, 1, 1)));
        parts.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 2, 0.5f)));
        btTransform left(btQuaternion(btVector3(0, 0, 1), 0.4f), btVector3(-1.5f, 0, 0));
        btTransform right(btQuaternion::getIdentity(), btVector3(1.5f, 0.5f, 0));
        // The compound keeps only raw pointers to its children, so `parts` owns them. The order
        // here makes the child index equal to the index in `parts`: 0 on the left, 1 on the right.
        compound->addChildShape(left, parts[0].get());
        compound->addChildShape(right, parts[1].get());
        Add(std::move(compound), {0, 0, 8}, {0.0f, 0.5f, 0.0f});
        Add(std::make_unique<btSphereShape>(1.0f), {8, 0, 0}, {0, 0, 0});
        world.updateAabbs();
    }
    // Members are destroyed in reverse order, so the world goes last, after the objects and the
    // broadphase. Taking the objects out here leaves its destructor none to visit.
    ~Scene() {
        for (auto& object : objects) {
            world.removeCollisionObject(object.get());
        }
    }
    // The world holds the addresses of this scene's own members, so a copy would point into the
    // original.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    btCollisionWorld world{&dispatcher, &broadphase, &configuration};

private:
    // `euler` holds the angles about x, y and z, while setEulerZYX takes them as z, y, x. The
    // transform and shape are set before the object is added, because adding computes its bounds
    // from them. The world and the object keep raw pointers, which stay valid when the unique_ptrs
    // move into the vectors.
    void Add(std::unique_ptr<btCollisionShape> shape, const btVector3& at, const btVector3& euler) {
        auto object = std::make_unique<btCollisionObject>();
        btQuaternion turn;
        turn.setEulerZYX(euler.z(), euler.y(), euler.x());
        object->setWorldTransform(btTransform(turn, at));
        object->setCollisionShape(shape.get());
        world.addCollisionObject(object.get());
        shapes.push_back(std::move(shape));
        objects.push_back(std::move(object));
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btBoxShape>> parts;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
};

// Points spread over a sphere of `radius` about `centre` (a golden-angle spiral).
std::vector<btVector3> Around(const btVector3& centre, float radius, int count) {
    std::vector<btVector3> points;
    for (int i = 0; i < count; ++i) {
        // Takes the middle of `count` equal slices of height, so no point lands on a pole: with 60
        // points y runs from about 0.983 down to -0.983. Equal slices of height cover equal areas
        // of the sphere.
        const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const float r = std::sqrt(1.0f - y * y);
        const float a = 2.39996323f * static_cast<float>(i);
        points.push_back(centre + radius * btVector3(r * std::cos(a), y, r * std::sin(a)));
    }
    return points;
}

TEST(RayTest, FindsWhatBulletsOwnRayTestFinds) {
    Scene scene;
    int hits = 0;
    int parts[2] = {0, 0};
    const btVector3 centres[] = {{0, 0, 0}, {0, 0, 8}, {8, 0, 0}};
    for (const btVector3& centre : centres) {
        // From all around towards points near the centre: some hit, some pass by.
        const std::vector<btVector3> starts = Around(centre, 7.0f, 60);
        const std::vector<btVector3> aims = Around(centre, 1.3f, 60);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const btVector3 from = starts[i];
            // 7 and 60 share no factor, so each aim is used once per centre, paired with an
            // unrelated start. Doubling the vector puts the end as far beyond the aim as the start
            // is before it, so the ray does not stop short of the shape.
            const btVector3 to = from + 2.0f * (aims[(i * 7) % aims.size()] - from);
            Nearest bullet(from, to);
            Nearest ours(from, to);
            scene.world.rayTest(from, to, bullet);
            engine::RayTest(scene.world, from, to, ours);
            // An assertion, since the checks below dereference the hit object, which is null after
            // a miss.
            ASSERT_EQ(ours.hasHit(), bullet.hasHit()) << "ray " << i << " about centre z " << centre.z();
            if (!ours.hasHit()) {
                continue;
            }
            ++hits;
            EXPECT_EQ(ours.m_collisionObject, bullet.m_collisionObject);
            EXPECT_EQ(ours.part, bullet.part);
            EXPECT_LT(ours.m_hitPointWorld.distance(bullet.m_hitPointWorld), 0.05f);
            EXPECT_GT(ours.m_hitNormalWorld.normalized().dot(bullet.m_hitNormalWorld.normalized()), 0.95f);
            const btCollisionShape* shape = ours.m_collisionObject->getCollisionShape();
            btTransform place = ours.m_collisionObject->getWorldTransform();
            // For a compound hit, the child's transform is appended to the object's, so that
            // `place` and `shape` describe the single box that was hit and the surface checks
            // below serve both kinds.
            if (ours.part >= 0) {
                const auto* compound = static_cast<const btCompoundShape*>(shape);
                place = place * compound->getChildTransform(ours.part);
                shape = compound->getChildShape(ours.part);
                ++parts[ours.part];
            }
            if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE) {
                continue; // the sphere: Bullet's own answer
            }
            // On the box's surface, with the normal of the face it is on.
            const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            const btVector3 local = place.inverse() * ours.m_hitPointWorld;
            // A direction is only rotated, not moved, and the transpose of a rotation is its
            // inverse.
            const btVector3 normal = place.getBasis().transpose() * ours.m_hitNormalWorld;
            // The face is on the axis where the point lies furthest out relative to the half
            // extent. With half extents (1, 0.5, 2) and a local point (0.3, 0.5, -1.2) the
            // differences are -0.7, 0 and -0.8, so axis 1 is chosen.
            int face = 0;
            for (int k = 1; k < 3; ++k) {
                face = std::abs(local[k]) - half[k] > std::abs(local[face]) - half[face] ? k : face;
            }
            EXPECT_NEAR(std::abs(local[face]), half[face], 1e-4f);
            EXPECT_NEAR(normal[face], local[face] > 0 ? 1.0f : -1.0f, 1e-4f);
        }
    }
    // Of 180 rays in all; without this, rays that all missed would pass the loop unchecked.
    EXPECT_GT(hits, 60) << "enough of the rays hit to compare";
    EXPECT_GT(parts[0], 0);
    EXPECT_GT(parts[1], 0);
}

TEST(RayTest, ARayFromInsideABoxOrPastItsEndHitsNothing) {
    Scene scene;
    // From inside the first box towards the compound's first part, at (-1.32, 0, 8.72).
    const btVector3 from(0, 0, 0);
    // Twice the centre of the compound's first part, so the ray runs through that centre at its
    // midpoint and out beyond it.
    const btVector3 to(-2.63f, 0, 17.44f);
    Nearest ours(from, to);
    Nearest bullet(from, to);
    engine::RayTest(scene.world, from, to, ours);
    scene.world.rayTest(from, to, bullet);
    ASSERT_TRUE(ours.hasHit());
    EXPECT_EQ(ours.m_collisionObject, scene.world.getCollisionObjectArray()[1])
        << "the box it starts in is passed";
    EXPECT_EQ(ours.m_collisionObject, bullet.m_collisionObject);
    EXPECT_EQ(ours.part, 0);
    // The box's corners are about 2.29 from its centre (the root of 1 + 0.25 + 4), so however it
    // is turned it cannot reach y = 3, where this ray ends.
    Nearest shortRay({0, 5, 0}, {0, 3, 0});
    engine::RayTest(scene.world, shortRay.m_rayFromWorld, shortRay.m_rayToWorld, shortRay);
    EXPECT_FALSE(shortRay.hasHit()) << "it ends above the box";
}

} // namespace
