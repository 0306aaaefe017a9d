#pragma once

// The built-in clip, for trying an effect without footage: a few bright shapes gliding over a
// dark, noisy, half-transparent background, and a soft-edged opaque figure walking across,
// so that motion, brightness and alpha each have something to find. Every frame is a pure
// function of the seed and the frame number.

#include "tools/qv-render/frame_source.h"

#include <array>
#include <vector>

namespace qvrender {

class SyntheticClip : public FrameSource {
  public:
    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 360;
    static constexpr int kDefaultFrameRate = 30;
    static constexpr double kDefaultSeconds = 4.0;

    explicit SyntheticClip(const ClipRequest& request);

    const ClipFormat& Format() const override { return format; }
    bool Next(SourceFrame& frame) override;

    // Renders frame `number` (counted from the clip's start) into `picture`.
    void Render(int64_t number, hostkit::Picture& picture) const;

  private:
    struct Shape {
        float red, green, blue;
        float radius;    // in picture heights
        float roundness; // 1 = disc, 0 = square
        float speedX, speedY, phaseX, phaseY;
    };

    void DrawShape(const Shape& shape, double time, hostkit::Picture& picture) const;
    void DrawFigure(double time, hostkit::Picture& picture) const;

    ClipFormat format;
    double start = 0.0;
    int64_t next = 0;
    std::vector<Shape> shapes;
    // A few precomputed noisy backgrounds, cycled frame by frame: fresh noise per frame costs
    // more than the rest of the clip together.
    std::array<std::vector<uint8_t>, 4> backgrounds;
};

} // namespace qvrender
