// ContactSolver: Bullet's sequential-impulse solver with a faster inner loop for the common case
// (contacts and friction only, no joints), plus the row kernels on their own so tests can hold them
// against Bullet's reference rows.
#pragma once

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace engine::detail {

// One Gauss-Seidel row, as Bullet defines it: the impulse change of the row, clamped to its limits,
// applied to both bodies' velocity deltas. Each returns the row's residual (impulse change times
// the row's effective mass), as Bullet's rows do.
btScalar SolveRowBothLimits(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
btScalar SolveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
btScalar SolveRowPenetration(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);

// The portable forms of the same rows (what runs where SSE2 is missing).
btScalar SolveRowBothLimitsPortable(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
btScalar SolveRowLowerLimitPortable(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
btScalar SolveRowPenetrationPortable(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);

class ContactSolver final : public btSequentialImpulseConstraintSolver {
public:
    // Off: every step runs Bullet's own code (for comparisons in tests and benchmarks).
    bool fastRows = true;

    // Bullet's scalar reference rows (taken at construction, before ours replace them).
    btSingleConstraintRowSolver ReferenceBothLimits() const { return referenceBothLimits; }
    btSingleConstraintRowSolver ReferenceLowerLimit() const { return referenceLowerLimit; }
    btSingleConstraintRowSolver ReferencePenetration() const { return referencePenetration; }

    ContactSolver();

protected:
    void convertBodies(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override;
    btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                               btPersistentManifold** manifolds, int numManifolds,
                                               btTypedConstraint** constraints, int numConstraints,
                                               const btContactSolverInfo& info, btIDebugDraw* debug) override;
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds,
                                  btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info, btIDebugDraw* debug) override;

private:
    void Interleave(const btConstraintArray& rows, btAlignedObjectArray<int>& order);

    btSingleConstraintRowSolver referenceBothLimits = nullptr;
    btSingleConstraintRowSolver referenceLowerLimit = nullptr;
    btSingleConstraintRowSolver referencePenetration = nullptr;
    btAlignedObjectArray<btRigidBody*> gyroSkipped;
    btAlignedObjectArray<int> rank;
    btAlignedObjectArray<int> starts;
};

} // namespace engine::detail
