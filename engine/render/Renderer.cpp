/*
 * Draws a world's mesh renderers with OpenGL, then its debug lines and an optional overlay. Impl
 * holds the GL objects: one indexed mesh per kind, a ground grid, a line buffer, cached textures
 * and one shared instance buffer. DrawFrame sorts the active renderers by mesh kind, draws the
 * untextured ones of a kind in one instanced call and the textured ones singly. ReadPixels then
 * fetches the finished picture. The GL context must be current from construction to destruction.
 */
#include "engine/render/Renderer.h"

#include <array>
#include <chrono>
#include <string>
#include <unordered_map>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/animation/Animator.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CharacterArms.h"
#include "engine/render/DebugLines.h"
#include "engine/render/GlProgram.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"

namespace engine {

namespace {

// One instance per mesh renderer: its model matrix and colour come as per-instance attributes, so
// a frame draws each mesh kind with one call however many objects use it.
const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec3 iNormal0;
layout(location = 9) in vec3 iNormal1;
layout(location = 10) in vec3 iNormal2;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
    vNormal = normalize(mat3(iNormal0, iNormal1, iNormal2) * aNormal);
    vUv = aUv;
    vColor = iColor;
    gl_Position = uViewProjection * (iModel * vec4(aPosition, 1.0));
})";

// Ambient is the share of light a surface gets whichever way it faces, and the directional light
// supplies the rest. With white light and ambient 0.35, a face turned to the light gets 0.35 +
// 0.65 = 1 and one turned away gets 0.35. The v coordinate is flipped because the pixel rows are
// uploaded first row first, while GL puts that row at v = 0.
const char* kMeshFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform float uAmbient;
uniform int uTextured;
uniform sampler2D uTexture;
out vec4 outColor;
void main() {
    vec4 base = vColor;
    if (uTextured != 0) {
        base *= texture(uTexture, vec2(vUv.x, 1.0 - vUv.y));
    }
    float diffuse = max(dot(normalize(vNormal), -uLightDirection), 0.0);
    vec3 lit = base.rgb * (uAmbient + (1.0 - uAmbient) * diffuse * uLightColor);
    outColor = vec4(lit, base.a);
})";

// Line points are already in world space, so there is no model matrix.
const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * vec4(aPosition, 1.0); })";

const char* kLineFragment = R"(#version 330 core
uniform vec4 uColor;
out vec4 outColor;
void main() { outColor = uColor; })";

// The grid uses this too, but without an index buffer: its ebo stays 0 and its count is a number
// of vertices.
struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;
    GLsizei count = 0; // indices
};

// Shares equal vertices between triangles: fewer vertex shader runs, which is what a software
// renderer spends its time on with many small objects.
void Index(const std::vector<MeshVertex>& triangles, std::vector<MeshVertex>& vertices,
           std::vector<std::uint16_t>& indices) {
    // A linear search for each vertex is quadratic, which is fine for small meshes built once.
    // Vertices merge only if position, normal and texture coordinate are all equal, so a box goes
    // from 36 to 24: its corners stay separate for each face. Indices are 16 bits wide, so a mesh
    // may have at most 65536 distinct vertices.
    for (const MeshVertex& v : triangles) {
        std::size_t found = vertices.size();
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const MeshVertex& u = vertices[i];
            if (u.position == v.position && u.normal == v.normal && u.uv == v.uv) {
                found = i;
                break;
            }
        }
        // When nothing matched, found already equals the index the new vertex is about to get.
        if (found == vertices.size()) {
            vertices.push_back(v);
        }
        indices.push_back(static_cast<std::uint16_t>(found));
    }
}

// The GPU reads this struct byte for byte: the attribute offsets in Impl's constructor must follow
// a change of its fields, and model must stay first because its columns are addressed from offset
// 0.
struct Instance {
    glm::mat4 model;
    glm::vec4 color;
    glm::mat3 normal; // inverse transpose of the model's 3x3 part, computed once per object on the CPU
};

