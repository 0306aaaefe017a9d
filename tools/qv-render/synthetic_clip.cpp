/*
 * Computes a test clip from a seed, without reading any file. The constructor settles size, rate
 * and length, then draws all random values: first the shapes' looks and paths, then the noisy
 * backgrounds. Next counts through the frames, has Render draw each one and stamps its time.
 * Render changes no member, so frames can be drawn in any order; it copies a background, then
 * blends the shapes and finally the figure over it with PaintOver, which puts the figure in front.
 */
#include "tools/qv-render/synthetic_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace qvrender {
namespace {

constexpr float kBackgroundAlpha = 0.2f; // low enough that alpha-keyed modes skip it
constexpr double kPi = 3.14159265358979323846;

float Smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    const float lengthSquared = dx * dx + dy * dy;
    // Clamping keeps the nearest point on the segment, which gives strokes round ends. A segment
    // of zero length has no direction to divide by and is measured as a point; DrawFigure's head
    // relies on this to become a disc.
    const float t = lengthSquared > 0.0f
                        ? std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSquared, 0.0f, 1.0f)
                        : 0.0f;
    const float cx = ax + dx * t - px;
    const float cy = ay + dy * t - py;
    return std::sqrt(cx * cx + cy * cy);
}

// Paints a straight colour over a straight-alpha pixel with the given coverage.
void PaintOver(uint8_t* pixel, float red, float green, float blue, float coverage) {
    // Besides saving work, this keeps the division by alpha below from meeting zero on a fully
    // transparent pixel.
    if (coverage <= 0.0f) {
        return;
    }
    // Colours are weighted by their alpha and divided by the sum, because the stored pixel is not
    // premultiplied. Half coverage over an alpha byte of 51 (0.2) gives below 0.1 and alpha 0.6,
    // stored as 153; the old colour then counts for one sixth.
    const float below = pixel[3] / 255.0f * (1.0f - coverage);
    const float alpha = below + coverage;
    const float colour[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        const float value = (pixel[c] / 255.0f * below + colour[c] * coverage) / alpha;
        pixel[c] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }
    pixel[3] = static_cast<uint8_t>(std::lround(alpha * 255.0f));
}

} // namespace

