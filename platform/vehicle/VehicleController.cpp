/*
 * Drives a Bullet raycast vehicle from the frame and physics hooks. Update turns the driver's
 * input into throttle, brake and steering values. FixedUpdate first has EnsureVehicle build the
 * vehicle, or rebuild it when the Bullet body has changed, then settles the parking hold and hands
 * force, brake and steering angle to the wheels; LateUpdate copies the wheel poses to the visuals.
 * The seat methods swap the player for the truck through the driver reference, which input,
 * parking and drive code consult. Disabling or destroying the component takes the vehicle out of
 * the physics world.
 */
#include "platform/vehicle/VehicleController.h"

#include <algorithm>
#include <cmath>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/WorldStatic.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RayTest.h"
#include "engine/physics/Rigidbody.h"
#include "platform/input/VirtualInput.h"

ENGINE_REGISTER_COMPONENT_AS(platform::VehicleController, "VehicleController")

namespace platform {

namespace detail {

// Wheel rays that see only solid colliders: trigger volumes (objective zones, stop zones) and the
// truck itself are passed through, so a wheel never "lands" on a zone it drives into.
class VehicleRaycaster final : public btVehicleRaycaster {
public:
    VehicleRaycaster(btDynamicsWorld& dynamics, const btCollisionObject* own)
        : world(dynamics), chassis(own) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Solid final : btCollisionWorld::ClosestRayResultCallback {
            const btCollisionObject* self;
            Solid(const btVector3& a, const btVector3& b, const btCollisionObject* own)
                : ClosestRayResultCallback(a, b), self(own) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                // Filtering here, before a hit is recorded, lets the ray go on to the road behind
                // a zone; dropping the zone after the cast would leave the wheel without ground.
                if (object == self || !object->hasContactResponse()) {
                    return false;
                }
                return ClosestRayResultCallback::needsCollision(proxy);
            }
        };
        Solid ray(from, to, chassis);
        engine::RayTest(world, from, to, ray);
        if (!ray.hasHit()) {
            // Null tells Bullet that the wheel hangs free; the result is left unwritten.
            return nullptr;
        }
        const btRigidBody* body = btRigidBody::upcast(ray.m_collisionObject);
        result.m_hitPointInWorld = ray.m_hitPointWorld;
        result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
        result.m_distFraction = ray.m_closestHitFraction;
        // The vehicle code wants a body to push against; static colliders answer with Bullet's
        // fixed body, which it treats as immovable.
        if (body == nullptr) {
            return &btTypedConstraint::getFixedBody();
        }
        return const_cast<btRigidBody*>(body);
    }

private:
    btDynamicsWorld& world;
    const btCollisionObject* chassis;
};

} // namespace detail

namespace {

btVector3 ToBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
constexpr float kDegToRad = 0.0174532925f;
constexpr int kWheels = 4;

} // namespace

// A world that closes frees its objects without hooks and its Bullet world with them: nothing to
// take out then.
VehicleController::VehicleController() = default;
// Defined here, where the vehicle and raycaster types are complete, because unique_ptr needs the
// full type to delete its object.
VehicleController::~VehicleController() = default;

void VehicleController::Awake() {
    if (GetComponent<engine::Rigidbody>() == nullptr) {
        engine::Debug::LogWarning("VehicleController on '" + gameObject().name +
                                  "': the truck needs a Rigidbody on the same object");
    }
}

float VehicleController::ForwardSpeed() const {
    const auto* body = GetComponent<engine::Rigidbody>();
    if (body == nullptr) {
        return 0.0f;
    }
    // The projection leaves out sideways sliding and vertical motion, and is negative when the
    // truck rolls backward.
    return glm::dot(body->velocity(), transform().forward());
}

float VehicleController::SpeedKmh() const {
    return std::abs(ForwardSpeed()) * 3.6f;
}

float VehicleController::SteerLock() const {
    // The lock falls in a straight line with speed: at 35 of 70 km/h it is 35 + (9 - 35) * 0.5 =
    // 22 degrees, and above the top speed it stays at 9. The floor of 1 keeps a zero maxSpeedKmh
    // from dividing by zero.
    const float t = std::clamp(SpeedKmh() / std::max(maxSpeedKmh, 1.0f), 0.0f, 1.0f);
    return maxSteerDegrees + (highSpeedSteerDegrees - maxSteerDegrees) * t;
}

