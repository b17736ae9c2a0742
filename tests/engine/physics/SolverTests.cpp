// The contact solver and the world's step savings: our rows against Bullet's reference rows, whole
// simulations with our solver against Bullet's own, the sleep delay, and a world whose bodies all
// sleep still noticing what begins to overlap.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/core/Debug.h"
#include "engine/physics/ContactSolver.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

using namespace engine;
using physicstest::MakeBody;
using physicstest::MakeBox;

namespace {

// --- rows --------------------------------------------------------------------------------------------

// A small deterministic generator, so that every run checks the same rows.
struct Numbers {
    // Each row case starts a new generator from this seed, so all of the solvers are given the
    // same 200 rows.
    unsigned state = 12345u;
    float Next(float low, float high) {
        // Unsigned arithmetic wraps on overflow, and the generator relies on that.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the fraction runs
        // from 0 to just under 1. A shifted state of 2^23 gives one half: Next(-1, 2) then returns
        // 0.5.
        return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
    // A braced list is evaluated from left to right, so x, y and z take their draws in a fixed
    // order.
    btVector3 Vector(float scale) { return {Next(-scale, scale), Next(-scale, scale), Next(-scale, scale)}; }
};

// Fills a solver body with arbitrary velocities in the middle of a solve. A null `original` makes
// it the solver's fixed body, with zero inverse mass; otherwise the inverse mass of 0.5 matches
// the 2 kg body the test creates. The number of draws is the same either way, so the sequence does
// not depend on which kind is made.
void Randomise(btSolverBody& body, Numbers& n, btRigidBody* original) {
    body.m_originalBody = original;
    body.m_worldTransform.setIdentity();
    body.m_linearVelocity.setZero();
    body.m_angularVelocity.setZero();
    body.m_externalForceImpulse.setZero();
    body.m_externalTorqueImpulse.setZero();
    body.m_deltaLinearVelocity = n.Vector(2.0f);
    body.m_deltaAngularVelocity = n.Vector(2.0f);
    body.m_pushVelocity = n.Vector(0.5f);
    body.m_turnVelocity = n.Vector(0.5f);
    body.m_invMass = original != nullptr ? btVector3(0.5f, 0.5f, 0.5f) : btVector3(0.0f, 0.0f, 0.0f);
    // Frozen axes show up as zero factors.
    body.m_linearFactor = btVector3(1.0f, n.Next(0.0f, 1.0f) < 0.3f ? 0.0f : 1.0f, 1.0f);
    // The linear y axis and the angular z axis are frozen independently, each in about three
    // bodies out of ten.
    body.m_angularFactor = btVector3(1.0f, 1.0f, n.Next(0.0f, 1.0f) < 0.3f ? 0.0f : 1.0f);
}

// Builds a row for checking arithmetic, not a possible contact: the normals are opposite unit
// vectors as in a real row, but the lever arms, angular parts and effective mass are drawn
// independently of each other.
btSolverConstraint MakeRow(Numbers& n) {
    btSolverConstraint c;
    const btVector3 normal = n.Vector(1.0f).normalized();
    c.m_contactNormal1 = normal;
    c.m_contactNormal2 = -normal;
    c.m_relpos1CrossNormal = n.Vector(1.0f);
    c.m_relpos2CrossNormal = n.Vector(1.0f);
    c.m_angularComponentA = n.Vector(1.0f);
    c.m_angularComponentB = n.Vector(1.0f);
    c.m_appliedImpulse = n.Next(-1.0f, 2.0f);
    c.m_appliedPushImpulse = n.Next(0.0f, 1.0f);
    c.m_jacDiagABInv = n.Next(0.2f, 3.0f);
    c.m_rhs = n.Next(-3.0f, 3.0f);
    // About a quarter of the rows have no penetration term, the case in which Bullet's
    // split-impulse row does nothing.
    c.m_rhsPenetration = n.Next(0.0f, 1.0f) < 0.25f ? 0.0f : n.Next(-1.0f, 1.0f);
    c.m_cfm = n.Next(0.0f, 0.1f);
    // Limits that bind in some rows and not in others.
    c.m_lowerLimit = n.Next(-2.0f, 0.5f);
    // At least 0.1 above the lower limit, so the two never cross: a lower limit of -2 gives an
    // upper one between -1.9 and 2.
    c.m_upperLimit = c.m_lowerLimit + n.Next(0.1f, 4.0f);
    c.m_friction = 0.5f;
    return c;
}

void ExpectNear(const btVector3& ours, const btVector3& bullets, const char* what) {
    for (int i = 0; i < 3; ++i) {
        // The tolerance is absolute near zero and relative for large values: 1e-4 around 0, 1e-3
        // around 9.
        EXPECT_NEAR(ours[i], bullets[i], 1e-4f * (1.0f + std::abs(bullets[i]))) << what << " [" << i << "]";
    }
}

// Pairs one of our row functions with the getter that returns Bullet's reference for it. The
// portable variants share the references of the default ones.
struct RowCase {
    const char* name;
    btSingleConstraintRowSolver ours;
    btSingleConstraintRowSolver (detail::ContactSolver::*reference)() const;
    bool push; // a split-impulse row: reads and writes the push velocities
};

// Solves each random row twice from identical copies, once with ours and once with the reference,
// then compares the returned value, the accumulated impulses and all the velocities of both
// bodies. Velocities a row should leave alone are compared too, so a stray write shows up.
TEST(ContactSolverRows, MatchBulletsReferenceRows) {
    const detail::ContactSolver solver;
    const RowCase cases[] = {
        {"both limits", &detail::SolveRowBothLimits, &detail::ContactSolver::ReferenceBothLimits, false},
        {"lower limit", &detail::SolveRowLowerLimit, &detail::ContactSolver::ReferenceLowerLimit, false},
        {"penetration", &detail::SolveRowPenetration, &detail::ContactSolver::ReferencePenetration, true},
        {"both limits, portable", &detail::SolveRowBothLimitsPortable,
         &detail::ContactSolver::ReferenceBothLimits, false},
        {"lower limit, portable", &detail::SolveRowLowerLimitPortable,
         &detail::ContactSolver::ReferenceLowerLimit, false},
        {"penetration, portable", &detail::SolveRowPenetrationPortable,
         &detail::ContactSolver::ReferencePenetration, true},
    };
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    // Stands in as the original of both bodies in a row. The solver bodies keep only a pointer to
    // it, so it has to outlive the loops.
    btRigidBody original(btRigidBody::btRigidBodyConstructionInfo(2.0f, nullptr, &shape));
    for (const RowCase& row : cases) {
        SCOPED_TRACE(row.name);
        const btSingleConstraintRowSolver reference = (solver.*row.reference)();
        ASSERT_NE(reference, nullptr);
        Numbers n;
        int clamped = 0;
        for (int i = 0; i < 200; ++i) {
            btSolverBody a;
            btSolverBody b;
            Randomise(a, n, &original);
            // Every fourth row meets the solver's fixed body, which must not move.
            Randomise(b, n, i % 4 == 0 ? nullptr : &original);
            const btSolverConstraint c = MakeRow(n);
            // The solvers change the bodies in place, so the reference needs copies taken before
            // ours runs.
            btSolverBody a2 = a;
            btSolverBody b2 = b;
            // The row needs a copy as well: although it is const, its applied impulses are mutable
            // and solving updates them.
            const btSolverConstraint c2 = c;
            const btScalar mine = row.ours(a, b, c);
            const btScalar theirs = reference(a2, b2, c2);
            EXPECT_NEAR(mine, theirs, 1e-3f * (1.0f + std::abs(theirs)));
            EXPECT_NEAR(c.m_appliedImpulse, c2.m_appliedImpulse,
                        1e-4f * (1.0f + std::abs(c2.m_appliedImpulse)));
            EXPECT_NEAR(c.m_appliedPushImpulse, c2.m_appliedPushImpulse,
                        1e-4f * (1.0f + std::abs(c2.m_appliedPushImpulse)));
            ExpectNear(a.m_deltaLinearVelocity, a2.m_deltaLinearVelocity, "a linear");
            ExpectNear(a.m_deltaAngularVelocity, a2.m_deltaAngularVelocity, "a angular");
            ExpectNear(b.m_deltaLinearVelocity, b2.m_deltaLinearVelocity, "b linear");
            ExpectNear(b.m_deltaAngularVelocity, b2.m_deltaAngularVelocity, "b angular");
            ExpectNear(a.m_pushVelocity, a2.m_pushVelocity, "a push");
            ExpectNear(a.m_turnVelocity, a2.m_turnVelocity, "a turn");
            ExpectNear(b.m_pushVelocity, b2.m_pushVelocity, "b push");
            ExpectNear(b.m_turnVelocity, b2.m_turnVelocity, "b turn");
            const btScalar applied = row.push ? c.m_appliedPushImpulse : c.m_appliedImpulse;
            // Adds one when the impulse ended exactly on a limit. The comparison is exact on
            // purpose, as clamping stores the limit itself rather than a value near it.
            clamped += applied == c.m_lowerLimit || applied == c.m_upperLimit;
        }
        // Out of 200 rows. Together the two bounds make sure that both the clamped and the
        // unclamped path were compared, and not just one of them.
        EXPECT_GT(clamped, 10) << "the cases reach the limits";
        EXPECT_LT(clamped, 190) << "and stay inside them";
    }
}

// --- whole simulations ---------------------------------------------------------------------------------

struct Outcome {
    // Both vectors follow the order in which the bodies were made: 0 to 2 the stack from the
    // bottom up, 3 the tumbling box, 4 the sliding one.
    std::vector<glm::vec3> positions;
    std::vector<bool> sleeping;
};

// A stack of three boxes (rows of one body depend on each other), a box dropped on an edge that
// tumbles, and a box sliding on the ground, for three seconds.
Outcome RunScene(bool referenceSolver) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    // Chosen before any body exists, so the whole run, from its first step, uses one solver.
    PhysicsWorld::Get().UseReferenceSolver(referenceSolver);
    MakeBox("Ground", {0, -0.5f, 0}, {40, 1, 40});
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 3; ++i) {
        // Centres at 0.5, 1.51 and 2.52 leave gaps of 0.01 between the boxes, which close as the
        // stack settles.
        bodies.push_back(MakeBody("Stacked", {0, 0.5f + 1.01f * static_cast<float>(i), 0}, {1, 1, 1}));
    }
    Rigidbody* tumbling = MakeBody("Tumbling", {5, 3, 0}, {1, 1, 1});
    // About 34 degrees round a horizontal diagonal, so that it does not land flat on a face.
    tumbling->transform().SetRotation(glm::angleAxis(0.6f, glm::normalize(glm::vec3(1, 0, 1))));
    bodies.push_back(tumbling);
    Rigidbody* sliding = MakeBody("Sliding", {-5, 0.5f, 0}, {1, 1, 1});
    bodies.push_back(sliding);
    t.Step();
    sliding->SetVelocity({4, 0, 0});
    t.RunFor(3.0);
    Outcome outcome;
    for (const Rigidbody* body : bodies) {
        outcome.positions.push_back(body->transform().position());
        outcome.sleeping.push_back(body->IsSleeping());
    }
    return outcome;
}

