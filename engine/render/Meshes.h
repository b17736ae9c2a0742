// The built-in meshes as triangle lists (position, normal, texture coordinate), built once.
#pragma once

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/MeshRenderer.h"

namespace engine {

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
};

std::vector<MeshVertex> BuildMesh(MeshKind kind);

} // namespace engine