glm::vec3 VehicleController::DriverDoorPosition() const {
    return transform().TransformPoint(driverDoor);
}

glm::vec3 VehicleController::WheelPosition(int wheel) const {
    // Bullet's own wheel pose is used while a vehicle exists. Without one the anchor is lowered by
    // the suspension's rest length, and an index outside the list yields the truck's origin.
    if (vehicle && wheel >= 0 && wheel < vehicle->getNumWheels()) {
        return FromBt(vehicle->getWheelInfo(wheel).m_worldTransform.getOrigin());
    }
    if (wheel >= 0 && wheel < static_cast<int>(wheelPositions.size())) {
        return transform().TransformPoint(wheelPositions[static_cast<std::size_t>(wheel)] -
                                          glm::vec3(0.0f, suspensionRestLength, 0.0f));
    }
    return transform().position();
}

bool VehicleController::WheelGrounded(int wheel) const {
    return vehicle && wheel >= 0 && wheel < vehicle->getNumWheels() &&
           vehicle->getWheelInfo(wheel).m_raycastInfo.m_isInContact;
}

// --- seat ---------------------------------------------------------------------------------------

void VehicleController::Enter(engine::GameObject& player) {
    if (driver) {
        return;
    }
    driver = engine::Ref<engine::GameObject>(&player);
    // Remembered so that the "Use" press that seats the player cannot also take them out again:
    // Update ignores the button in this same frame.
    enteredFrame = engine::Time::frameCount();
    player.SetActive(false);
    if (controlPanel) {
        controlPanel->SetActive(true);
    }
    if (driverCamera) {
        driverCamera->followTarget = engine::Ref<engine::Transform>(&transform());
    }
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        body->WakeUp();
    }
}

std::optional<glm::vec3> VehicleController::FindExitSpot() const {
    // Beside the driver's door first, then further out, then the other side, behind and ahead.
    const glm::vec3 door = driverDoor;
    // The side follows the sign of the door's x, so a door on the right works too. With the door
    // at x = -1.7 the spots beside the truck lie at -1.7, -2.7, 1.7 and 2.7.
    const float side = door.x < 0.0f ? -1.0f : 1.0f;
    const glm::vec3 candidates[] = {
        door,
        {door.x + side * 1.0f, 0.0f, door.z},
        {door.x, 0.0f, door.z - 2.0f},
        {-door.x, 0.0f, door.z},
        {-door.x - side * 1.0f, 0.0f, door.z},
        {0.0f, 0.0f, -5.0f},
        {0.0f, 0.0f, 5.5f},
    };
    const glm::vec3 half{0.35f, 0.85f, 0.35f}; // the walking character's box
    // The road the truck stands on: a spot much higher (a wall's top, a roof) is no place to get out.
    float road = transform().position().y - 0.5f;
    if (vehicle && WheelGrounded(0)) {
        // A front left wheel on the ground gives the road's real height, in place of the estimate
        // from the truck's origin.
        road = vehicle->getWheelInfo(0).m_raycastInfo.m_contactPointWS.y();
    }
    for (const glm::vec3& local : candidates) {
        glm::vec3 spot = transform().TransformPoint({local.x, 0.0f, local.z});
        // The ground below: a ray from well above the roof down to below the wheels.
        const glm::vec3 top = spot + glm::vec3(0.0f, 4.0f, 0.0f);
        const auto hit =
            engine::Physics::Raycast(top, {0.0f, -1.0f, 0.0f}, 8.0f, engine::Physics::DefaultRaycastLayers,
                                     engine::QueryTriggerInteraction::Ignore);
        if (!hit) {
            continue;
        }
        // The ray comes from above, so a spot under the truck's own bodywork meets the truck first
        // and is passed over.
        if (hit->rigidbody() != nullptr && &hit->rigidbody()->gameObject() == &gameObject()) {
            continue; // that is the truck itself
        }
        spot = hit->point;
        // With the road at height 10, ground from 9.5 to 10.5 is accepted.
        if (std::abs(spot.y - road) > 0.5f) {
            continue;
        }
        // The box is raised by 0.05 so that the ground it stands on does not count as an obstacle:
        // it spans 0.05 to 1.75 above the spot.
        const glm::vec3 centre = spot + glm::vec3(0.0f, half.y + 0.05f, 0.0f);
        bool clear = true;
        for (engine::Collider* c :
             engine::Physics::OverlapBox(centre, half, transform().rotation(), engine::Physics::AllLayers,
                                         engine::QueryTriggerInteraction::Ignore)) {
            // The driver's own colliders must not block the place they are about to take.
            if (driver && c->gameObject().transform().IsChildOf(driver->transform())) {
                continue;
            }
            clear = false;
            break;
        }
        if (clear) {
            return spot;
        }
    }
    return std::nullopt;
}

