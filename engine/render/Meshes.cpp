/*
 * Generates each built-in mesh in code as a flat list of triangles, three vertices each with
 * nothing shared. BuildMesh picks the shape and puts it together from the quad, box and cylinder
 * helpers, which append to one vector, so a shape can be made of several parts. Triangles wind
 * counter-clockwise seen from the side their normal points to.
 */
#include "engine/render/Meshes.h"

#include <cmath>
#include <numbers>

namespace engine {

namespace {

// The corners go round the face in order, counter-clockwise seen from the normal's side. They get
// the texture corners (0,0), (1,0), (1,1) and (0,1) in that order.
void AddQuad(std::vector<MeshVertex>& out, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
             glm::vec3 normal) {
    const MeshVertex va{a, normal, {0, 0}}, vb{b, normal, {1, 0}}, vc{c, normal, {1, 1}},
        vd{d, normal, {0, 1}};
    // The quad is split along the a-c diagonal, and both halves keep the winding of the corners.
    out.insert(out.end(), {va, vb, vc, va, vc, vd});
}

// An axis-aligned box from its centre and size.
void AddBox(std::vector<MeshVertex>& out, glm::vec3 centre, glm::vec3 size) {
    const glm::vec3 h = size * 0.5f;
    const glm::vec3 p = centre;
    // Maps -1 and 1 to the two faces on each axis: with size 0.6 and centre 1.2 in y, -1 gives 0.9
    // and 1 gives 1.5.
    auto v = [&](float x, float y, float z) { return p + glm::vec3(x * h.x, y * h.y, z * h.z); };
    AddQuad(out, v(-1, -1, -1), v(-1, 1, -1), v(1, 1, -1), v(1, -1, -1), {0, 0, -1}); // front (-Z)
    AddQuad(out, v(1, -1, 1), v(1, 1, 1), v(-1, 1, 1), v(-1, -1, 1), {0, 0, 1});      // back (+Z)
    AddQuad(out, v(-1, -1, 1), v(-1, 1, 1), v(-1, 1, -1), v(-1, -1, -1), {-1, 0, 0});
    AddQuad(out, v(1, -1, -1), v(1, 1, -1), v(1, 1, 1), v(1, -1, 1), {1, 0, 0});
    AddQuad(out, v(-1, 1, -1), v(-1, 1, 1), v(1, 1, 1), v(1, 1, -1), {0, 1, 0});
    AddQuad(out, v(-1, -1, 1), v(-1, -1, -1), v(1, -1, -1), v(1, -1, 1), {0, -1, 0});
}

// A cylinder along Y, radius 0.5, height 1.
void AddCylinder(std::vector<MeshVertex>& out, int segments) {
    const float r = 0.5f;
    for (int i = 0; i < segments; ++i) {
        const float a0 =
            2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 =
            2.0f * std::numbers::pi_v<float> * static_cast<float>(i + 1) / static_cast<float>(segments);
        const glm::vec3 p0(r * std::cos(a0), 0, r * std::sin(a0)), p1(r * std::cos(a1), 0, r * std::sin(a1));
        const glm::vec3 up(0, 0.5f, 0);
        // The side normals point straight out at each edge, so neighbouring segments agree there
        // and the side shades as round.
        const glm::vec3 n0 = glm::normalize(glm::vec3(p0.x, 0, p0.z)),
                        n1 = glm::normalize(glm::vec3(p1.x, 0, p1.z));
        const float u0 = static_cast<float>(i) / static_cast<float>(segments);
        // The last segment ends at u = 1, not back at 0, so a texture goes round exactly once.
        const float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
        const MeshVertex b0{p0 - up, n0, {u0, 0}}, b1{p1 - up, n1, {u1, 0}}, t0{p0 + up, n0, {u0, 1}},
            t1{p1 + up, n1, {u1, 1}};
        // Each segment adds 12 vertices: two side triangles, one for the top cap and one for the
        // bottom, so 24 segments give 288.
        out.insert(out.end(), {b0, t1, b1, b0, t0, t1});
        out.insert(out.end(),
                   {MeshVertex{up, {0, 1, 0}, {0.5f, 0.5f}}, MeshVertex{p1 + up, {0, 1, 0}, {u1, 1}},
                    MeshVertex{p0 + up, {0, 1, 0}, {u0, 1}}});
        out.insert(out.end(),
                   {MeshVertex{-up, {0, -1, 0}, {0.5f, 0.5f}}, MeshVertex{p0 - up, {0, -1, 0}, {u0, 0}},
                    MeshVertex{p1 - up, {0, -1, 0}, {u1, 0}}});
    }
}

} // namespace

std::vector<MeshVertex> BuildMesh(MeshKind kind) {
    std::vector<MeshVertex> out;
    switch (kind) {
    case MeshKind::Box:
        AddBox(out, {0, 0, 0}, {1, 1, 1});
        break;
    case MeshKind::Plane:
        AddQuad(out, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
        break;
    case MeshKind::Cylinder:
        AddCylinder(out, 24);
        break;
    case MeshKind::Wheel:
        AddCylinder(out, 20);
        // This is a rotation, not a mirroring, so the winding survives: the top cap's normal
        // (0,1,0) becomes (1,0,0).
        for (MeshVertex& v : out) { // turn the Y axis into X
            v.position = glm::vec3(v.position.y, -v.position.x, v.position.z);
            v.normal = glm::vec3(v.normal.y, -v.normal.x, v.normal.z);
        }
        break;
    case MeshKind::Character:
        // The parts stack without gaps: legs from 0 to 0.9, body to 1.5, head to 1.8.
        AddBox(out, {-0.15f, 0.45f, 0}, {0.22f, 0.9f, 0.25f}); // legs
        AddBox(out, {0.15f, 0.45f, 0}, {0.22f, 0.9f, 0.25f});
        AddBox(out, {0, 1.2f, 0}, {0.6f, 0.6f, 0.3f});  // body
        AddBox(out, {0, 1.65f, 0}, {0.3f, 0.3f, 0.3f}); // head
        // The arms are not part of the mesh: the renderer poses them (CharacterArms).
        break;
    }
    return out;
}

} // namespace engine
