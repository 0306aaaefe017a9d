#pragma once

// Move-only owners of GL objects: buffers, textures, framebuffers, vertex arrays, programs,
// shaders, queries and fence syncs. Each owner holds one object or none.
//
// Neither constructor nor destructor touches GL. The plugin builds its objects before any
// context exists (the prototype that describes it to the host) and the host may destroy an
// instance on any thread, so an owner is freed only by Release(), with its context current:
// the plugin calls it from ReleaseGpu, host code from the destructor of the class that owns
// the object. Release is safe on an empty owner and safe twice. A debug build asserts that no
// owner is destroyed still holding an object, which is where a leak would otherwise hide.

#include "host/gl_headers.h"

#include <cassert>
#include <utility>

template <typename Kind> class GlObject {
  public:
    using Handle = typename Kind::Handle;

    GlObject() = default;
    ~GlObject() { assert(!Exists() && "a GL object must be released before it is destroyed"); }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept : handle(std::exchange(other.handle, Handle{})) {}
    GlObject& operator=(GlObject&& other) noexcept {
        if (this != &other) {
            Release();
            handle = std::exchange(other.handle, Handle{});
        }
        return *this;
    }

    // Frees what the owner held, then makes a new object; false when GL made none.
    template <typename... Args> bool Create(Args... args) {
        Release();
        handle = Kind::Create(args...);
        return Exists();
    }
    void Release() {
        if (Exists()) {
            Kind::Delete(handle);
            handle = Handle{};
        }
    }
    // Drops an object that GL has already freed by other means, without a GL call.
    void Forget() { handle = Handle{}; }

    Handle Get() const { return handle; }
    bool Exists() const { return handle != Handle{}; }

  private:
    Handle handle{};
};

namespace glkind {

struct Buffer {
    using Handle = GLuint;
    static GLuint Create() {
        GLuint name = 0;
        glGenBuffers(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteBuffers(1, &name); }
};

struct Texture {
    using Handle = GLuint;
    static GLuint Create() {
        GLuint name = 0;
        glGenTextures(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteTextures(1, &name); }
};

struct Framebuffer {
    using Handle = GLuint;
    static GLuint Create() {
        GLuint name = 0;
        glGenFramebuffers(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteFramebuffers(1, &name); }
};

struct VertexArray {
    using Handle = GLuint;
    static GLuint Create() {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteVertexArrays(1, &name); }
};

struct Program {
    using Handle = GLuint;
    static GLuint Create() { return glCreateProgram(); }
    static void Delete(GLuint name) { glDeleteProgram(name); }
};

struct Shader {
    using Handle = GLuint;
    static GLuint Create(GLenum stage) { return glCreateShader(stage); }
    static void Delete(GLuint name) { glDeleteShader(name); }
};

struct Query {
    using Handle = GLuint;
    static GLuint Create() {
        GLuint name = 0;
        glGenQueries(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteQueries(1, &name); }
};

// Created by inserting it into the command stream: it signals once everything before it is
// done.
struct Fence {
    using Handle = GLsync;
    static GLsync Create() { return glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0); }
    static void Delete(GLsync sync) { glDeleteSync(sync); }
};

} // namespace glkind

using GlBuffer = GlObject<glkind::Buffer>;
using GlTexture = GlObject<glkind::Texture>;
using GlFramebuffer = GlObject<glkind::Framebuffer>;
using GlVertexArray = GlObject<glkind::VertexArray>;
using GlProgram = GlObject<glkind::Program>;
using GlShader = GlObject<glkind::Shader>;
using GlQuery = GlObject<glkind::Query>;
using GlFence = GlObject<glkind::Fence>;
