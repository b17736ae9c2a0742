// Camera: the view the renderer draws the 3D scene from. With a follow target it chases the target
// from an offset in the target's frame, smoothed, and looks at it (third-person driving view).
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace engine {

class Camera final : public Behaviour {
public:
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    glm::vec4 backgroundColor{0.53f, 0.72f, 0.90f, 1.0f};
    Ref<Transform> followTarget;
    glm::vec3 followOffset{0.0f, 4.0f, -9.0f};
    float followSmoothing = 8.0f; // per second; 0 snaps
    float depth = 0.0f;

    template <class V> void Reflect(V& v) {
        v.Field("fieldOfView", fieldOfView);
        v.Field("nearClipPlane", nearClipPlane);
        v.Field("farClipPlane", farClipPlane);
        v.Field("backgroundColor", backgroundColor);
        v.Field("followTarget", followTarget);
        v.Field("followOffset", followOffset);
        v.Field("followSmoothing", followSmoothing);
        v.Field("depth", depth);
    }

    // The enabled camera tagged "MainCamera", else the first enabled one; null when none.
    static Camera* main();

    glm::mat4 ViewMatrix() const;
    glm::mat4 ProjectionMatrix(float aspect) const;
    // Places the camera behind its target at once (also done on the first frame).
    void SnapToTarget();

protected:
    void LateUpdate() override;

private:
    bool snapped = false;
};

} // namespace engine
