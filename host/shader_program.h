#pragma once

// A linked GL program built from vertex and fragment text, with a cache of uniform
// locations. Programs built from the same two texts in the same GL context are shared:
// a process-wide list holds one linked program per (context, texts) with a reference
// count, so a second instance of the effect links nothing again. The list's mutex is held
// only for the search, the count changes and the append, never while compiling.
//
// The object is empty (all names 0) until Compile succeeds and after Release. Neither its
// constructor nor its destructor touches GL; Release must run with the context current.

#include "host/gl_objects.h"

#include <cassert>
#include <cstddef>
#include <string>
#include <unordered_map>

struct SharedProgram;

class ShaderProgram {
  public:
    ShaderProgram() = default;
    ~ShaderProgram() {
        assert(shared == nullptr && "a program must be released before it is destroyed");
    }
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    bool Compile(const char* vertexText, const char* fragmentText);
    bool Compile(const std::string& vertexText, const std::string& fragmentText);
    void Release();

    GLuint GetGLID() const { return program; }
    bool IsLinked() const { return program != 0; }
    // Location of a uniform; -1 when the program has none (cached as well).
    GLint FindUniform(const char* name);

  private:
    bool CompileAndLink(const char* vertexText, const char* fragmentText);

    GlShader vertexShader; // held only while compiling
    GlShader fragmentShader;
    GlProgram linking;  // the program being linked, until the share list takes it
    GLuint program = 0; // the program in use; its shared entry owns it
    std::unordered_map<std::string, GLint> locations;
    SharedProgram* shared = nullptr;
};

// Number of entries in the process-wide list of shared programs (for lifecycle checks).
size_t SharedProgramCount();
