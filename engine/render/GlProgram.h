#pragma once

namespace engine {

// Compiles and links a GL program from vertex and fragment shader sources; a shader that does not
// compile is an engine error naming `label`. Needs a current GL context.
unsigned LinkGlProgram(const char* vertexSource, const char* fragmentSource, const char* label);

} // namespace engine
