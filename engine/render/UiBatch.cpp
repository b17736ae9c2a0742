/*
 * Collects one frame's rectangles, pictures, fans and text as vertices in an ImGui draw list, then
 * draws them with a single shader. The constructor builds the fonts, textures and buffers, so it
 * needs a current OpenGL context, and so does the destructor. Each frame runs Begin, then the
 * shape and text calls, then End; Begin makes this object's own ImGui context current and fetches
 * the list that the calls between append to. Shapes appear in the order they were added, later
 * ones on top, because there is no depth test.
 */
#include "engine/render/UiBatch.h"

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>
#include <imgui.h>

#include "engine/core/Debug.h"
#include "engine/render/GlProgram.h"

namespace engine {

namespace {

// Maps pixels with y down to clip space with y up. With uScreen 800 x 600, pixel (0, 0) becomes
// (-1, 1), the top-left corner, and (800, 600) becomes (1, -1).
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
})";

const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 outColor;
void main() { outColor = vColor * texture(uTexture, vUv); })";

// Packs a colour into four bytes, the form the vertex attribute at location 2 reads back as 0 to
// 1. Values outside that range saturate, so a red of 1.5 draws as 1.
ImU32 Pack(glm::vec4 c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                                 std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)));
}

} // namespace

// The ImGui context is private to the batch, so its fonts and frame state do not mix with another
// user of ImGui. The list pointer belongs to ImGui and is fetched anew by each Begin; it is null
// before the first one.
struct UiBatch::Impl {
    ImGuiContext* context = nullptr;
    ImFont* small = nullptr;
    ImFont* large = nullptr;
    ImFont* smallBold = nullptr;
    ImFont* largeBold = nullptr;
    GLuint program = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;
    GLuint fontTexture = 0;
    GLuint white = 0;
    ImDrawList* list = nullptr;

    // Chooses the baked size that needs the milder scaling: 28 pixels or less come from the 24
    // pixel glyphs, anything larger from the 72 pixel ones. Text and MeasureText both go through
    // here, so measured and drawn sizes agree.
    ImFont* Pick(float size, bool bold) const {
        if (bold) {
            return size <= 28.0f ? smallBold : largeBold;
        }
        return size <= 28.0f ? small : large;
    }
};

UiBatch::UiBatch(const std::filesystem::path& fontFile) : impl(std::make_unique<Impl>()) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    impl->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(impl->context);
    ImGuiIO& io = ImGui::GetIO();
    // With null names ImGui writes no settings or log file into the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 2;
    // The bold face is looked for beside the regular one: Sans.ttf leads to Sans-Bold.ttf. When
    // that file is absent, the regular file stands in, so bold text still draws.
    const std::filesystem::path bold = fontFile.parent_path() / (fontFile.stem().string() + "-Bold.ttf");
    const ImWchar* ranges = io.Fonts->GetGlyphRangesDefault();
    if (!fontFile.empty() && std::filesystem::exists(fontFile)) {
        impl->small = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), 24.0f, &config, ranges);
        impl->large = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), 72.0f, &config, ranges);
        const std::filesystem::path boldFile = std::filesystem::exists(bold) ? bold : fontFile;
        impl->smallBold = io.Fonts->AddFontFromFileTTF(boldFile.c_str(), 24.0f, &config, ranges);
        impl->largeBold = io.Fonts->AddFontFromFileTTF(boldFile.c_str(), 72.0f, &config, ranges);
    }
    if (impl->small == nullptr) {
        Debug::LogWarning("UiBatch: no font file at " + fontFile.string() + "; using the built-in font");
        // All four pointers share the built-in font, so Pick has something to return for either
        // weight and size.
        impl->small = impl->large = impl->smallBold = impl->largeBold = io.Fonts->AddFontDefault();
    }
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    // This call bakes the atlas, so the fonts have to be added before it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    glGenTextures(1, &impl->fontTexture);
    glBindTexture(GL_TEXTURE_2D, impl->fontTexture);
    // There are no mipmaps, and OpenGL's default minifying filter expects them; without this
    // setting the texture would be incomplete and would not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // ImGui stores this value in the draw commands for text and plain shapes, and End reads it
    // back as the texture to bind.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(impl->fontTexture)));
    // A white pixel for untextured shapes, so one shader draws everything.
    const std::uint32_t whitePixel = 0xffffffffu;
    glGenTextures(1, &impl->white);
    glBindTexture(GL_TEXTURE_2D, impl->white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &whitePixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    impl->program = LinkGlProgram(kVertex, kFragment, "UiBatch");
    glGenVertexArrays(1, &impl->vao);
    glGenBuffers(1, &impl->vbo);
    glGenBuffers(1, &impl->ebo);
    // The vertex array remembers the index buffer and the attribute layout set below, so End only
    // has to bind it again and refill the buffers.
    glBindVertexArray(impl->vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ebo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    glEnableVertexAttribArray(2);
    // The colour bytes are normalised: 255 arrives in the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);
    // The caller's ImGui context comes back into force; when there was none, this one stays
    // current.
    ImGui::SetCurrentContext(previous != nullptr ? previous : impl->context);
}

UiBatch::~UiBatch() {
    glDeleteBuffers(1, &impl->vbo);
    glDeleteBuffers(1, &impl->ebo);
    glDeleteVertexArrays(1, &impl->vao);
    glDeleteTextures(1, &impl->fontTexture);
    glDeleteTextures(1, &impl->white);
    glDeleteProgram(impl->program);
    ImGui::DestroyContext(impl->context);
}

// Starts an ImGui frame, which End must close before the next Begin. The fixed time step only
// satisfies ImGui, which wants a positive one; no drawing here depends on it.
void UiBatch::Begin(int width, int height) {
    ImGui::SetCurrentContext(impl->context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    // The background list covers the whole display and needs no ImGui window around it.
    impl->list = ImGui::GetBackgroundDrawList();
}

void UiBatch::Rect(glm::vec2 min, glm::vec2 max, glm::vec4 color) {
    impl->list->AddRectFilled(ImVec2(min.x, min.y), ImVec2(max.x, max.y), Pack(color));
}

void UiBatch::Image(unsigned texture, glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax,
                    glm::vec4 color) {
    impl->list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                         ImVec2(min.x, min.y), ImVec2(max.x, max.y), ImVec2(uvMin.x, uvMin.y),
                         ImVec2(uvMax.x, uvMax.y), Pack(color));
}

// A width limit of 1e9 means no cut-off, and a wrapWidth of 0 means no wrapping. Only the font is
// used, not the draw list.
glm::vec2 UiBatch::MeasureText(std::string_view text, float size, float wrapWidth, bool bold) const {
    ImFont* font = impl->Pick(size, bold);
    const ImVec2 s = font->CalcTextSizeA(size, 1e9f, wrapWidth, text.data(), text.data() + text.size());
    return {s.x, s.y};
}

void UiBatch::Fan(unsigned texture, std::span<const glm::vec2> points, std::span<const glm::vec2> uvs,
                  glm::vec4 color) {
    // The shorter span decides how many points count; fewer than three make no triangle and draw
    // nothing.
    const std::size_t n = std::min(points.size(), uvs.size());
    if (n < 3) {
        return;
    }
    const ImU32 col = Pack(color);
    ImDrawList* dl = impl->list;
    // Plain colour uses the font atlas's white pixel, so that shapes and text share one texture and
    // the frame needs a handful of draw calls rather than one per widget.
    const bool plain = texture == 0;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    if (!plain) {
        dl->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)));
    }
    const int triangles = static_cast<int>(n) - 2;
    // The reservation must match what the loop writes, because each PrimVtx adds one vertex and
    // one index. A quad has n = 4, so 2 triangles and 6 of each: points 0, 1, 2 and then 0, 2, 3.
    dl->PrimReserve(triangles * 3, triangles * 3);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        for (std::size_t k : {std::size_t{0}, i, i + 1}) {
            dl->PrimVtx(ImVec2(points[k].x, points[k].y), plain ? white : ImVec2(uvs[k].x, uvs[k].y), col);
        }
    }
    if (!plain) {
        dl->PopTextureID();
    }
}