// Runs the same scene once with each solver, in separate worlds, and compares the bodies by index.
// Positions may differ by up to 2 cm, but whether a body sleeps has to agree exactly.
TEST(ContactSolver, SimulatesAsBulletsOwnSolverDoes) {
    const Outcome ours = RunScene(false);
    const Outcome bullets = RunScene(true);
    ASSERT_EQ(ours.positions.size(), bullets.positions.size());
    for (std::size_t i = 0; i < ours.positions.size(); ++i) {
        SCOPED_TRACE("body " + std::to_string(i));
        // The order of the rows differs, so the numbers do, a little.
        EXPECT_LT(glm::distance(ours.positions[i], bullets.positions[i]), 0.02f);
        EXPECT_EQ(ours.sleeping[i], bullets.sleeping[i]);
    }
    // Agreement alone would also hold if both runs went wrong in the same way, so the outcome
    // itself is checked: three unit boxes standing on y = 0 put the top centre at 2.5.
    EXPECT_NEAR(ours.positions[2].y, 2.5f, 0.03f) << "the stack stands";
    EXPECT_GT(ours.positions[4].x, -5.0f + 0.5f) << "the sliding box slid";
}

// --- sleeping ------------------------------------------------------------------------------------------

struct DelayCase {
    float delay;
    double asleepBy; // seconds after the drop; negative: never within five seconds
    double awakeAt;  // seconds after the drop at which it is still awake
};

