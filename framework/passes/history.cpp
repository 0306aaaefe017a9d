/*
 * Keeps a ring of past input frames. Run decides on each call whether a copy is due, Capture draws
 * it and stamps its time, and OrderEchoes later derives the newest-first order from the write
 * index. Both wrap the ring by count, so they need the same one.
 */
#include "framework/passes/history.h"

#include "framework/pass_draw.h"

#include <algorithm>

void HistoryStage::Release() {
    for (RenderTarget& target : targets) {
        target.Release();
    }
    size = {0, 0};
    writeIndex = 0;
    lastCapture = -1.0;
}

bool HistoryStage::Setup(int count, TargetSize wanted) {
    bool made = true;
    for (int t = 0; t < kMaxCount; ++t) {
        targets[t].Release();
        // After one failed allocation no further target is tried. The size then stays 0, 0, which
        // makes Run return before drawing and try again on its next call.
        if (t < count && made) {
            made = targets[t].Allocate(wanted[0], wanted[1], GL_RGBA8);
        }
    }
    size = made ? wanted : TargetSize{0, 0};
    return made;
}

void HistoryStage::Capture(int target, const ScreenQuad& quad, const HistoryInputs& inputs) {
    DrawPass(targets[target], copyProgram, quad, {{0, "inputTexture", inputs.inputTexture}},
             [&](ShaderProgram& p) { glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV); });
    times[target] = inputs.now;
}

void HistoryStage::Run(const ScreenQuad& quad, const HistoryInputs& inputs) {
    const int count = std::clamp(inputs.count, 1, kMaxCount);
    // New targets hold nothing: they are filled whatever the time says.
    bool reset = false;
    if (size != inputs.wanted || !targets[0].Exists()) {
        Setup(count, inputs.wanted);
        reset = true;
    }
    double elapsed = 0.0;
    if (lastCapture < 0.0) {
        reset = true;
    } else {
        elapsed = inputs.now - lastCapture;
        reset = reset || !(elapsed >= 0.0 && elapsed <= 1.5); // NaN resets too
    }
    // The interval is a minimum: capture happens on the first frame at or past the delay, and the
    // next interval counts from that frame.
    if (size[0] <= 0 || !(reset || elapsed >= inputs.delay)) {
        return;
    }
    if (reset) {
        for (int t = 0; t < count; ++t) {
            Capture(t, quad, inputs);
        }
        writeIndex = 0;
    } else {
        // The count may have shrunk since the last capture: index 3 with a count of 2 writes slot
        // 1, then wraps to 0.
        const int target = std::clamp(writeIndex, 0, count - 1);
        Capture(target, quad, inputs);
        writeIndex = (target + 1) % count;
    }
    lastCapture = inputs.now;
}

EchoOrder OrderEchoes(const HistoryStage& history, int count, double now) {
    const int c = std::clamp(count, 1, HistoryStage::kMaxCount);
    EchoOrder order{};
    // With a count of 3 and a write index of 1, the slots come out as 0, 2, 1, 1. Adding c before
    // the second modulo is needed because % keeps a negative sign.
    for (int i = 0; i < HistoryStage::kMaxCount; ++i) {
        // The newest is the one before the write index; beyond the count, the oldest again.
        const int slot = ((history.writeIndex - 1 - std::min(i, c - 1)) % c + c) % c;
        order.slots[i] = slot;
        const double age = now - history.times[slot];
        order.ages[i] = age > 0.0 ? static_cast<float>(age) : 0.0f;
    }
    return order;
}
