#include "engine/physics/ContactSolver.h"

#include <algorithm>

#include <BulletDynamics/Dynamics/btRigidBody.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::detail {

namespace {

enum class Limits { Both, Lower };

// --- portable rows -----------------------------------------------------------------------------------

inline float Dot(const btVector3& x, const btVector3& y) {
    return x.m_floats[0] * y.m_floats[0] + x.m_floats[1] * y.m_floats[1] + x.m_floats[2] * y.m_floats[2];
}

inline void AddScaled(btVector3& to, const btVector3& x, const btVector3& y, float s) {
    for (int i = 0; i < 3; ++i) {
        to.m_floats[i] += x.m_floats[i] * y.m_floats[i] * s;
    }
}

// Velocity rows read and write the bodies' velocity deltas; the penetration rows their push and turn
// velocities (the split impulse that corrects overlap without adding momentum).
struct VelocityDeltas {
    static btVector3& Linear(btSolverBody& b) { return b.m_deltaLinearVelocity; }
    static btVector3& Angular(btSolverBody& b) { return b.m_deltaAngularVelocity; }
};
struct PushDeltas {
    static btVector3& Linear(btSolverBody& b) { return b.m_pushVelocity; }
    static btVector3& Angular(btSolverBody& b) { return b.m_turnVelocity; }
};

template <class Deltas>
inline void ApplyPortable(btSolverBody& body, const btVector3& normal, const btVector3& angular,
                          float impulse) {
    if (body.m_originalBody == nullptr) {
        return; // the fixed body of the solver never moves
    }
    btVector3& linear = Deltas::Linear(body);
    for (int i = 0; i < 3; ++i) {
        linear.m_floats[i] +=
            normal.m_floats[i] * body.m_invMass.m_floats[i] * impulse * body.m_linearFactor.m_floats[i];
    }
    AddScaled(Deltas::Angular(body), angular, body.m_angularFactor, impulse);
}

// The new total of a row's impulse: the old one plus the change, held within the row's limits.
template <Limits kLimits> inline float Clamped(float total, const btSolverConstraint& c) {
    total = std::max(total, c.m_lowerLimit);
    if constexpr (kLimits == Limits::Both) {
        total = std::min(total, c.m_upperLimit);
    }
    return total;
}

struct PortableMath {
    // Returns the impulse change; writes the new total through `total`.
    template <class Deltas, Limits kLimits>
    static float Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, float rhs, float applied,
                     float& total) {
        const float va =
            Dot(c.m_contactNormal1, Deltas::Linear(a)) + Dot(c.m_relpos1CrossNormal, Deltas::Angular(a));
        const float vb =
            Dot(c.m_contactNormal2, Deltas::Linear(b)) + Dot(c.m_relpos2CrossNormal, Deltas::Angular(b));
        total = Clamped<kLimits>(applied + (rhs - applied * c.m_cfm - (va + vb) * c.m_jacDiagABInv), c);
        const float change = total - applied;
        ApplyPortable<Deltas>(a, c.m_contactNormal1, c.m_angularComponentA, change);
        ApplyPortable<Deltas>(b, c.m_contactNormal2, c.m_angularComponentB, change);
        return change;
    }
};

// --- SSE2 rows ---------------------------------------------------------------------------------------

#if defined(__SSE2__)

inline __m128 Load(const btVector3& v) {
    return _mm_loadu_ps(v.m_floats);
}

inline __m128 Xyz() {
    return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
}

// The sum of the first three lanes, in the lowest lane.
inline __m128 Sum3(__m128 v) {
    v = _mm_and_ps(v, Xyz());
    const __m128 high = _mm_movehl_ps(v, v);                // z, w
    const __m128 pair = _mm_add_ps(v, high);                // x + z, y + w
    return _mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)); // x + z + y
}

template <class Deltas>
inline void ApplySse(btSolverBody& body, __m128 normal, __m128 angular, __m128 impulse) {
    if (body.m_originalBody == nullptr) {
        return;
    }
    btVector3& linear = Deltas::Linear(body);
    btVector3& turn = Deltas::Angular(body);
    const __m128 mask = Xyz();
    const __m128 dl =
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(normal, Load(body.m_invMass)), impulse), Load(body.m_linearFactor));
    const __m128 da = _mm_mul_ps(angular, _mm_mul_ps(impulse, Load(body.m_angularFactor)));
    _mm_storeu_ps(linear.m_floats, _mm_add_ps(Load(linear), _mm_and_ps(dl, mask)));
    _mm_storeu_ps(turn.m_floats, _mm_add_ps(Load(turn), _mm_and_ps(da, mask)));
}