bool VehicleController::Exit() {
    engine::GameObject* player = driver.Get();
    if (player == nullptr) {
        driver = {};
        return false;
    }
    // The place is sought before anything is changed, so a failure leaves the driver seated with
    // panel and camera as they were.
    const std::optional<glm::vec3> spot = FindExitSpot();
    if (!spot) {
        engine::Debug::LogWarning("VehicleController: no free place beside the truck to leave it");
        return false;
    }
    // The player is moved while still switched off, and so appears at the new place already facing
    // the way the truck does.
    player->transform().SetPositionAndRotation(*spot, transform().rotation());
    player->SetActive(true);
    if (auto* body = player->GetComponent<engine::Rigidbody>()) {
        body->SetVelocity({0.0f, 0.0f, 0.0f});
    }
    driver = {};
    throttleInput = 0.0f;
    steerInput = 0.0f;
    if (controlPanel) {
        controlPanel->SetActive(false);
    }
    if (driverCamera) {
        driverCamera->followTarget = engine::Ref<engine::Transform>(&player->transform());
    }
    return true;
}

// --- hooks --------------------------------------------------------------------------------------

void VehicleController::ReadDriverInput() {
    const float pedal = std::clamp(engine::Input::GetAxis("Vertical"), -1.0f, 1.0f);
    const float wheel = std::clamp(engine::Input::GetAxis("Horizontal"), -1.0f, 1.0f);
    const float speed = ForwardSpeed();
    constexpr float kRolling = 0.8f; // m/s: above it a pedal against the motion brakes
    // At 5 m/s forward a pedal of -0.6 gives brake 0.6 and no throttle. Once the speed has dropped
    // to 0.8 or less, the same pedal becomes throttle -0.6 and the truck starts to reverse.
    if ((speed > kRolling && pedal < 0.0f) || (speed < -kRolling && pedal > 0.0f)) {
        brakeInput = std::abs(pedal);
        throttleInput = 0.0f;
    } else {
        brakeInput = 0.0f;
        throttleInput = pedal;
    }
    steerInput = wheel;
}

void VehicleController::Update() {
    if (!driver) {
        return;
    }
    if (VirtualInput::GetButtonDown("Use") && engine::Time::frameCount() != enteredFrame) {
        Exit();
        return;
    }
    if (canBeControlled) {
        ReadDriverInput();
    }
}

