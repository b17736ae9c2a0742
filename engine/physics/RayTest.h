// RayTest: Bullet's btCollisionWorld::rayTest with the boxes (alone, or as the parts of a compound)
// hit exactly by a slab test instead of Bullet's iterative convex cast, which costs several times
// as much for the same answer. Other shapes are left to Bullet's own test. As with Bullet's, a ray
// that starts inside a box does not hit it, and the callback is asked about each object first
// (needsCollision) and told of each nearer hit, with its normal in world space.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

namespace engine {

void RayTest(const btCollisionWorld& world, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& callback);

} // namespace engine
