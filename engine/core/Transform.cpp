/*
 * Stores each pose relative to the parent and works out world values by walking up the parent
 * chain on every call, with nothing cached. World setters do the reverse: they convert the given
 * value into the parent's space and store the local result. A change to a parent therefore shows
 * in its descendants at once, and the cost of a world query grows with depth. The walks end at a
 * null parent, so the hierarchy must stay free of cycles.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

Transform& Component::transform() const {
    return owner->transform();
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parentTransform || newParent == this) {
        return;
    }
    // A cycle would make every walk up the parents endless.
    if (newParent != nullptr && newParent->IsChildOf(*this)) {
        Debug::LogError("SetParent: cannot move '" + gameObject().name + "' under its own descendant");
        return;
    }
    // The world pose has to be read before the move, since it is derived through the old parent.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    World::Require().Reparent(gameObject(), newParent != nullptr ? &newParent->gameObject() : nullptr);
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        // From here parentTransform is the new parent. World scale 6 under a parent of scale 2
        // gives local scale 3; an axis where the parent's scale is 0 takes the world scale
        // unchanged, to avoid dividing by zero.
        const glm::vec3 parentScale =
            parentTransform != nullptr ? parentTransform->lossyScale() : glm::vec3(1.0f);
        localScale = glm::vec3(parentScale.x != 0.0f ? worldScale.x / parentScale.x : worldScale.x,
                               parentScale.y != 0.0f ? worldScale.y / parentScale.y : worldScale.y,
                               parentScale.z != 0.0f ? worldScale.z / parentScale.z : worldScale.z);
    }
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parentTransform != nullptr) {
        t = t->parentTransform;
    }
    return *t;
}

// Matches one path part per level: for "Panel/Title" it looks for a direct child "Panel", then
// searches that child for "Title". A name without a slash is thus compared with direct children
// only.
Transform* Transform::Find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Transform* child : children) {
        if (child->IsDestroyPending() || child->gameObject().name != head) {
            continue;
        }
        if (slash == std::string_view::npos) {
            return child;
        }
        // A miss does not end the search, because a later sibling may share the name and hold the
        // rest of the path.
        if (Transform* found = child->Find(path.substr(slash + 1))) {
            return found;
        }
    }
    return nullptr;
}

// The walk begins at this transform itself, so a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t != nullptr; t = t->parentTransform) {
        if (t == &ancestor) {
            return true;
        }
    }
    return false;
}

namespace {
template <class List, class Item> int IndexIn(const List& list, const Item* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

template <class List, class Item> void MoveTo(List& list, Item* item, int index) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) {
        return;
    }
    list.erase(it);
    // The index is applied after the item has been taken out: in A, B, C, moving A to 1 gives B,
    // A, C. Clamping to the shortened list makes any too large index mean the end.
    const auto clamped = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(list.size()));
    list.insert(list.begin() + clamped, item);
}
} // namespace

int Transform::GetSiblingIndex() const {
    if (parentTransform != nullptr) {
        return IndexIn(parentTransform->children, this);
    }
    // An object without a parent is ordered among the roots of its scene, which the World keeps.
    return IndexIn(World::Require().RootsOf(gameObject()), &gameObject());
}

void Transform::SetSiblingIndex(int index) {
    if (parentTransform != nullptr) {
        MoveTo(parentTransform->children, this, index);
    } else {
        MoveTo(World::Require().RootsOf(gameObject()), &gameObject(), index);
    }
}

void Transform::SetAsLastSibling() {
    // Larger than any real list, so MoveTo clamps it to the last place.
    SetSiblingIndex(1 << 30);
}

void Transform::SetAsFirstSibling() {
    SetSiblingIndex(0);
}

glm::mat4 Transform::localToWorldMatrix() const {
    // Read right to left: scale first, then rotate, then move. TransformPoint uses the same order,
    // and the two must agree.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
                      glm::scale(glm::mat4(1.0f), localScale);
    return parentTransform != nullptr ? parentTransform->localToWorldMatrix() * local : local;
}

glm::mat4 Transform::worldToLocalMatrix() const {
    return glm::inverse(localToWorldMatrix());
}

glm::vec3 Transform::position() const {
    return parentTransform != nullptr ? parentTransform->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(const glm::vec3& worldPosition) {
    localPosition =
        parentTransform != nullptr ? parentTransform->InverseTransformPoint(worldPosition) : worldPosition;
}

glm::quat Transform::rotation() const {
    return parentTransform != nullptr ? parentTransform->rotation() * localRotation : localRotation;
}

void Transform::SetRotation(const glm::quat& worldRotation) {
    // World rotation is parent times local, so the parent's inverse goes on the left to leave the
    // local part.
    localRotation = parentTransform != nullptr ? glm::inverse(parentTransform->rotation()) * worldRotation
                                               : worldRotation;
    localRotation = glm::normalize(localRotation);
}

void Transform::SetPositionAndRotation(const glm::vec3& worldPosition, const glm::quat& worldRotation) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
}

glm::vec3 Transform::lossyScale() const {
    // Multiplies axis by axis and ignores rotation, so it is only approximate when a rotated child
    // sits under an unevenly scaled parent.
    return parentTransform != nullptr ? parentTransform->lossyScale() * localScale : localScale;
}

glm::vec3 Transform::eulerAngles() const {
    return glm::degrees(glm::eulerAngles(rotation()));
}

void Transform::SetEulerAngles(const glm::vec3& degrees) {
    // Angles are converted to a quaternion and not kept, so reading them back may give different
    // angles for the same rotation.
    SetRotation(glm::quat(glm::radians(degrees)));
}

glm::vec3 Transform::localEulerAngles() const {
    return glm::degrees(glm::eulerAngles(localRotation));
}

void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
    localRotation = glm::quat(glm::radians(degrees));
}

glm::vec3 Transform::forward() const {
    return rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
}

glm::vec3 Transform::up() const {
    return rotation() * glm::vec3(0.0f, 1.0f, 0.0f);
}

glm::vec3 Transform::right() const {
    return rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    const glm::vec3 inParent = localPosition + localRotation * (localScale * local);
    return parentTransform != nullptr ? parentTransform->TransformPoint(inParent) : inParent;
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    // Undoes the outermost parent first, then this transform's own steps in reverse order. With
    // position 10, scale 2 and no rotation, local 3 maps to 16, and back as (16 - 10) / 2 = 3.
    const glm::vec3 inParent =
        parentTransform != nullptr ? parentTransform->InverseTransformPoint(world) : world;
    const glm::vec3 unrotated = glm::inverse(localRotation) * (inParent - localPosition);
    // A zero scale flattens the axis and the original coordinate is lost, so 0 is returned for it.
    return glm::vec3(localScale.x != 0.0f ? unrotated.x / localScale.x : 0.0f,
                     localScale.y != 0.0f ? unrotated.y / localScale.y : 0.0f,
                     localScale.z != 0.0f ? unrotated.z / localScale.z : 0.0f);
}

glm::vec3 Transform::TransformDirection(const glm::vec3& local) const {
    // Position and scale play no part, so the vector keeps its length.
    return rotation() * local;
}

glm::vec3 Transform::InverseTransformDirection(const glm::vec3& world) const {
    return glm::inverse(rotation()) * world;
}

void Transform::Translate(const glm::vec3& delta, Space relativeTo) {
    SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

namespace {

// A product of unit quaternions is unit up to rounding; one Newton step brings it back without the
// square root and division of a full normalise (which anything further off still gets).
glm::quat Renormalised(const glm::quat& q) {
    const float lengthSquared = glm::dot(q, q);
    if (std::abs(lengthSquared - 1.0f) < 1e-3f) {
        // For a squared length of 1.0002 the factor is 0.9999, which brings the length of about
        // 1.0001 back to 1 within rounding.
        return q * (1.5f - 0.5f * lengthSquared);
    }
    return glm::normalize(q);
}

} // namespace

void Transform::Rotate(const glm::vec3& axis, float degrees, Space relativeTo) {
    // Most callers turn about a unit axis (up, forward): it needs no normalising.
    const float axisSquared = glm::dot(axis, axis);
    // The axis must not be zero, as it would have no direction to normalise.
    const glm::vec3 unit = std::abs(axisSquared - 1.0f) < 1e-7f ? axis : glm::normalize(axis);
    const glm::quat turn = glm::angleAxis(glm::radians(degrees), unit);
    if (relativeTo == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the world case below
        // multiplies on the left to turn about world axes.
        localRotation = Renormalised(localRotation * turn);
    } else {
        SetRotation(turn * rotation());
    }
}

void Transform::LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
    const glm::vec3 direction = worldTarget - position();
    // A target at the object's own position gives no direction, so the rotation stays as it is.
    if (glm::length(direction) < 1e-6f) {
        return;
    }
    // The left-handed variant points +Z at the target, which matches forward().
    SetRotation(glm::quatLookAtLH(glm::normalize(direction), worldUp));
}

} // namespace engine