// The version starts at the largest value, so a new entry counts as out of date and gets its first
// upload.
struct GpuTexture {
    GLuint id = 0;
    std::uint64_t version = ~0ull;
};

// The two bones of each arm, as boxes of the character's colour, reaching for the hand IK goals of
// a humanoid animator on the same object.
void AddCharacterArms(const MeshRenderer& r, const glm::mat4& model, std::vector<Instance>& boxes) {
    // Without a humanoid animator both goals keep their default values.
    HandGoal left;
    HandGoal right;
    if (const Animator* animator = r.GetComponent<Animator>(); animator != nullptr && animator->isHuman) {
        const Animator::IKGoal& l = animator->Goal(AvatarIKGoal::LeftHand);
        const Animator::IKGoal& g = animator->Goal(AvatarIKGoal::RightHand);
        left = {l.position, l.positionWeight};
        right = {g.position, g.positionWeight};
    }
    for (const ArmBones& arm : PoseCharacterArms(model, left, right)) {
        for (const glm::mat4& bone : {BoneBox(arm.shoulder, arm.elbow, CharacterArmLayout::kThickness),
                                      BoneBox(arm.elbow, arm.hand, CharacterArmLayout::kThickness)}) {
            // Arm poses are relative to the character, so the model matrix is applied last. The
            // normal matrix comes from the product because the bone's box brings in its own
            // rotation and scale.
            const glm::mat4 world = model * bone;
            boxes.push_back({world, r.color, glm::inverseTranspose(glm::mat3(world))});
        }
    }
}

} // namespace

// Everything the renderer keeps between frames. The arrays of five are indexed by the value of
// MeshKind, so a new kind means raising each of those sizes and the loop in the constructor.
struct Renderer::Impl {
    GLuint meshProgram = 0;
    GLuint lineProgram = 0;
    std::array<GpuMesh, 5> meshes{};
    GpuMesh grid;
    GLuint debugVao = 0;
    GLuint debugVbo = 0;
    std::vector<glm::vec3> debugPoints;
    // Keyed by the texture's address; the GL textures are deleted in the destructor.
    std::unordered_map<const Texture*, GpuTexture> textures;
    std::vector<MeshRenderer*> drawList;
    GLuint instanceBuffer = 0;
    // Untextured instances by mesh kind. They are cleared each frame but keep their memory, so a
    // steady scene stops allocating here.
    std::array<std::vector<Instance>, 5> batches;
    std::vector<std::pair<const Texture*, Instance>> textured[5];

