#pragma once
// The raw OpenGL ES programs of the benchmarks' peers: compiled and linked by plain GL calls, with
// no engine in between, the attributes bound to locations 0, 1, 2... in the order given.

#include <GLES3/gl3.h>

#include <initializer_list>
#include <utility>

// The linked program, or 0 when it does not link (a stage that does not compile fails the link).
inline GLuint LinkPeerProgram(const char* vertexText, const char* fragmentText, std::initializer_list<const char*> attributes)
{
    GLuint program = glCreateProgram();
    for (const auto& [type, text] : {std::pair {GL_VERTEX_SHADER, vertexText}, std::pair {GL_FRAGMENT_SHADER, fragmentText}})
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    GLuint location = 0;
    for (const char* attribute : attributes)
        glBindAttribLocation(program, location++, attribute);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}
