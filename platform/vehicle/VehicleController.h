// VehicleController: the drivable truck, a Bullet raycast vehicle hung on the Rigidbody of its
// object. Four wheels (front pair steers, rear pair drives, all four brake) whose visuals are the
// children named in `wheelObjects`.
//
// While a driver sits in it and `canBeControlled` is set, each frame reads the virtual axes:
// "Vertical" is the pedal (forward throttle; against the motion it brakes, and from a standstill it
// reverses), "Horizontal" the wheel. The steering lock shrinks with speed, so a gentle turn at speed
// never throws the truck over. Without a driver, or while `canBeControlled` is clear, there is no
// throttle and no steering input and the parking brake holds the truck; `brakeInput` is the pedal the
// driver's input writes (0..1), applied on top of the engine while control is allowed. A truck left
// standing without a driver is parked: nothing that leans on it (a person walking into its tailgate
// or up its incline) moves it along the ground or turns it; it still rides its suspension.
//
// Entering and leaving: VehicleEnterExit on the player calls Enter(); "Use" while seated calls Exit(),
// which puts the player beside the driver's door on the ground, clear of every collider. Entering
// activates `controlPanel` and points `driverCamera` at the truck; leaving reverses both.
//
// Sections: configured fields; driving state; seat; hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"

class btDynamicsWorld;
class btRaycastVehicle;
class btRigidBody;
class btVehicleRaycaster;

namespace platform {

namespace detail {
class VehicleRaycaster;
}

class VehicleController final : public engine::Behaviour {
public:
    VehicleController();
    ~VehicleController() override;

    // --- configured fields ---------------------------------------------------------------------
    bool canBeControlled = true;    // cleared by stop zones: the driver's input is ignored
    float brakeInput = 0.0f;        // the brake pedal, 0..1
    float maxEngineForce = 6000.0f; // newtons over the driven wheels
    float maxBrakeForce = 30.0f;    // per wheel, Bullet's brake impulse per step
    float maxSpeedKmh = 70.0f;
    float maxSteerDegrees = 35.0f;      // at a standstill
    float highSpeedSteerDegrees = 9.0f; // at maxSpeedKmh
    float steerSpeed = 2.5f;            // radians per second the wheels turn towards the target
    float wheelRadius = 0.5f;
    float suspensionRestLength = 0.45f;
    float suspensionStiffness = 22.0f;
    float rollInfluence = 0.05f;
    float frictionSlip = 2.5f;
    // Chassis-local wheel anchors: front left, front right, rear left, rear right.
    std::vector<glm::vec3> wheelPositions{glm::vec3{-1.1f, 0.6f, 2.2f}, glm::vec3{1.1f, 0.6f, 2.2f},
                                          glm::vec3{-1.1f, 0.6f, -2.2f}, glm::vec3{1.1f, 0.6f, -2.2f}};
    std::vector<engine::Ref<engine::Transform>> wheelObjects; // visuals, in the same order (may be empty)
    // The driver's door, in the truck's frame (left side of the cab), and how near "Use" must be.
    glm::vec3 driverDoor{-1.7f, 0.0f, 1.8f};
    float enterDistance = 2.5f;
    engine::Ref<engine::GameObject> controlPanel; // the truck control panel, shown while driven
    engine::Ref<engine::Camera> driverCamera;     // follows the driver: the truck while seated

    template <class V> void Reflect(V& v) {
        v.Field("canBeControlled", canBeControlled);
        v.Field("brakeInput", brakeInput);
        v.Field("maxEngineForce", maxEngineForce);
        v.Field("maxBrakeForce", maxBrakeForce);
        v.Field("maxSpeedKmh", maxSpeedKmh);
        v.Field("maxSteerDegrees", maxSteerDegrees);
        v.Field("highSpeedSteerDegrees", highSpeedSteerDegrees);
        v.Field("steerSpeed", steerSpeed);
        v.Field("wheelRadius", wheelRadius);
        v.Field("suspensionRestLength", suspensionRestLength);
        v.Field("suspensionStiffness", suspensionStiffness);
        v.Field("rollInfluence", rollInfluence);
        v.Field("frictionSlip", frictionSlip);
        v.Field("wheelPositions", wheelPositions);
        v.Field("wheelObjects", wheelObjects);
        v.Field("driverDoor", driverDoor);
        v.Field("enterDistance", enterDistance);
        v.Field("controlPanel", controlPanel);
        v.Field("driverCamera", driverCamera);
    }

    // --- driving state -------------------------------------------------------------------------
    float throttleInput = 0.0f; // -1..1 as applied (negative: reverse)
    float steerInput = 0.0f;    // -1..1, right positive
    // Signed speed along the truck's forward axis, metres per second.
    float ForwardSpeed() const;
    float SpeedKmh() const;
    // The steering angle the wheels may reach at the present speed, degrees.
    float SteerLock() const;
    float CurrentSteerDegrees() const { return steerAngle * 57.2957795f; }
    // A brake zone's target speed while the truck is inside one (km/h).
    std::optional<float> speedLimitKmh;
    // The wheel's contact or hanging point in world space, and whether it touches the ground.
    glm::vec3 WheelPosition(int wheel) const;
    bool WheelGrounded(int wheel) const;
    // The world position of the driver's door.
    glm::vec3 DriverDoorPosition() const;

    // --- seat ----------------------------------------------------------------------------------
    bool HasDriver() const { return static_cast<bool>(driver); }
    // The trucks that are active and enabled now, in the order they were enabled.
    static const std::vector<VehicleController*>& Enabled();
    // Standing without a driver, held where it stands.
    bool IsParked() const { return parked; }
    engine::GameObject* Driver() const { return driver.Get(); }
    // Seats `player`: it is hidden, the panel shown and the camera turned to the truck.
    void Enter(engine::GameObject& player);
    // Puts the driver beside the truck on the ground where it overlaps nothing; false (driver kept)
    // when no such place is found.
    bool Exit();

protected:
    void Awake() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ReadDriverInput();
    bool EnsureVehicle();
    void RemoveVehicle();
    void PlaceWheelVisuals();
    void SetParked(bool value);
    std::optional<glm::vec3> FindExitSpot() const;

    std::unique_ptr<detail::VehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRigidBody* chassis = nullptr;
    btDynamicsWorld* addedTo = nullptr;
    glm::vec3 chassisOffset{0.0f}; // the Bullet body's origin in the object's frame
    float steerAngle = 0.0f;       // radians
    bool parked = false;
    engine::Ref<engine::GameObject> driver;
    std::int64_t enteredFrame = -1;
};

} // namespace platform