    Impl() {
        meshProgram = LinkGlProgram(kMeshVertex, kMeshFragment, "Renderer");
        lineProgram = LinkGlProgram(kLineVertex, kLineFragment, "Renderer");
        for (int k = 0; k < 5; ++k) {
            std::vector<MeshVertex> vertices;
            std::vector<std::uint16_t> indices;
            Index(BuildMesh(static_cast<MeshKind>(k)), vertices, indices);
            GpuMesh& m = meshes[static_cast<std::size_t>(k)];
            glGenVertexArrays(1, &m.vao);
            glGenBuffers(1, &m.vbo);
            glGenBuffers(1, &m.ebo);
            glBindVertexArray(m.vao);
            glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)),
                         vertices.data(), GL_STATIC_DRAW);
            // The vertex array remembers its index buffer, so this bind has to come while m.vao is
            // bound.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)), indices.data(),
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            // Each attribute pointer records the array buffer bound at that moment. That is why
            // the mesh's own buffer is bound up to here and the instance buffer for the attributes
            // from 3 on.
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
            m.count = static_cast<GLsizei>(indices.size());
            // Made in the first pass and shared by the five vertex arrays. They refer to it by
            // name, so drawing may replace its contents but must not create another buffer.
            if (instanceBuffer == 0) {
                glGenBuffers(1, &instanceBuffer);
            }
            glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
            // A mat4 attribute takes four locations, here 3 to 6, one column each. The divisor of
            // 1 moves on once per instance instead of once per vertex.
            for (int c = 0; c < 4; ++c) {
                glEnableVertexAttribArray(static_cast<GLuint>(3 + c));
                glVertexAttribPointer(
                    static_cast<GLuint>(3 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                    reinterpret_cast<void*>(sizeof(glm::vec4) * static_cast<std::size_t>(c)));
                glVertexAttribDivisor(static_cast<GLuint>(3 + c), 1);
            }
            glEnableVertexAttribArray(7);
            glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(offsetof(Instance, color)));
            glVertexAttribDivisor(7, 1);
            // The normal matrix follows the same pattern with three columns at locations 8 to 10,
            // each a vec3 further into the struct.
            for (int c = 0; c < 3; ++c) {
                glEnableVertexAttribArray(static_cast<GLuint>(8 + c));
                glVertexAttribPointer(
                    static_cast<GLuint>(8 + c), 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                    reinterpret_cast<void*>(offsetof(Instance, normal) +
                                            sizeof(glm::vec3) * static_cast<std::size_t>(c)));
                glVertexAttribDivisor(static_cast<GLuint>(8 + c), 1);
            }
        }
        std::vector<glm::vec3> lines;
        // 101 steps of two units, each adding one line along Z and one along X, give 202 lines and
        // 404 vertices. They lie slightly above y = 0 so that they don't flicker against a ground
        // plane at that height.
        for (int i = -100; i <= 100; i += 2) {
            const auto f = static_cast<float>(i);
            lines.insert(lines.end(),
                         {{f, 0.01f, -100.0f}, {f, 0.01f, 100.0f}, {-100.0f, 0.01f, f}, {100.0f, 0.01f, f}});
        }
        glGenVertexArrays(1, &grid.vao);
        glGenBuffers(1, &grid.vbo);
        glBindVertexArray(grid.vao);
        glBindBuffer(GL_ARRAY_BUFFER, grid.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lines.size() * sizeof(glm::vec3)), lines.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
        grid.count = static_cast<GLsizei>(lines.size());
        // Only the layout is set here; DrawDebugLines gives the buffer its storage when there are
        // lines to show.
        glGenVertexArrays(1, &debugVao);
        glGenBuffers(1, &debugVbo);
        glBindVertexArray(debugVao);
        glBindBuffer(GL_ARRAY_BUFFER, debugVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
        glBindVertexArray(0);
    }

    ~Impl() {
        // Names that are still 0 are ignored by the GL delete calls.
        for (GpuMesh& m : meshes) {
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ebo);
            glDeleteVertexArrays(1, &m.vao);
        }
        glDeleteBuffers(1, &grid.vbo);
        glDeleteBuffers(1, &debugVbo);
        glDeleteVertexArrays(1, &debugVao);
        glDeleteBuffers(1, &instanceBuffer);
        glDeleteVertexArrays(1, &grid.vao);
        for (auto& [texture, gpu] : textures) {
            (void)texture;
            glDeleteTextures(1, &gpu.id);
        }
        glDeleteProgram(meshProgram);
        glDeleteProgram(lineProgram);
    }

    // Returns the GL texture for a texture, sending its pixels and filter settings only when its
    // version has changed. It binds the texture only while uploading, so a caller has to bind the
    // returned name itself.
    GLuint Upload(const Texture& texture) {
        GpuTexture& gpu = textures[&texture];
        if (gpu.id == 0) {
            glGenTextures(1, &gpu.id);
        }
        if (gpu.version != texture.Version()) {
            gpu.version = texture.Version();
            glBindTexture(GL_TEXTURE_2D, gpu.id);
            const GLint filter = texture.filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
            // No mipmaps are uploaded, so the minifying filter must be one that needs none; GL's
            // default would leave the texture incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (!texture.Pixels().empty()) {
                // Rows are packed without padding. An alignment of 8 left set elsewhere would
                // misread pictures of odd width.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, texture.Pixels().data());
            } else {
                // A texture without pixels becomes a single transparent one, so it can still be
                // sampled, and multiplying by it gives the object an alpha of 0.
                const std::uint32_t clear = 0;
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &clear);
            }
        }
        return gpu.id;
    }
};

