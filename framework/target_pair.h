#pragma once

// A ping-pong pair: two targets of one size and format, and the index of the current one.
// A pass reads Current() as its previous result, writes Next(), then Flip()s. Both targets
// exist or neither does: a pair that is half there would draw into framebuffer 0, the host's.
// The index survives Release: only warm-up counters and clears make a pair's contents valid.

#include "framework/render_target.h"

class TargetPair {
  public:
    // Both targets at this size and format, cleared to (0, 0, 0, 0); on failure neither.
    bool Allocate(int width, int height, GLenum internalFormat);
    void Release();
    // Both targets to (0, 0, 0, 0).
    void Clear() const;

    bool Exists() const { return targets[0].Exists() && targets[1].Exists(); }
    const RenderTarget& Current() const { return targets[index]; }
    const RenderTarget& Next() const { return targets[1 - index]; }
    void Flip() { index = 1 - index; }
    // The targets by position, whichever is current.
    const RenderTarget& operator[](int k) const { return targets[k]; }
    int CurrentIndex() const { return index; }

  private:
    RenderTarget targets[2];
    int index = 0;
};
