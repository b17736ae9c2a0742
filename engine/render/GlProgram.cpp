/*
 * Builds a GL program from two GLSL sources by compiling each one, attaching both and linking
 * them. A shader that fails to compile is logged with the driver's message, and its name is still
 * returned, so the link goes ahead and the caller gets a program name in that case too.
 */
#include "engine/render/GlProgram.h"

#include <array>
#include <string>

#include <epoxy/gl.h>

#include "engine/core/Debug.h"

namespace engine {

namespace {
GLuint Compile(GLenum type, const char* source, const char* label) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::array<char, 1024> log{};
        glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        Debug::LogError(std::string(label) + ": shader does not compile: " + log.data());
    }
    return shader;
}
} // namespace

unsigned LinkGlProgram(const char* vertexSource, const char* fragmentSource, const char* label) {
    const GLuint program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, label);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, label);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // GL only marks an attached shader for deletion and frees it with the program, so the caller
    // has just the program to delete.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

} // namespace engine