// Uploads the end points of all live lines in one go, then draws the lines one by one, because the
// colour is a uniform and can't change within a draw call. It leaves its own program, vertex array
// and buffer bound.
void Renderer::DrawDebugLines(const glm::mat4& viewProjection) {
    const std::vector<DebugLine>& lines = DebugLines::Live();
    if (lines.empty()) {
        return;
    }
    std::vector<glm::vec3>& points = impl->debugPoints;
    points.clear();
    for (const DebugLine& line : lines) {
        points.push_back(line.from);
        points.push_back(line.to);
    }
    const GLuint p = impl->lineProgram;
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "uViewProjection"), 1, GL_FALSE,
                       glm::value_ptr(viewProjection));
    const GLint uColor = glGetUniformLocation(p, "uColor");
    glBindVertexArray(impl->debugVao);
    glBindBuffer(GL_ARRAY_BUFFER, impl->debugVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(glm::vec3)), points.data(),
                 GL_STREAM_DRAW);
    glLineWidth(1.0f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        glUniform4fv(uColor, 1, glm::value_ptr(lines[i].color));
        glDrawArrays(GL_LINES, static_cast<GLint>(2 * i), 2);
    }
}

Renderer::Renderer() : impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type and can be destroyed.
Renderer::~Renderer() = default;

// The returned name stays owned by the cache, so callers must not delete it.
unsigned Renderer::TextureFor(const Texture& texture) {
    return impl->Upload(texture);
}