bool VehicleController::EnsureVehicle() {
    auto* body = GetComponent<engine::Rigidbody>();
    // A vehicle can only hang on a body that is in the physics world, so a disabled or absent
    // Rigidbody removes it and FixedUpdate does nothing more in that step.
    btRigidBody* bullet = body != nullptr && body->isActiveAndEnabled() ? body->bulletBody() : nullptr;
    if (bullet == nullptr || !bullet->isInWorld()) {
        RemoveVehicle();
        return false;
    }
    // Where Bullet keeps the body's origin within the object (the centre of its colliders).
    const btTransform& world = bullet->getCenterOfMassTransform();
    const glm::vec3 offset = transform().InverseTransformPoint(FromBt(world.getOrigin()));
    // The vehicle is kept while it hangs on the same body and the body's origin has moved less
    // than 0.001. The wheel anchors are measured from that origin, so a larger shift calls for a
    // rebuild.
    if (vehicle && chassis == bullet && glm::length(offset - chassisOffset) < 1e-3f) {
        return true;
    }
    RemoveVehicle();
    chassis = bullet;
    chassisOffset = offset;
    btDiscreteDynamicsWorld& dynamics = engine::PhysicsWorld::Get().bulletWorld();
    raycaster = std::make_unique<detail::VehicleRaycaster>(dynamics, bullet);
    addedTo = &dynamics;
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = suspensionStiffness;
    // Both damping values are fractions of critical damping, 2 * sqrt(stiffness). With stiffness
    // 22 compression gets about 2.81 and rebound about 4.22, so the springs extend more slowly
    // than they give.
    tuning.m_suspensionCompression = 0.3f * 2.0f * std::sqrt(suspensionStiffness);
    tuning.m_suspensionDamping = 0.45f * 2.0f * std::sqrt(suspensionStiffness);
    tuning.m_maxSuspensionTravelCm = 60.0f;
    tuning.m_frictionSlip = frictionSlip;
    tuning.m_maxSuspensionForce = 200000.0f;
    vehicle = std::make_unique<btRaycastVehicle>(tuning, bullet, raycaster.get());
    // Axis indices for right, up and forward: x, y and z.
    vehicle->setCoordinateSystem(0, 1, 2);
    const glm::vec3 lossy = transform().lossyScale();
    for (int i = 0; i < kWheels && i < static_cast<int>(wheelPositions.size()); ++i) {
        // Bullet wants anchors from the body's origin and in world scale. With an offset of 1.0 in
        // y and no scaling, an anchor at 0.6 becomes -0.4.
        const glm::vec3 anchor = wheelPositions[static_cast<std::size_t>(i)] * lossy - offset * lossy;
        btWheelInfo& w = vehicle->addWheel(ToBt(anchor), {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},
                                           suspensionRestLength, wheelRadius, tuning, i < 2);
        w.m_rollInfluence = rollInfluence;
    }
    // Keeps the body from falling asleep while the vehicle hangs on it; RemoveVehicle restores
    // normal sleeping.
    bullet->setActivationState(DISABLE_DEACTIVATION);
    // A grippy bed: loose parcels ride along rather than slide off under braking.
    bullet->setFriction(1.0f);
    // From here the world steps the vehicle through a plain pointer, so the action must be taken
    // out before the vehicle is freed.
    dynamics.addAction(vehicle.get());
    return true;
}

// The parking hold: the chassis may move only up and down and pitch and roll on its springs. The
// brake alone gives way: Bullet applies the wheels' grip after the step's contacts have moved the
// body, so a push that comes back every step creeps it along, and a hard one overcomes the brake.
void VehicleController::SetParked(bool value) {
    if (chassis == nullptr || value == parked) {
        return;
    }
    parked = value;
    if (parked) {
        // The factors set below scale only later forces and impulses, so the motion the body
        // already has is removed by hand: velocity (0.1, -0.2, 0.1) becomes (0, -0.2, 0).
        const btVector3 v = chassis->getLinearVelocity();
        chassis->setLinearVelocity({0.0f, v.y(), 0.0f});
        const btVector3 w = chassis->getAngularVelocity();
        chassis->setAngularVelocity({w.x(), 0.0f, w.z()});
    }
    const btVector3 free{1.0f, 1.0f, 1.0f};
    chassis->setLinearFactor(parked ? btVector3(0.0f, 1.0f, 0.0f) : free);
    chassis->setAngularFactor(parked ? btVector3(1.0f, 0.0f, 1.0f) : free);
}

void VehicleController::RemoveVehicle() {
    // The order matters: the hold is released while the chassis is still known, the action leaves
    // the world before the vehicle is freed, and the vehicle goes before the raycaster it points
    // to. With no vehicle the call changes nothing, so it may be repeated.
    SetParked(false);
    if (vehicle) {
        if (addedTo != nullptr) {
            addedTo->removeAction(vehicle.get());
        }
        if (chassis != nullptr && chassis->getActivationState() == DISABLE_DEACTIVATION) {
            // Forced, because Bullet's plain setActivationState does not change a body that is set
            // to DISABLE_DEACTIVATION.
            chassis->forceActivationState(ACTIVE_TAG);
        }
    }
    vehicle.reset();
    raycaster.reset();
    chassis = nullptr;
    addedTo = nullptr;
}