struct SseMath {
    template <class Deltas, Limits kLimits>
    static float Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, float rhs, float applied,
                     float& total) {
        const __m128 n1 = Load(c.m_contactNormal1);
        const __m128 n2 = Load(c.m_contactNormal2);
        const __m128 speeds =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(n1, Load(Deltas::Linear(a))),
                                  _mm_mul_ps(Load(c.m_relpos1CrossNormal), Load(Deltas::Angular(a)))),
                       _mm_add_ps(_mm_mul_ps(n2, Load(Deltas::Linear(b))),
                                  _mm_mul_ps(Load(c.m_relpos2CrossNormal), Load(Deltas::Angular(b)))));
        const float approach = _mm_cvtss_f32(Sum3(speeds));
        total = Clamped<kLimits>(applied + (rhs - applied * c.m_cfm - approach * c.m_jacDiagABInv), c);
        const float change = total - applied;
        const __m128 impulse = _mm_set1_ps(change);
        ApplySse<Deltas>(a, n1, Load(c.m_angularComponentA), impulse);
        ApplySse<Deltas>(b, n2, Load(c.m_angularComponentB), impulse);
        return change;
    }
};

using FastMath = SseMath;

#else

using FastMath = PortableMath;

#endif

// A velocity row (contact or friction) and a split-impulse row, each returning its residual.
template <class Math, Limits kLimits>
inline float VelocityRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    float total = 0.0f;
    const float change =
        Math::template Row<VelocityDeltas, kLimits>(a, b, c, c.m_rhs, c.m_appliedImpulse, total);
    c.m_appliedImpulse = total;
    return change / c.m_jacDiagABInv;
}

template <class Math>
inline float PenetrationRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    if (c.m_rhsPenetration == 0.0f) {
        return 0.0f;
    }
    float total = 0.0f;
    const float change = Math::template Row<PushDeltas, Limits::Lower>(a, b, c, c.m_rhsPenetration,
                                                                       c.m_appliedPushImpulse, total);
    c.m_appliedPushImpulse = total;
    return change / c.m_jacDiagABInv;
}

} // namespace

btScalar SolveRowBothLimitsPortable(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return VelocityRow<PortableMath, Limits::Both>(a, b, c);
}

btScalar SolveRowLowerLimitPortable(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return VelocityRow<PortableMath, Limits::Lower>(a, b, c);
}

btScalar SolveRowPenetrationPortable(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return PenetrationRow<PortableMath>(a, b, c);
}

btScalar SolveRowBothLimits(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return VelocityRow<FastMath, Limits::Both>(a, b, c);
}

btScalar SolveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return VelocityRow<FastMath, Limits::Lower>(a, b, c);
}

btScalar SolveRowPenetration(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return PenetrationRow<FastMath>(a, b, c);
}

// The rows of one contact manifold lie together in Bullet's pools and all act on the same two bodies,
// so solving them one after another makes each row wait for the last one's result. Taking the first
// row of every manifold, then the second of every manifold, and so on, gives the processor
// independent rows to overlap; Gauss-Seidel stays Gauss-Seidel in any order.
void ContactSolver::Interleave(const btConstraintArray& rows, btAlignedObjectArray<int>& order) {
    const int count = rows.size();
    rank.resize(count);
    int most = 0;
    for (int i = 0; i < count; ++i) {
        const bool samePair = i > 0 && rows[i].m_solverBodyIdA == rows[i - 1].m_solverBodyIdA &&
                              rows[i].m_solverBodyIdB == rows[i - 1].m_solverBodyIdB;
        rank[i] = samePair ? rank[i - 1] + 1 : 0;
        most = std::max(most, rank[i]);
    }
    starts.resize(most + 2);
    for (int r = 0; r < starts.size(); ++r) {
        starts[r] = 0;
    }
    for (int i = 0; i < count; ++i) {
        ++starts[rank[i] + 1];
    }
    for (int r = 1; r < starts.size(); ++r) {
        starts[r] += starts[r - 1];
    }
    order.resize(count);
    for (int i = 0; i < count; ++i) {
        order[starts[rank[i]]++] = i;
    }
}