// Without a main camera the frame is just a clear to a dark default colour, followed by the
// overlay.
void Renderer::DrawFrame(int width, int height) {
    const auto start = std::chrono::steady_clock::now();
    glViewport(0, 0, width, height);
    Camera* camera = Camera::main();
    const glm::vec4 sky = camera != nullptr ? camera->backgroundColor : glm::vec4(0.1f, 0.1f, 0.12f, 1.0f);
    glClearColor(sky.r, sky.g, sky.b, sky.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (camera != nullptr) {
        // A window of zero height would otherwise divide by zero.
        const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
        const glm::mat4 viewProjection = camera->ProjectionMatrix(aspect) * camera->ViewMatrix();
        // Set again each frame, because the overlay step at the end turns the depth test off and
        // may change other state.
        glEnable(GL_DEPTH_TEST);
        // With culling off, a plane can be seen from below as well.
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        glUseProgram(impl->lineProgram);
        glUniformMatrix4fv(glGetUniformLocation(impl->lineProgram, "uViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(viewProjection));
        glUniform4f(glGetUniformLocation(impl->lineProgram, "uColor"), 0.25f, 0.3f, 0.28f, 0.5f);
        glBindVertexArray(impl->grid.vao);
        glDrawArrays(GL_LINES, 0, impl->grid.count);

        // These values light the scene when no active Light is found. The direction is the way the
        // light travels; the shader negates it.
        glm::vec3 lightDirection = glm::normalize(glm::vec3(-0.4f, -1.0f, 0.3f));
        glm::vec3 lightColor(1.0f);
        float ambient = 0.35f;
        if (Light* light = FindObjectOfType<Light>(); light != nullptr && light->isActiveAndEnabled()) {
            lightDirection = glm::normalize(light->transform().forward());
            lightColor = glm::vec3(light->color) * light->intensity;
            ambient = light->ambient;
        }
        // Our part of the frame: gather the visible renderers into one batch per mesh kind.
        const auto gatherStart = std::chrono::steady_clock::now();
        impl->drawList = FindObjectsOfType<MeshRenderer>();
        for (auto& batch : impl->batches) {
            batch.clear();
        }
        for (auto& list : impl->textured) {
            list.clear();
        }
        for (MeshRenderer* r : impl->drawList) {
            if (!r->isActiveAndEnabled()) {
                continue;
            }
            const auto kind = static_cast<std::size_t>(r->mesh);
            const glm::mat4 model = r->transform().localToWorldMatrix();
            const Instance instance{model, r->color, glm::inverseTranspose(glm::mat3(model))};
            // The arms join the untextured box batch even when the character has a texture. This
            // has to happen before the drawing loop, which takes the boxes first.
            if (r->mesh == MeshKind::Character) {
                AddCharacterArms(*r, model, impl->batches[static_cast<std::size_t>(MeshKind::Box)]);
            }
            // A draw call samples one bound texture, so textured objects are kept apart from the
            // batches.
            if (const Texture* tex = r->texture.Get()) {
                impl->textured[kind].emplace_back(tex, instance);
            } else {
                impl->batches[kind].push_back(instance);
            }
        }
        lastGatherMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gatherStart).count();

        const GLuint p = impl->meshProgram;
        glUseProgram(p);
        glUniformMatrix4fv(glGetUniformLocation(p, "uViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(viewProjection));
        const GLint uTextured = glGetUniformLocation(p, "uTextured");
        glUniform3fv(glGetUniformLocation(p, "uLightDirection"), 1, glm::value_ptr(lightDirection));
        glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, glm::value_ptr(lightColor));
        glUniform1f(glGetUniformLocation(p, "uAmbient"), ambient);
        // The sampler reads unit 0, the unit made active on the next line.
        glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
        glActiveTexture(GL_TEXTURE0);
        // The array buffer binding isn't part of a vertex array, so this one bind holds while the
        // loop switches between them. The glBufferData calls below depend on that.
        glBindBuffer(GL_ARRAY_BUFFER, impl->instanceBuffer);
        for (std::size_t kind = 0; kind < impl->batches.size(); ++kind) {
            const GpuMesh& mesh = impl->meshes[kind];
            glBindVertexArray(mesh.vao);
            const auto& batch = impl->batches[kind];
            if (!batch.empty()) {
                glUniform1i(uTextured, 0);
                // Replacing the whole storage leaves earlier draws with the data they were issued
                // with, so one buffer can serve many draws in a frame.
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(Instance)),
                             batch.data(), GL_STREAM_DRAW);
                glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_SHORT, nullptr,
                                        static_cast<GLsizei>(batch.size()));
            }
            for (const auto& [tex, instance] : impl->textured[kind]) {
                glUniform1i(uTextured, 1);
                glBindTexture(GL_TEXTURE_2D, impl->Upload(*tex));
                glBufferData(GL_ARRAY_BUFFER, sizeof(Instance), &instance, GL_STREAM_DRAW);
                glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_SHORT, nullptr, 1);
            }
        }
        // Comes after the meshes so that their depth can hide the lines, and because it changes
        // the program and buffer the loop above relies on.
        DrawDebugLines(viewProjection);
        glBindVertexArray(0);
    }
    // Drawn last and without the depth test, so it lies on top of the scene.
    if (overlay) {
        glDisable(GL_DEPTH_TEST);
        overlay(width, height);
    }
    // This is the time spent on the CPU issuing the frame; the GPU may still be working on it.
    lastFrameMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Reads from the framebuffer bound for reading, so call it after DrawFrame and before the window
// swaps its buffers.
std::vector<std::uint8_t> Renderer::ReadPixels(int width, int height) const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows go bottom to top.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> flipped(pixels.size());
    for (int y = 0; y < height; ++y) {
        // With a height of 3, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from
        // row 0.
        std::copy_n(pixels.data() + static_cast<std::size_t>(height - 1 - y) * row, row,
                    flipped.data() + static_cast<std::size_t>(y) * row);
    }
    return flipped;
}

} // namespace engine
