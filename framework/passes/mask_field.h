#pragma once

// The mask field: where the person (or keyed subject) is, with a small and a wide blur of
// that coverage and the picture's luma, smoothed over time. Four passes on the field grid:
// mask, horizontal blur, vertical blur, temporal smoother.

#include "framework/target_pair.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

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

struct MaskField {
    // Its targets on a field grid of kFieldWidth x height, with the smoother's warm-up
    // restarted; any failure releases them all.
    bool Setup(int height);
    // The four passes; the smoothed result becomes maskFieldPair's current target.
    void Run(const ScreenQuad& quad, const MaskFieldInputs& inputs);
    void Release();

    ShaderProgram maskProgram;
    ShaderProgram maskBlurProgram;
    ShaderProgram smootherProgram;

    RenderTarget maskWork;    // mask pass, then vertical blur: blurred, unsmoothed
    RenderTarget blurScratch; // horizontal blur
    TargetPair maskFieldPair; // the smoothed field
    int maskFieldWarm = 2;
};
