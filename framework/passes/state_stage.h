#pragma once

// Effect state: the effect's fxState evaluated once or several times a frame into a
// ping-pong pair, each pass reading the previous result as stateTex. The state starts from
// zero after the pair is made, after the host time went back and after a pause of more than
// a second; its time step is the host interval held to 1/240 .. 1/15 s, 1/60 after a reset.

#include "framework/passes/memory_size.h"
#include "framework/passes/pre_pass.h"
#include "framework/target_pair.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct StateStage {
    // Makes the pair when its size changed (both or neither), then advances the time step
    // and clears the pair on a reset. True when the state passes can draw this frame.
    bool Setup(TargetSize wanted, double now);
    // `iterations` passes of the effect's fxState, each reading the one before as stateTex,
    // with the pre-pass as preTex when there is one (null: none); leaves the viewport at the
    // state's size.
    void Run(const ScreenQuad& quad, int iterations, const PrePass* pre,
             BindFrameInputs bindFrameInputs);
    // Frees the pair and forgets the time; the pair's index stays.
    void Release();

    ShaderProgram stateProgram; // the effect's own, assembled from its body
    // The pass drawn next writes statePair.Next() and reads its Current(); Flip after it.
    TargetPair statePair;
    TargetSize size{0, 0};   // 0, 0: unusable
    double lastTime = -1.0;  // host time of the previous update; negative: none
    float dt = 1.0f / 60.0f; // what every state pass and the main pass of the frame receive
};
