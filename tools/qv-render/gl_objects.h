/*
 * Wraps GL object names and fence syncs so that ownership can be moved but not copied. GlObject
 * holds the name and the move rules, and a Kind type supplies the matching glGen and glDelete
 * calls. A default-built owner is empty and makes no GL call; Create or Insert fills it. A
 * moved-from owner is empty again, so its destructor has nothing to free.
 */
#pragma once

// Move-only owners of the host's GL objects. Each frees its object in one place, its
// destructor, which needs the context that made it to be current.

#include <GL/glew.h>

#include <utility>

namespace qvrender {

// Kind needs a static Create that returns a new name and a static Delete that frees one. Name 0,
// which GL never generates, marks an empty owner.
template <typename Kind> class GlObject {
  public:
    GlObject() = default;
    static GlObject Create() {
        GlObject object;
        object.name = Kind::Create();
        return object;
    }
    ~GlObject() { Reset(); }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept : name(std::exchange(other.name, 0u)) {}
    GlObject& operator=(GlObject&& other) noexcept {
        // A self-move must not reach Reset, which would delete the very object being kept.
        if (this != &other) {
            Reset();
            name = std::exchange(other.name, 0u);
        }
        return *this;
    }

    GLuint Name() const { return name; }
    void Reset() {
        if (name != 0) {
            Kind::Delete(name);
            name = 0;
        }
    }

  private:
    GLuint name = 0;
};

struct TextureKind {
    static GLuint Create() {
        GLuint name = 0;
        glGenTextures(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteTextures(1, &name); }
};

struct BufferKind {
    static GLuint Create() {
        GLuint name = 0;
        glGenBuffers(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteBuffers(1, &name); }
};

struct FramebufferKind {
    static GLuint Create() {
        GLuint name = 0;
        glGenFramebuffers(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteFramebuffers(1, &name); }
};

using GlTexture = GlObject<TextureKind>;
using GlBuffer = GlObject<BufferKind>;
using GlFramebuffer = GlObject<FramebufferKind>;

// A fence sync object; empty until Insert.
class GlFence {
  public:
    GlFence() = default;
    ~GlFence() { Reset(); }
    GlFence(const GlFence&) = delete;
    GlFence& operator=(const GlFence&) = delete;
    GlFence(GlFence&& other) noexcept : sync(std::exchange(other.sync, nullptr)) {}
    GlFence& operator=(GlFence&& other) noexcept {
        if (this != &other) {
            Reset();
            sync = std::exchange(other.sync, nullptr);
        }
        return *this;
    }

    void Insert() {
        // Inserting again replaces the old fence instead of leaking it.
        Reset();
        sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    // Blocks until the commands before the fence are done; an empty fence is done.
    void Wait() const {
        if (sync != nullptr) {
            // Each try waits up to one second (1000000000 ns) and only a timeout repeats it; the
            // flush bit makes sure the fence reaches the GPU, or the wait might never end.
            while (glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u) ==
                   GL_TIMEOUT_EXPIRED) {
            }
        }
    }
    void Reset() {
        if (sync != nullptr) {
            glDeleteSync(sync);
            sync = nullptr;
        }
    }

  private:
    GLsync sync = nullptr;
};

} // namespace qvrender