// --- the solver --------------------------------------------------------------------------------------

ContactSolver::ContactSolver() {
    referenceBothLimits = m_resolveSingleConstraintRowGeneric;
    referenceLowerLimit = m_resolveSingleConstraintRowLowerLimit;
    referencePenetration = m_resolveSplitPenetrationImpulse;
}

void ContactSolver::convertBodies(btCollisionObject** bodies, int numBodies,
                                  const btContactSolverInfo& info) {
    // The implicit gyroscopic term of a body that does not turn is zero; Bullet works it out anyway,
    // at a cost close to the rest of the body's set-up. Such bodies skip it for this step.
    gyroSkipped.resize(0);
    if (fastRows) {
        for (int i = 0; i < numBodies; ++i) {
            btRigidBody* body = btRigidBody::upcast(bodies[i]);
            if (body != nullptr && (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY) != 0 &&
                body->getAngularVelocity().isZero()) {
                body->setFlags(body->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
                gyroSkipped.push_back(body);
            }
        }
    }
    btSequentialImpulseConstraintSolver::convertBodies(bodies, numBodies, info);
    for (int i = 0; i < gyroSkipped.size(); ++i) {
        gyroSkipped[i]->setFlags(gyroSkipped[i]->getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    }
}

btScalar ContactSolver::solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                                          btPersistentManifold** manifolds, int numManifolds,
                                                          btTypedConstraint** constraints, int numConstraints,
                                                          const btContactSolverInfo& info,
                                                          btIDebugDraw* debug) {
    // Bullet may reset its row functions during set-up; the rows of this step are chosen here.
    m_resolveSingleConstraintRowGeneric = fastRows ? &SolveRowBothLimits : referenceBothLimits;
    m_resolveSingleConstraintRowLowerLimit = fastRows ? &SolveRowLowerLimit : referenceLowerLimit;
    m_resolveSplitPenetrationImpulse = fastRows ? &SolveRowPenetration : referencePenetration;
    if (fastRows && (info.m_solverMode & SOLVER_RANDMIZE_ORDER) == 0) {
        Interleave(m_tmpSolverContactConstraintPool, m_orderTmpConstraintPool);
        Interleave(m_tmpSolverContactFrictionConstraintPool, m_orderFrictionConstraintPool);
    }
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyIterations(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
}

btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debug) {
    constexpr int kOwnOrderModes = SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
    if (!fastRows || numConstraints != 0 || m_tmpSolverNonContactConstraintPool.size() != 0 ||
        m_tmpSolverContactRollingFrictionConstraintPool.size() != 0 ||
        (info.m_solverMode & kOwnOrderModes) != 0) {
        return btSequentialImpulseConstraintSolver::solveSingleIteration(
            iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
    }
    // Contacts and friction only: Bullet's order (every contact, then every friction row bounded by
    // its contact's impulse), with the rows inlined.
    if (iteration >= info.m_numIterations || m_tmpSolverBodyPool.size() == 0) {
        return 0.0f; // no rows without bodies
    }
    btScalar residual = 0.0f;
    btSolverBody* pool = &m_tmpSolverBodyPool[0];
    const int contacts = m_tmpSolverContactConstraintPool.size();
    for (int j = 0; j < contacts; ++j) {
        const btSolverConstraint& row = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
        const btScalar r =
            VelocityRow<FastMath, Limits::Lower>(pool[row.m_solverBodyIdA], pool[row.m_solverBodyIdB], row);
        residual = std::max(residual, r * r);
    }
    const int frictions = m_tmpSolverContactFrictionConstraintPool.size();
    for (int j = 0; j < frictions; ++j) {
        btSolverConstraint& row = m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
        const btScalar normal = m_tmpSolverContactConstraintPool[row.m_frictionIndex].m_appliedImpulse;
        if (normal > 0.0f) {
            row.m_lowerLimit = -(row.m_friction * normal);
            row.m_upperLimit = row.m_friction * normal;
            const btScalar r = VelocityRow<FastMath, Limits::Both>(pool[row.m_solverBodyIdA],
                                                                   pool[row.m_solverBodyIdB], row);
            residual = std::max(residual, r * r);
        }
    }
    return residual;
}

} // namespace engine::detail
