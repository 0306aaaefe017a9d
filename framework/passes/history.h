#pragma once

// History: up to four past input frames, captured one per interval into a ring of targets
// and bound to the main pass newest first. The first capture after the targets are made, or
// after the host time jumps back or stalls for more than 1.5 s, fills every target with the
// current frame, so all echoes are valid from the first frame.

#include "framework/passes/memory_size.h"
#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct HistoryInputs {
    GLuint inputTexture;
    float maxUV[2];
    int count;         // 1 to 4
    TargetSize wanted; // CappedMemorySize of the host viewport
    float delay;       // seconds between captures
    double now;        // host time
};

struct HistoryStage {
    static constexpr int kMaxCount = 4;

    // Makes the targets when their size changed, decides whether to capture and captures.
    // Leaves the viewport at the history size when it drew.
    void Run(const ScreenQuad& quad, const HistoryInputs& inputs);
    // Frees the targets and forgets the captures.
    void Release();

    ShaderProgram copyProgram;
    RenderTarget targets[kMaxCount]; // only the first `count` are made
    TargetSize size{0, 0};           // 0, 0: unusable
    int writeIndex = 0;              // written by the next ordinary capture
    double times[kMaxCount] = {};    // host time of each capture
    double lastCapture = -1.0;       // negative: none yet

  private:
    // All `count` targets at the wanted size, or none usable.
    bool Setup(int count, TargetSize wanted);
    void Capture(int target, const ScreenQuad& quad, const HistoryInputs& inputs);
};

// The targets the main pass binds as echoTex0 to echoTex3, newest first (beyond the count,
// the oldest again), and their ages in seconds, never negative.
struct EchoOrder {
    int slots[HistoryStage::kMaxCount];
    float ages[HistoryStage::kMaxCount];
};
EchoOrder OrderEchoes(const HistoryStage& history, int count, double now);
