#pragma once

// The analysis fields and the body physics: the stages that draw on the field grid
// (field_size.h), whose targets are allocated together as one set, so that a pass never
// meets a half-made grid. Each stage owns its programs and its targets; the set decides only
// which stages an effect has, and their order.

#include "framework/field_size.h"
#include "framework/passes/mask_field.h"
#include "framework/passes/motion_field.h"
#include "framework/passes/physics.h"
#include "framework/passes/presence_field.h"
#include "framework/passes/ride_layers.h"

// Which stages of the set an effect has, from its switches.
struct FieldStages {
    bool motion = false;   // motionFieldEnabled
    bool ride = false;     // genericInertia: the inertia ride and its field
    bool presence = false; // presenceFieldEnabled
};

struct FieldGrid {
    // Sets every stage up at kFieldWidth × height in the set's order: mask, motion, physics,
    // the ride, presence (each that `stages` names). Any failure releases the whole set.
    bool Allocate(int height, const FieldStages& stages);
    void Release();
    // The grid exists at this height (a set that failed part-way never counts).
    bool IsAllocatedAt(int height) const;

    int height = 0;
    MaskField mask;
    MotionField motion;
    BodyPhysics physics;
    InertiaRide ride;
    PresenceField presence;
};
