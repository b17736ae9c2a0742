/*
 * Picks the camera to draw from, builds its view and projection matrices, and moves it after its
 * follow target in LateUpdate. The first update with a target jumps straight to the wanted place;
 * later ones glide towards it.
 */
#include "engine/render/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"

namespace engine {

Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : FindObjectsOfType<Camera>()) {
        if (!c->isActiveAndEnabled()) {
            continue;
        }
        if (c->gameObject().CompareTag("MainCamera")) {
            return c;
        }
        if (first == nullptr) {
            first = c;
        }
    }
    return first;
}

glm::mat4 Camera::ViewMatrix() const {
    const Transform& t = transform();
    const glm::vec3 eye = t.position();
    return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

// Left-handed like the view matrix, with clip depth from -1 to 1.
glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
}

void Camera::SnapToTarget() {
    Transform* target = followTarget.Get();
    if (target == nullptr) {
        return;
    }
    transform().SetPosition(target->position() + target->rotation() * followOffset);
    transform().LookAt(target->position() + glm::vec3(0.0f, 1.0f, 0.0f));
    // Reached only with a target, so a camera given one late still jumps on its first update.
    snapped = true;
}

void Camera::LateUpdate() {
    Transform* target = followTarget.Get();
    if (target == nullptr) {
        return;
    }
    if (!snapped || followSmoothing <= 0.0f) {
        SnapToTarget();
        return;
    }
    const glm::vec3 wanted = target->position() + target->rotation() * followOffset;
    // The exponential makes the glide independent of frame rate: two half-length frames cover as
    // much as one whole. At smoothing 8 and 1/60 s the blend is about 0.125.
    const float blend = 1.0f - std::exp(-followSmoothing * Time::unscaledDeltaTime());
    transform().SetPosition(glm::mix(transform().position(), wanted, blend));
    // Aimed after the move, from the new position, so the target stays centred while the position
    // lags.
    transform().LookAt(target->position() + glm::vec3(0.0f, 1.0f, 0.0f));
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::Camera, "Camera")