SyntheticClip::SyntheticClip(const ClipRequest& request) : start(request.start) {
    format.width = request.width > 0 ? request.width : kDefaultWidth;
    format.height = request.height > 0 ? request.height : kDefaultHeight;
    format.frameRate =
        request.frameRate.IsSet() ? request.frameRate : Rational{kDefaultFrameRate, 1};
    format.timeBase = {format.frameRate.den, format.frameRate.num};
    format.hasAlpha = true;
    const double fps = format.frameRate.ToDouble();
    int64_t frames = std::llround(kDefaultSeconds * fps);
    if (request.maxSeconds >= 0.0) {
        // A started frame counts: 1.01 s at 30 fps is 30.3 and gives 31 frames. The small
        // subtraction stops a product that rounding left just above a whole number from adding one
        // more.
        frames = static_cast<int64_t>(std::ceil(request.maxSeconds * fps - 1e-9));
    }
    // A frame limit wins over a time limit, even when it is the longer one; negative means not
    // given for both.
    if (request.maxFrames >= 0) {
        frames = request.maxFrames;
    }
    format.expectedFrames = std::max<int64_t>(frames, 0);

    // One generator feeds everything below, so adding, removing or reordering a draw changes the
    // rest of the clip for the same seed. The standard does not fix the distributions' algorithms,
    // so another standard library may draw a different clip.
    std::mt19937 random(request.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float palette[5][3] = {{1.0f, 0.97f, 0.85f},
                                 {0.35f, 0.95f, 1.0f},
                                 {1.0f, 0.4f, 0.85f},
                                 {1.0f, 0.9f, 0.3f},
                                 {1.0f, 0.6f, 0.25f}};
    for (const auto& colour : palette) {
        Shape shape;
        shape.red = colour[0];
        shape.green = colour[1];
        shape.blue = colour[2];
        shape.radius = 0.04f + 0.05f * unit(random);
        shape.roundness = unit(random) < 0.6f ? 1.0f : 0.0f;
        shape.speedX = 0.15f + 0.35f * unit(random);
        shape.speedY = 0.15f + 0.35f * unit(random);
        shape.phaseX = static_cast<float>(2.0 * kPi) * unit(random);
        shape.phaseY = static_cast<float>(2.0 * kPi) * unit(random);
        shapes.push_back(shape);
    }

    const size_t pixels = static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
    std::normal_distribution<float> grain(0.0f, 7.0f);
    for (auto& background : backgrounds) {
        background.resize(pixels * 4);
        for (int y = 0; y < format.height; ++y) {
            const float shade = 26.0f - 14.0f * static_cast<float>(y) / format.height;
            uint8_t* row =
                background.data() + static_cast<size_t>(y) * static_cast<size_t>(format.width) * 4;
            for (int x = 0; x < format.width; ++x) {
                // One value serves all three channels, so the grain varies in brightness and not
                // in hue. Near the bottom the shade is about 12, so noise often goes below zero;
                // the clamp is needed because converting a negative float to uint8_t is undefined.
                const float noise = grain(random);
                row[x * 4 + 0] = static_cast<uint8_t>(std::clamp(shade + noise, 0.0f, 255.0f));
                row[x * 4 + 1] = static_cast<uint8_t>(std::clamp(shade + 2 + noise, 0.0f, 255.0f));
                row[x * 4 + 2] = static_cast<uint8_t>(std::clamp(shade + 8 + noise, 0.0f, 255.0f));
                row[x * 4 + 3] = static_cast<uint8_t>(std::lround(kBackgroundAlpha * 255.0f));
            }
        }
    }
}

bool SyntheticClip::Next(SourceFrame& frame) {
    if (next >= format.expectedFrames) {
        return false;
    }
    Render(next, frame.picture);
    // Computed from the frame number rather than summed, so rounding errors do not pile up; Render
    // uses the same formula for its motion.
    frame.time = start + static_cast<double>(next) / format.frameRate.ToDouble();
    ++next;
    return true;
}

void SyntheticClip::Render(int64_t number, hostkit::Picture& picture) const {
    picture.Resize(format.width, format.height);
    const auto& background = backgrounds[static_cast<size_t>(number) % backgrounds.size()];
    // Overwrites the whole picture, so nothing of an earlier frame in a reused buffer shows
    // through. It needs the Resize above and rows without padding.
    std::memcpy(picture.rgba.data(), background.data(), background.size());
    const double time = start + static_cast<double>(number) / format.frameRate.ToDouble();
    for (const Shape& shape : shapes) {
        DrawShape(shape, time, picture);
    }
    DrawFigure(time, picture);
}

void SyntheticClip::DrawShape(const Shape& shape, double time, hostkit::Picture& picture) const {
    const float w = static_cast<float>(picture.width);
    const float h = static_cast<float>(picture.height);
    // The centre swings over 0.1 to 0.9 of the width and 0.12 to 0.88 of the height. With radii up
    // to 0.09 of the height, shapes stay clear of the top and bottom edges.
    const float cx =
        w * (0.5f + 0.4f * std::sin(shape.speedX * static_cast<float>(time) * 2.0f + shape.phaseX));
    const float cy =
        h *
        (0.5f + 0.38f * std::sin(shape.speedY * static_cast<float>(time) * 2.0f + shape.phaseY));
    const float radius = shape.radius * h;
    // The two extra pixels leave room for the soft edge, and clamping to the picture keeps the row
    // and pixel addresses valid.
    const int x0 = std::max(0, static_cast<int>(cx - radius - 2));
    const int x1 = std::min(picture.width - 1, static_cast<int>(cx + radius + 2));
    const int y0 = std::max(0, static_cast<int>(cy - radius - 2));
    const int y1 = std::min(picture.height - 1, static_cast<int>(cy + radius + 2));
    for (int y = y0; y <= y1; ++y) {
        uint8_t* row = picture.Row(y);
        for (int x = x0; x <= x1; ++x) {
            const float dx = std::fabs(x + 0.5f - cx);
            const float dy = std::fabs(y + 0.5f - cy);
            const float disc = std::sqrt(dx * dx + dy * dy);
            const float square = std::max(dx, dy);
            const float distance = shape.roundness * disc + (1.0f - shape.roundness) * square;
            // The edge is a ramp one pixel wide: a pixel centre exactly on the outline gets 0.5,
            // half a pixel further in gets 1.
            const float coverage = std::clamp(radius - distance + 0.5f, 0.0f, 1.0f);
            PaintOver(row + x * 4, shape.red, shape.green, shape.blue, coverage);
        }
    }
}

void SyntheticClip::DrawFigure(double time, hostkit::Picture& picture) const {
    const float h = static_cast<float>(picture.height);
    const float w = static_cast<float>(picture.width);
    const float t = static_cast<float>(time);
    // Walks across and back over twelve seconds, bobbing with each step.
    const float walk = 0.5f - 0.5f * std::cos(t * static_cast<float>(2.0 * kPi / 12.0));
    const float step = std::sin(t * 5.0f);
    const float cx = w * (0.22f + 0.56f * walk);
    const float hip = h * (0.62f - 0.01f * std::fabs(step));
    const float shoulder = hip - 0.24f * h;
    const float headY = shoulder - 0.09f * h;
    const float limb = 0.035f * h;
    const float soft = std::max(2.0f, 0.02f * h);
    struct Bone {
        float ax, ay, bx, by, thickness;
    };
    // Limbs of a pair take opposite signs of step, so they swing against each other. Lengths scale
    // with the height alone, which keeps the proportions at any aspect ratio.
    const Bone bones[] = {
        {cx, shoulder, cx, hip, 0.06f * h},
        {cx, hip, cx + 0.06f * h * step, hip + 0.26f * h, limb},
        {cx, hip, cx - 0.06f * h * step, hip + 0.26f * h, limb},
        {cx, shoulder + 0.02f * h, cx - 0.07f * h * step, shoulder + 0.2f * h, limb * 0.8f},
        {cx, shoulder + 0.02f * h, cx + 0.07f * h * step, shoulder + 0.2f * h, limb * 0.8f},
        {cx, headY, cx, headY, 0.055f * h},
    };
    // The box must hold the limbs plus the soft edge. From 100 pixels of height up, the feet reach
    // 0.315 h below the hip against 0.32 h here, so longer or thicker legs need a larger box.
    const int x0 = std::max(0, static_cast<int>(cx - 0.2f * h));
    const int x1 = std::min(picture.width - 1, static_cast<int>(cx + 0.2f * h));
    const int y0 = std::max(0, static_cast<int>(headY - 0.1f * h));
    const int y1 = std::min(picture.height - 1, static_cast<int>(hip + 0.32f * h));
    for (int y = y0; y <= y1; ++y) {
        uint8_t* row = picture.Row(y);
        for (int x = x0; x <= x1; ++x) {
            const float px = x + 0.5f;
            const float py = y + 0.5f;
            float inside = -1e9f;
            for (const Bone& bone : bones) {
                // Positive inside a bone, negative outside. Taking the largest value merges the
                // bones into one outline that is blended once, so joints show no seams.
                inside = std::max(inside, bone.thickness - SegmentDistance(px, py, bone.ax, bone.ay,
                                                                           bone.bx, bone.by));
            }
            const float matte = Smoothstep(-soft, soft, inside);
            // Fades from about full brightness at the top of the box to about 0.75 at its bottom.
            const float light = 0.75f + 0.25f * (1.0f - (py - y0) / (y1 - y0 + 1.0f));
            PaintOver(row + x * 4, 0.86f * light, 0.62f * light, 0.5f * light, matte);
        }
    }
}

} // namespace qvrender
