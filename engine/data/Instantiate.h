// Instantiate: copies of objects through the same reflection that scene files use.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;
class Transform;

// Builds a copy of `original` (with its children and components' configured fields) under `parent`,
// or at the root of the active scene. References inside the copied hierarchy point into the copy.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);

} // namespace engine