TEST(Sleeping, ARestingBodyFallsAsleepAfterTheWorldsDelay) {
    // The box falls 0.5 m (about 0.32 s) and settles at once: it sleeps about the delay later.
    const DelayCase cases[] = {{0.5f, 1.2, 0.6}, {2.0f, 2.8, 2.1}, {0.0f, -1.0, 4.9}};
    // Each case gets a new world, which starts from the default delay again, so the cases do not
    // affect each other. With a delay of 0.5 the box lands at about 0.32 s and is due to sleep
    // from about 0.82 s, between the checks at 0.6 and 1.2. A delay of 0 means that bodies do not
    // fall asleep.
    for (const DelayCase& c : cases) {
        SCOPED_TRACE("delay " + std::to_string(c.delay));
        testkit::TestWorld t(physicstest::OneStepPerFrame());
        EXPECT_EQ(Physics::sleepDelay(), 0.5f) << "the default";
        Physics::SetSleepDelay(c.delay);
        EXPECT_EQ(Physics::sleepDelay(), c.delay);
        MakeBox("Ground", {0, -0.5f, 0}, {20, 1, 20});
        Rigidbody* box = MakeBody("Box", {0, 1.0f, 0}, {1, 1, 1});
        t.RunFor(c.awakeAt);
        EXPECT_FALSE(box->IsSleeping());
        if (c.asleepBy < 0.0) {
            t.RunFor(5.0 - c.awakeAt);
            EXPECT_FALSE(box->IsSleeping());
        } else {
            // RunFor continues from where the last call stopped, so only the difference is run:
            // 0.6 s more for the first case.
            t.RunFor(c.asleepBy - c.awakeAt);
            EXPECT_TRUE(box->IsSleeping());
            EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
        }
    }
}