void UiBatch::Text(std::string_view text, glm::vec2 min, glm::vec2 max, float size, glm::vec2 align,
                   bool wrap, bool bold, glm::vec4 color) {
    if (text.empty() || size <= 0.0f) {
        return;
    }
    ImFont* font = impl->Pick(size, bold);
    // Zero would switch wrapping off, so a box without width still wraps, at one pixel.
    const float wrapWidth = wrap ? std::max(max.x - min.x, 1.0f) : 0.0f;
    const ImVec2 textSize =
        font->CalcTextSizeA(size, 1e9f, wrapWidth, text.data(), text.data() + text.size());
    // The free space is shared out by align: in a box from 100 to 300, text 80 wide at 0.5 starts
    // at 100 + 120 * 0.5 = 160. Text wider than the box makes the free space negative and, when
    // centred, sticks out equally on both sides.
    const float x = min.x + (max.x - min.x - textSize.x) * align.x;
    const float y = min.y + (max.y - min.y - textSize.y) * align.y;
    // Whole-pixel positions keep the glyph edges from blurring under linear filtering.
    impl->list->AddText(font, size, ImVec2(std::round(x), std::round(y)), Pack(color), text.data(),
                        text.data() + text.size(), wrapWidth);
}

// Sets the blend, depth, cull and scissor state it needs rather than relying on what the scene
// left. Blending stays on and depth testing and culling stay off afterwards, so later 3D drawing
// has to set its own.
void UiBatch::End() {
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that an opaque frame stays opaque: 0.5 over 1 gives 0.5 + 1 *
    // 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(impl->program);
    glUniform2f(glGetUniformLocation(impl->program, "uScreen"), display.x, display.y);
    glUniform1i(glGetUniformLocation(impl->program, "uTexture"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(impl->vao);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* cmds = data->CmdLists[n];
        glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(cmds->VtxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     cmds->VtxBuffer.Data, GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(cmds->IdxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                     cmds->IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : cmds->CmdBuffer) {
            const ImVec4 clip = cmd.ClipRect;
            // ImGui's clip holds left, top, right, bottom from the top, while the scissor counts
            // from the bottom. On a display 600 high, the clip (10, 20, 110, 70) gives x 10, y
            // 530, width 100, height 50.
            glScissor(static_cast<GLint>(clip.x), static_cast<GLint>(display.y - clip.w),
                      static_cast<GLsizei>(clip.z - clip.x), static_cast<GLsizei>(clip.w - clip.y));
            GLuint texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID()));
            glBindTexture(GL_TEXTURE_2D, texture != 0 ? texture : impl->white);
            // IdxOffset counts indices and OpenGL wants bytes, hence the multiplication; the index
            // type follows the width ImGui was built with.
            glDrawElements(
                GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                reinterpret_cast<void*>(static_cast<std::uintptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))));
        }
    }
    // A scissor left on would also crop later clears and drawing.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

} // namespace engine
