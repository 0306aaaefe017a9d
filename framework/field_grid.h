#pragma once

// The analysis fields' render targets: a 480-texel-wide grid whose height follows the
// instance viewport's aspect. Everything on it is allocated together as one set, so a pass
// never meets a half-made grid; the analysis and physics cost stays the same whatever the
// output size.

#include "framework/render_target.h"
#include "framework/ride_layer_targets.h"

#include <cstdint>

constexpr int kFieldWidth = 480;

// max(16, round(480 × height / width)), in double precision, halves away from zero.
int FieldHeightFor(int64_t viewportWidth, int64_t viewportHeight);

struct FieldGrid {
    // Allocates the set at kFieldWidth × height in its fixed order (motion pair only when
    // withMotion, the inertia target and the ride only when withInertia, the presence targets last
    // and only when withPresence), clears the motion and physics pairs and restarts the warm-up
    // counters and the presence model. Any failure releases the whole set.
    bool Allocate(int height, bool withMotion, bool withInertia, bool withPresence = false);
    void Release();
    // The grid exists at this height (a set that failed part-way never counts).
    bool IsAllocatedAt(int height) const;

    int height = 0;
    RenderTarget maskWork;    // mask pass, then vertical blur: blurred, unsmoothed
    RenderTarget blurScratch; // horizontal blur
    RenderTarget maskFieldPair[2];
    RenderTarget motionFieldPair[2];
    RenderTarget physPair[2];
    RenderTarget springPair[2];
    RenderTarget inertiaTarget;
    RideLayerTargets ride; // the inertia ride's layers; with the inertia target only
    // physicsOutputs[k] draws springPair[k] (colour output 0) and physPair[k] (output 1) at once.
    GlFramebuffer physicsOutputs[2];
    // The presence model (presence_field.h): two colour modes per texel, and the foreground
    // with the modes' weights, in float for the slow learning rate.
    RenderTarget presencePrimaryPair[2];
    RenderTarget presenceCandidatePair[2];
    RenderTarget presenceStatePair[2];
    // presenceOutputs[k] draws the three presence pairs' [k] targets at once.
    GlFramebuffer presenceOutputs[2];

    // Ping-pong indices name the current target of each pair; they are never reset.
    int maskFieldIndex = 0;
    int motionFieldIndex = 0;
    int physIndex = 0;
    int presenceIndex = 0;
    // Warm-up counters: a temporal pass gets warm = 0 while its counter is above 0.
    int maskFieldWarm = 2;
    int motionFieldWarm = 2;
    int physWarm = 2;
    // The presence model learns the next frame it sees as its background: set on allocation
    // and whenever the model sat out a frame, since the scene may have changed meanwhile.
    bool presenceRestart = true;
};
