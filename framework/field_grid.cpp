#include "framework/field_grid.h"

#include "host/scoped_bindings.h"

#include <algorithm>
#include <cmath>

namespace {

// A framebuffer that writes the spring state and physField in one draw.
bool AttachPhysicsOutputs(GlFramebuffer& framebuffer, const RenderTarget& spring,
                          const RenderTarget& phys) {
    if (!framebuffer.Create()) {
        return false;
    }
    ScopedFramebufferBinding binding(framebuffer.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, spring.Texture(),
                           0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, phys.Texture(), 0);
    const GLenum outputs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, outputs); // framebuffer state: set once, here
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void ClearToZero(const RenderTarget& target) {
    ScopedFramebufferBinding binding(target.Framebuffer());
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, zero); // leaves the host's clear colour alone
}

} // namespace

int FieldHeightFor(int64_t viewportWidth, int64_t viewportHeight) {
    const double width = static_cast<double>(std::max<int64_t>(viewportWidth, 1));
    const double height = static_cast<double>(std::max<int64_t>(viewportHeight, 1));
    const double rounded = std::round(kFieldWidth * height / width); // halves away from zero
    return static_cast<int>(std::max(16.0, std::min(rounded, 1.0e9)));
}

bool FieldGrid::Allocate(int newHeight, bool withMotion, bool withInertia) {
    Release();
    auto allocate = [&](RenderTarget& target) {
        return target.Allocate(kFieldWidth, newHeight, GL_RGBA16F);
    };
    bool ok = allocate(maskWork) && allocate(blurScratch) && allocate(maskFieldPair[0]) &&
              allocate(maskFieldPair[1]);
    if (ok && withMotion) {
        ok = allocate(motionFieldPair[0]) && allocate(motionFieldPair[1]);
    }
    ok = ok && allocate(physPair[0]) && allocate(springPair[0]);
    if (ok && withInertia) {
        ok = allocate(inertiaTarget);
    }
    ok = ok && allocate(physPair[1]) && allocate(springPair[1]);
    for (int k = 0; ok && k < 2; ++k) {
        ok = AttachPhysicsOutputs(physicsOutputs[k], springPair[k], physPair[k]);
    }
    if (!ok) {
        Release();
        return false;
    }

    for (const RenderTarget* target : {&motionFieldPair[0], &motionFieldPair[1], &physPair[0],
                                       &physPair[1], &springPair[0], &springPair[1]}) {
        if (target->Exists()) {
            ClearToZero(*target);
        }
    }
    height = newHeight;
    maskFieldWarm = 2;
    motionFieldWarm = 2;
    physWarm = 2;
    return true;
}

void FieldGrid::Release() {
    for (RenderTarget* target : {&maskWork, &blurScratch, &maskFieldPair[0], &maskFieldPair[1],
                                 &motionFieldPair[0], &motionFieldPair[1], &physPair[0],
                                 &physPair[1], &springPair[0], &springPair[1], &inertiaTarget}) {
        target->Release();
    }
    for (GlFramebuffer& framebuffer : physicsOutputs) {
        framebuffer.Release();
    }
    height = 0;
}

bool FieldGrid::IsAllocatedAt(int wantedHeight) const {
    return height == wantedHeight && maskWork.Exists() && blurScratch.Exists();
}