void VehicleController::FixedUpdate() {
    if (!EnsureVehicle()) {
        return;
    }
    // Parked once a driverless truck has come to rest; a driver getting in releases it.
    const bool resting =
        glm::length(glm::vec2(chassis->getLinearVelocity().x(), chassis->getLinearVelocity().z())) < 0.2f;
    // Once set, the hold keeps itself, whatever the speed, until there is a driver. Only ground
    // speed below 0.2 m/s starts it, so bobbing on the springs does not delay it.
    SetParked(!driver && (parked || resting));
    const bool driving = driver && canBeControlled;
    // Update stops writing the inputs when control is taken away, so the last pedal and wheel
    // values would otherwise stay in force.
    if (!driving) {
        throttleInput = 0.0f;
        steerInput = 0.0f;
    }
    const float dt = engine::Time::fixedDeltaTime();

    // Full throttle with 6000 newtons puts 3000 on each rear wheel.
    float force = throttleInput * maxEngineForce * 0.5f; // per driven (rear) wheel
    const float speedKmh = SpeedKmh();
    float brake = driving ? std::clamp(brakeInput, 0.0f, 1.0f) * maxBrakeForce : maxBrakeForce;
    // The engine is cut above the top speed only when it pushes along the motion; throttle against
    // the motion still works.
    if (speedKmh > maxSpeedKmh && throttleInput * ForwardSpeed() > 0.0f) {
        force = 0.0f;
    }
    // In a zone of 50 km/h a truck at 60 loses its engine and brakes with at least 15 of 30; a
    // harder pedal keeps its own value.
    if (speedLimitKmh && speedKmh > *speedLimitKmh) {
        force = 0.0f;
        brake = std::max(brake, 0.5f * maxBrakeForce);
    }
    if (driving && throttleInput == 0.0f && brakeInput == 0.0f && std::abs(ForwardSpeed()) < 0.3f) {
        brake = maxBrakeForce; // a truck left standing does not roll away
    }

    const float target = steerInput * SteerLock() * kDegToRad;
    const float step = steerSpeed * dt;
    // The wheels turn gradually: at 2.5 radians per second and a step of 0.02 s the angle moves by
    // at most 0.05 radians, and the clamp ends exactly on the target.
    steerAngle += std::clamp(target - steerAngle, -step, step);

    if (force != 0.0f || steerAngle != 0.0f || !driving) {
        chassis->activate(true);
    }
    for (int i = 0; i < vehicle->getNumWheels(); ++i) {
        const bool front = i < 2;
        vehicle->setSteeringValue(front ? steerAngle : 0.0f, i);
        vehicle->applyEngineForce(front ? 0.0f : force, i);
        vehicle->setBrake(brake, i);
    }
}

void VehicleController::PlaceWheelVisuals() {
    if (!vehicle) {
        return;
    }
    // The shorter of the two lists sets the end, so missing visuals are allowed, and an empty
    // reference skips just its own wheel.
    for (int i = 0; i < vehicle->getNumWheels() && i < static_cast<int>(wheelObjects.size()); ++i) {
        engine::Transform* visual = wheelObjects[static_cast<std::size_t>(i)].Get();
        if (visual == nullptr) {
            continue;
        }
        // Asks for the interpolated chassis pose, so that the visuals follow the drawn body rather
        // than the last physics step.
        vehicle->updateWheelTransform(i, true);
        const btTransform& t = vehicle->getWheelInfo(i).m_worldTransform;
        const btQuaternion q = t.getRotation();
        // glm's quaternion constructor takes w first.
        visual->SetPositionAndRotation(FromBt(t.getOrigin()), glm::quat(q.w(), q.x(), q.y(), q.z()));
    }
}

void VehicleController::LateUpdate() {
    PlaceWheelVisuals();
}

namespace {
// Kept by OnEnable/OnDisable, so that finding the truck in reach is no walk over every object.
engine::WorldStatic<std::vector<VehicleController*>> enabledTrucks;
} // namespace

const std::vector<VehicleController*>& VehicleController::Enabled() {
    // This is the live list, not a copy: a truck enabled or disabled during a walk over it changes
    // it underfoot.
    return enabledTrucks.Get();
}

void VehicleController::OnEnable() {
    enabledTrucks.Get().push_back(this);
}

void VehicleController::OnDisable() {
    std::erase(enabledTrucks.Get(), this);
    RemoveVehicle();
}

void VehicleController::OnDestroy() {
    // Repeats the work of OnDisable; after it, both steps find nothing left to do.
    std::erase(enabledTrucks.Get(), this);
    RemoveVehicle();
}

} // namespace platform
