#pragma once

// The blob list as the label shader receives it, sent the same way every frame: all
// kBlobSlots entries of blobBox and blobInfo (zeros past the count), blobCount, and blobReach,
// the tile masks worked out on the CPU for a program that draws at `resolution` with the
// given "Labels" and "Curves" (see blob_reach.h). The program must be bound.

#include "effect/label_geometry.h"
#include "host/shader_program.h"

void SendBlobUniforms(ShaderProgram& program, const float blobBox[kBlobSlots][4],
                      const float blobInfo[kBlobSlots][4], int count, const float resolution[2],
                      float labels, float curves);
