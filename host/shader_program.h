#pragma once

// A linked GL program built from vertex and fragment text, with a cache of uniform
// locations. Programs built from the same two texts in the same GL context are shared:
// a process-wide list holds one linked program per (context, texts) with a reference
// count, so a second instance of the effect links nothing again. The list's mutex is held
// only for the search, the count changes and the append, never while compiling.
//
// The object is empty (all names 0) until Compile succeeds and after Release. Neither its
// constructor nor its destructor touches GL; Release must run with the context current.
//
// Compile waits for its result. ProgramBatch (below) starts several compiles before it asks
// for any result, so that a driver that compiles in the background
// (GL_KHR_parallel_shader_compile) works on them side by side.

#include "host/gl_objects.h"

#include <cassert>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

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

    // Compile in two halves: Start takes a shared program or issues the compile and link
    // without asking for their status; Finish waits for them and reports errors. Finish is
    // harmless when Start shared or failed.
    bool Start(const char* vertexText, const char* fragmentText);
    bool Finish();

    // Whether the program has been drawn with in the state a frame draws it in (warm_up.h),
    // recorded on the shared program, so that every holder in the context sees it.
    bool IsWarm() const;
    void MarkWarm();

    GLuint GetGLID() const { return program; }
    bool IsLinked() const { return program != 0; }
    // Location of a uniform; -1 when the program has none (cached as well).
    GLint FindUniform(const char* name);
    // The names FindUniform has been asked for that resolved to -1, sorted: a name the program
    // declares but never reads, or one it does not declare at all, which tests hunt for.
    std::vector<std::string> UnresolvedUniforms() const;
    // The vertex and fragment texts of the linked program, one after the other (with a
    // separator between), empty when there is none.
    std::string SourceText() const;

  private:
    // Takes the context's program of these texts from the share list, if there is one.
    bool Share(const std::string& key);

    GlShader vertexShader; // held only while compiling
    GlShader fragmentShader;
    GlProgram linking;      // the program being linked, until the share list takes it
    std::string startedKey; // the texts of the compile Start issued, until Finish
    GLuint program = 0;     // the program in use; its shared entry owns it
    std::unordered_map<std::string, GLint> locations;
    SharedProgram* shared = nullptr;
};

// Programs compiled together: Add starts each (ShaderProgram::Start), Finish waits for all.
// A program that fails is left empty, its error reported, and the others are kept: the caller
// decides which ones it cannot do without. A batch left unfinished (an exception on the way)
// leaves its programs half made, for their Release.
class ProgramBatch {
  public:
    ProgramBatch() = default;
    ProgramBatch(const ProgramBatch&) = delete;
    ProgramBatch& operator=(const ProgramBatch&) = delete;

    void Add(ShaderProgram& program, const std::string& vertexText,
             const std::string& fragmentText);
    void Finish();

  private:
    std::vector<ShaderProgram*> started;
};

// Number of entries in the process-wide list of shared programs (for lifecycle checks).
size_t SharedProgramCount();
