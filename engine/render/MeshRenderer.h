// MeshRenderer: draws one of the built-in meshes with a colour (and optionally a texture), scaled
// by its object's transform. Light: the one directional light of a scene.
#pragma once

#include <array>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/data/Reflect.h"
#include "engine/texture/Texture.h"

namespace engine {

// Unit-sized meshes centred on the origin: a 1x1x1 box, a 1x1 plane in XZ, a cylinder of diameter 1
// and height 1 along Y, a wheel (a cylinder along X), and a simple character of boxes 1.8 tall with
// its feet at the origin.
enum class MeshKind { Box, Plane, Cylinder, Wheel, Character };

class MeshRenderer final : public Behaviour {
public:
    MeshKind mesh = MeshKind::Box;
    glm::vec4 color{0.8f, 0.8f, 0.8f, 1.0f};
    Ref<Texture> texture;

    template <class V> void Reflect(V& v) {
        v.Field("mesh", mesh);
        v.Field("color", color);
        v.Field("texture", texture);
    }
};

class Light final : public Behaviour {
public:
    glm::vec4 color{1.0f, 0.97f, 0.9f, 1.0f};
    float intensity = 1.0f;
    float ambient = 0.35f;

    template <class V> void Reflect(V& v) {
        v.Field("color", color);
        v.Field("intensity", intensity);
        v.Field("ambient", ambient);
    }
};

} // namespace engine

template <> struct engine::EnumNames<engine::MeshKind> {
    static constexpr std::array names{std::string_view("Box"), std::string_view("Plane"),
                                      std::string_view("Cylinder"), std::string_view("Wheel"),
                                      std::string_view("Character")};
    static constexpr std::array values{engine::MeshKind::Box, engine::MeshKind::Plane,
                                       engine::MeshKind::Cylinder, engine::MeshKind::Wheel,
                                       engine::MeshKind::Character};
};
