// DynamicsWorld: Bullet's discrete dynamics world as the physics world runs it (the benchmarks run
// it too, to measure our layer apart from these savings). Internal to engine/physics.
#pragma once

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "engine/physics/SimulationRecords.h"

namespace engine::detail {

// A moving object's box in the broadphase tree reaches this share of its size ahead in the
// direction it moves, so a falling or driving object is re-filed every few steps rather than at
// every one.
inline constexpr float kBroadphasePrediction = 0.5f;

// Bullet's world with these savings, none of which changes what is simulated:
// - Bullet predicts the motion of every body at each step, asleep or not, yet it zeroes a body's
//   velocities when it puts it to sleep, so the prediction of a sleeping body is its pose.
// - It predicts every body's motion again to look for continuous-detection contacts; only bodies with
//   continuous detection on can have them.
// - A step in which no body is awake (and nothing of platform code acts) moves nothing: only the
//   collision pass runs, for the pairs that begin and end.
// - It damps every awake body with two powers per step; ours (built without Bullet's additional
//   damping) share a few damping values, whose powers are kept.
// It also puts bodies to sleep after the world's own delay rather than Bullet's process-wide one.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    float sleepDelay = 0.5f;

protected:
    void predictUnconstraintMotion(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (!body->isStaticOrKinematicObject() && body->isActive()) {
                if (body->getUserIndex3() == kOurObjectMark) {
                    // What applyDamping does: v *= (1 - damping)^dt, each way.
                    body->setLinearVelocity(body->getLinearVelocity() *
                                            linearKept.For(body->getLinearDamping(), timeStep));
                    body->setAngularVelocity(body->getAngularVelocity() *
                                             angularKept.For(body->getAngularDamping(), timeStep));
                } else {
                    body->applyDamping(timeStep);
                }
                body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
            }
        }
    }

    void createPredictiveContacts(btScalar timeStep) override {
        releasePredictiveContacts();
        continuous.resize(0);
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            body->setHitFraction(1.0f);
            if (body->getCcdSquareMotionThreshold() != 0.0f) {
                continuous.push_back(body);
            }
        }
        if (continuous.size() > 0) {
            createPredictiveContactsInternal(&continuous[0], continuous.size(), timeStep);
        }
    }

    void internalSingleStepSimulation(btScalar timeStep) override {
        if (AnythingMoves()) {
            btDiscreteDynamicsWorld::internalSingleStepSimulation(timeStep);
            return;
        }
        btDispatcherInfo& info = getDispatchInfo();
        info.m_timeStep = timeStep;
        info.m_stepCount = 0;
        info.m_debugDraw = getDebugDrawer();
        performDiscreteCollisionDetection();
    }

    void updateActivationState(btScalar timeStep) override {
        // Bullet reads the delay from a global; it holds this world's value while its bodies are judged.
        const btScalar bullets = gDeactivationTime;
        gDeactivationTime = sleepDelay;
        btDiscreteDynamicsWorld::updateActivationState(timeStep);
        gDeactivationTime = bullets;
    }

private:
    bool AnythingMoves() const {
        if (m_actions.size() > 0 || m_constraints.size() > 0 || m_predictiveManifolds.size() > 0 ||
            m_internalPreTickCallback != nullptr || m_internalTickCallback != nullptr) {
            return true;
        }
        // Awake dynamic bodies move; awake kinematic ones (Bullet files them as static) wake what
        // they touch.
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            const btCollisionObject* object = m_collisionObjects[i];
            if (object->isActive() && (object->isKinematicObject() || !object->isStaticObject())) {
                return true;
            }
        }
        return false;
    }

    // The share of a velocity one step keeps under one damping value, for the latest value asked.
    struct Kept {
        btScalar damping = -1.0f;
        btScalar step = -1.0f;
        btScalar kept = 1.0f;
        btScalar For(btScalar value, btScalar timeStep) {
            if (value != damping || timeStep != step) {
                damping = value;
                step = timeStep;
                kept = btPow(btScalar(1) - value, timeStep);
            }
            return kept;
        }
    };

    btAlignedObjectArray<btRigidBody*> continuous;
    Kept linearKept;
    Kept angularKept;
};

} // namespace engine::detail
