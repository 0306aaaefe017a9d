#pragma once

// The mask field: where the person (or keyed subject) is, with a small and a wide blur of
// that coverage and the picture's luma, smoothed over time. Four passes on the field grid:
// mask, horizontal blur, vertical blur, temporal smoother.

#include "framework/field_grid.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct MaskFieldPrograms {
    ShaderProgram& mask;
    ShaderProgram& blur;
    ShaderProgram& smoother;
};

struct MaskFieldInputs {
    GLuint inputTexture;
    float maxUV[2];
    int maskMode;      // 0 alpha, 1 luma key, 2 whole picture
    float lumaKey;     // "Luma_Key"
    float edgeSmooth;  // "Edge_Smooth"
    float lastFrameDt; // the previous frame's interval, seconds
};

// Smoother rate for small changes: 1 − (0.9 × E)^(60 × dt), or 1 (no smoothing) when E is
// at or below 0.001.
float SmootherMinimumRate(float edgeSmooth, float frameDt);

// Runs the four passes; the smoothed result becomes the current maskFieldPair target.
void RenderMaskField(const MaskFieldPrograms& programs, const ScreenQuad& quad,
                     const MaskFieldInputs& inputs, FieldGrid& grid);
