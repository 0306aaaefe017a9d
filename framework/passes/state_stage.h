#pragma once

// Effect state: the effect's fxState evaluated once or several times a frame into a
// ping-pong pair, each pass reading the previous result as stateTex. The state starts from
// zero after the pair is made, after the host time went back and after a pause of more than
// a second; its time step is the host interval held to 1/240 .. 1/15 s, 1/60 after a reset.

#include "framework/passes/memory_size.h"
#include "framework/render_target.h"

struct StateStage {
    RenderTarget pair[2];
    int index = 0;           // the current target; survives everything
    TargetSize size{0, 0};   // 0, 0: unusable
    double lastTime = -1.0;  // host time of the previous update; negative: none
    float dt = 1.0f / 60.0f; // what every state pass and the main pass of the frame receive

    // Makes the pair when its size changed (both or neither), then advances the time step
    // and clears the pair on a reset. True when the state passes can draw this frame.
    bool Prepare(TargetSize wanted, double now);
    // The pass drawn next writes Next() and reads Current(); Flip after it.
    const RenderTarget& Current() const { return pair[index]; }
    const RenderTarget& Next() const { return pair[1 - index]; }
    void Flip() { index = 1 - index; }
    // Frees the pair and forgets the time; the index stays.
    void Release();
};