TEST(Sleeping, AnInvalidDelayIsRefusedAndTheOldOneKept) {
    testkit::TestWorld t;
    // NaN needs its own case because every ordered comparison with it is false, so a plain check
    // for negative values would let it through. Each refusal logs one error, hence the count of 3
    // below.
    for (const float bad : {-1.0f, std::nanf(""), INFINITY}) {
        Physics::SetSleepDelay(bad);
        EXPECT_EQ(Physics::sleepDelay(), 0.5f);
    }
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "sleep delay"), 3);
}

TEST(Sleeping, AWorldAtRestStillSeesNewOverlapsAndWakesWhatIsPushed) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeBox("Ground", {0, -0.5f, 0}, {20, 1, 20});
    Rigidbody* resting = MakeBody("Resting", {0, 0.5f, 0}, {1, 1, 1});
    GameObject* area = MakeBox("Area", {0, 10, 0}, {2, 2, 2}, true);
    // The rest of the test depends on a sleeping world, so it stops here if the box has not fallen
    // asleep within 3 seconds.
    ASSERT_TRUE(t.RunUntil([&] { return resting->IsSleeping(); }, 3.0));
    // Drops whatever was recorded while the box settled, so the exact lists below hold only what
    // moving the trigger causes.
    physicstest::ClearEvents();

    // A trigger moved onto the sleeping box: the collision pass still runs.
    area->transform().SetPosition({0, 1.2f, 0});
    // The trigger now spans y from 0.2 to 2.2: it overlaps the box, whose top is at 1, but stays
    // clear of the ground, so only this pair reports events.
    t.Step(2);
    EXPECT_EQ(physicstest::Events(), (std::vector<std::string>{"Resting:Enter:Area", "Area:Enter:Resting"}));
    EXPECT_TRUE(resting->IsSleeping()) << "a trigger does not wake it";
    physicstest::ClearEvents();
    // Here the trigger spans x from 2 to 4, well away from the box, which ends at 0.5.
    area->transform().SetPosition({3, 1.2f, 0});
    t.Step(2);
    EXPECT_EQ(physicstest::Events(), (std::vector<std::string>{"Resting:Exit:Area", "Area:Exit:Resting"}));

    // A kinematic body driven into it wakes it and pushes it away.
    Rigidbody* pusher = MakeBody("Pusher", {5, 0.5f, 0}, {1, 1, 1}, true);
    // The pusher's near face starts 4 units from the box and advances 0.1 per step, so it arrives
    // after about 40 steps. The limit of 60 ends the loop if the box never moves, which is why the
    // position is checked again afterwards.
    for (int i = 0; i < 60 && resting->transform().position().x > -0.2f; ++i) {
        pusher->MovePosition(pusher->transform().position() - glm::vec3(0.1f, 0, 0));
        t.Step();
    }
    EXPECT_LT(resting->transform().position().x, -0.2f);
}

} // namespace
