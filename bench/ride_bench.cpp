// How rigidly the inertia ride carries a moving body: a textured 120 px square moves right at
// 300 px/s over camera grain (+-6/255, new every frame) at 640 x 360 and 30 frames a second,
// then stops; a copy effect on the framework draws it with the ride at "Inertia" 0, 1 and 2.
// Two more scenes: the square rests for half a second before it moves (what the effect saw
// first is not the background), and the grain lies over a still textured wall (a background
// that shows where it is displaced).
//
// Counters, the worst over every frame (60, or 75 when the square rests first):
//   square_rms  inside the square, the RMS difference (in 1/255) between the output and the
//               square moved by the one whole-pixel shift that fits it best; a rigid ride has
//               only the resampling's rounding (target <= 10);
//   background  the share (%) of the pixels within 40 px of the square, outside where it is
//               and where it is shown, that differ from the input by more than 8/255
//               (target <= 1);
//   lag_px      the largest shift of the shown square from the input's, in pixels: a ride
//               that stays rigid by not moving at all would pass the two above;
//   rest_px     the shift on the last frame, a second after the stop: the ride settles.
// QV_RIDE_DUMP=DIR writes every input and output frame to DIR as PNGs, to look at, with the
// ride's layer map (each layer a colour; blue: a change, red: a change no layer explains);
// QV_RIDE_FRAMES=1 prints each frame's figures and the ride's living layers.
// A quality figure, not a speed: it is here because it measures over many frames.

#include "bench/bench_support.h"
#include "framework/fx_base.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"
#include "hostkit/png_file.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kSide = 120;
constexpr int kMovingFrames = 30;
constexpr int kFramesAfterStop = 30;

enum class Scene { kGrain, kRestFirst, kWall };
constexpr int kRestFrames = 15;

int StartFrame(Scene scene) {
    return scene == Scene::kRestFirst ? kRestFrames : 0;
}
int FrameCount(Scene scene) {
    return StartFrame(scene) + kMovingFrames + kFramesAfterStop;
}

// The still background: flat, or a wall of soft blobs (a product of sines, +-40/255) that
// shows wherever the ride moves it.
int BackgroundLevel(Scene scene, int x, int y, int channel) {
    const int level = 90 + 10 * channel;
    if (scene != Scene::kWall) {
        return level;
    }
    return level + static_cast<int>(40.0f * std::sin(x * 0.21f + static_cast<float>(channel)) *
                                    std::cos(y * 0.17f));
}

// The square's texture: smooth enough that resampling it at a fraction of a pixel stays
// within a few 255ths, with edges inside it for the flow to follow.
uint8_t SquareTexel(int u, int v, int channel) {
    const float a = 0.5f + 0.25f * std::sin(u * 0.35f) * std::cos(v * 0.27f);
    const float value = channel == 0   ? a
                        : channel == 1 ? 0.9f - a * 0.6f
                                       : ((u / 12 + v / 12) % 2 != 0 ? 0.7f : 0.35f);
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

struct RideFigures {
    double squareRms = 0.0;  // 0..1
    double background = 0.0; // 0..1
    int shiftX = 0;          // the best-fitting shift of the shown square, pixels
    int shiftY = 0;
};

// The shift is searched 28 px either way: the ride moves a picture at most 0.02 of its width
// times "Inertia" 2, 25.6 px here.
RideFigures Measure(const std::vector<uint8_t>& in, const std::vector<uint8_t>& out, int left,
                    int bottom) {
    RideFigures figures;
    double best = 1e9;
    int shiftX = 0, shiftY = 0;
    for (int dy = -28; dy <= 28; ++dy) {
        for (int dx = -28; dx <= 28; ++dx) {
            double sum = 0.0;
            int count = 0;
            for (int y = bottom + 4; y < bottom + kSide - 4; y += 2) {
                for (int x = left + 4; x < left + kSide - 4; x += 2) {
                    const int ox = x + dx, oy = y + dy;
                    if (ox < 0 || oy < 0 || ox >= kWidth || oy >= kHeight) {
                        continue;
                    }
                    const size_t outAt =
                        (static_cast<size_t>(oy) * kWidth + static_cast<size_t>(ox)) * 4;
                    const size_t inAt =
                        (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
                    for (size_t c = 0; c < 3; ++c) {
                        const double d = (out[outAt + c] - in[inAt + c]) / 255.0;
                        sum += d * d;
                        ++count;
                    }
                }
            }
            const double rms = std::sqrt(sum / std::max(count, 1));
            if (rms < best) {
                best = rms;
                shiftX = dx;
                shiftY = dy;
            }
        }
    }
    figures.squareRms = best;
    figures.shiftX = shiftX;
    figures.shiftY = shiftY;
    int ring = 0, moved = 0;
    auto inside = [](int x, int y, int l, int b) {
        return x >= l && x < l + kSide && y >= b && y < b + kSide;
    };
    for (int y = std::max(bottom - 40, 0); y < std::min(bottom + kSide + 40, kHeight); ++y) {
        for (int x = std::max(left - 40, 0); x < std::min(left + kSide + 40, kWidth); ++x) {
            if (inside(x, y, left, bottom) || inside(x, y, left + shiftX, bottom + shiftY)) {
                continue;
            }
            ++ring;
            bool differs = false;
            for (size_t c = 0; c < 3; ++c) {
                const size_t at =
                    (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 + c;
                differs = differs || std::abs(out[at] - in[at]) > 8;
            }
            moved += differs ? 1 : 0;
        }
    }
    figures.background = static_cast<double>(moved) / std::max(ring, 1);
    return figures;
}

// The output (bottom row first) as a PNG, for QV_RIDE_DUMP.
void DumpFrame(const std::vector<uint8_t>& out, const std::string& path) {
    hostkit::Picture picture;
    picture.Resize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        std::copy_n(&out[static_cast<size_t>(kHeight - 1 - y) * kWidth * 4], kWidth * 4,
                    picture.Row(y));
    }
    hostkit::WritePngFile(picture, path);
}

// The ride's layer map, for QV_RIDE_DUMP: each layer a colour; elsewhere blue where the
// picture changed and red where no layer explains the change.
void DumpLayers(bench::CopyEffect& effect, const std::string& path) {
    const InertiaRide& ride = effect.Fields().ride;
    const RenderTarget& layers = ride.layerPair[ride.index];
    const int w = layers.Width(), h = layers.Height();
    std::vector<uint8_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, layers.Framebuffer());
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    hostkit::Picture picture;
    picture.Resize(w, h);
    static const uint8_t kColours[9][3] = {{0, 0, 0},      {255, 80, 80},   {80, 255, 80},
                                           {255, 255, 80}, {80, 255, 255},  {255, 80, 255},
                                           {255, 160, 0},  {160, 160, 255}, {255, 255, 255}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at =
                static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            const uint8_t* t = &texels[at * 4];
            uint8_t* p = picture.Row(y) + x * 4;
            const int id = std::min<int>(t[0], 8);
            for (int c = 0; c < 3; ++c) {
                p[c] = kColours[id][c];
            }
            if (id == 0 && t[2] > 127) {
                p[2] = 120;
            }
            if (t[1] > 127) {
                p[0] = 120;
            }
            p[3] = 255;
        }
    }
    hostkit::WritePngFile(picture, path);
}

// The ride's layer table, for QV_RIDE_FRAMES: each living layer's velocity and displacement.
void PrintLayerTable(bench::CopyEffect& effect) {
    const InertiaRide& ride = effect.Fields().ride;
    float a[kRideSlots * 4], b[kRideSlots * 4];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ride.tableA[ride.index].Framebuffer());
    glReadPixels(0, 0, kRideSlots, 1, GL_RGBA, GL_FLOAT, a);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ride.tableB[ride.index].Framebuffer());
    glReadPixels(0, 0, kRideSlots, 1, GL_RGBA, GL_FLOAT, b);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    for (int k = 0; k < kRideSlots; ++k) {
        if (b[k * 4 + 2] > 0.5f) {
            std::printf("  layer %d%s: velocity %.3f, %.3f uv/s, displacement %.4f, %.4f\n", k + 1,
                        b[k * 4 + 2] < 1.5f ? " (born)" : "", a[k * 4], a[k * 4 + 1], a[k * 4 + 2],
                        a[k * 4 + 3]);
        }
    }
}

void BM_RideRigidity(benchmark::State& state) {
    hostkit::ProcessContext();
    const float inertia = static_cast<float>(state.range(0));
    const Scene scene = static_cast<Scene>(state.range(1));
    const std::string name =
        "inertia" + std::to_string(state.range(0)) + "-scene" + std::to_string(state.range(1));
    const char* dumpFolder = std::getenv("QV_RIDE_DUMP");
    RideFigures worst;
    int lag = 0, rest = 0;
    for (auto _ : state) {
        hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
        bench::CopyEffect effect;
        if (!effect.InstantiateGL({0, 0, kWidth, kHeight})) {
            state.SkipWithError("the copy effect did not instantiate");
            break;
        }
        effect.FindParam("Inertia")->SetValue(inertia);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> grain(-6, 6);
        std::vector<uint8_t> in(static_cast<size_t>(kWidth) * kHeight * 4);
        for (int frame = 0; frame < FrameCount(scene); ++frame) {
            const int moved = std::clamp(frame - StartFrame(scene), 0, kMovingFrames);
            const int left = 100 + 10 * moved;
            const int bottom = 120;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    uint8_t* texel =
                        &in[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
                    const bool square =
                        x >= left && x < left + kSide && y >= bottom && y < bottom + kSide;
                    for (int c = 0; c < 3; ++c) {
                        texel[c] =
                            square ? SquareTexel(x - left, y - bottom, c)
                                   : static_cast<uint8_t>(std::clamp(
                                         BackgroundLevel(scene, x, y, c) + grain(random), 0, 255));
                    }
                    texel[3] = 255;
                }
            }
            surface.SetPicture(in);
            effect.SetHostTime(frame / 30.0);
            surface.Run([&] { return effect.ProcessFrame(*surface.FrameRecord()); });
            const std::vector<uint8_t> out = surface.ReadOutput();
            const RideFigures figures = Measure(in, out, left, bottom);
            if (std::getenv("QV_RIDE_FRAMES") != nullptr) {
                std::printf("%s frame %2d: square_rms %5.1f background %5.2f%% shift %d, %d\n",
                            name.c_str(), frame, figures.squareRms * 255, figures.background * 100,
                            figures.shiftX, figures.shiftY);
                PrintLayerTable(effect);
            }
            worst.squareRms = std::max(worst.squareRms, figures.squareRms);
            worst.background = std::max(worst.background, figures.background);
            const int shift = std::max(std::abs(figures.shiftX), std::abs(figures.shiftY));
            lag = std::max(lag, shift);
            rest = shift;
            if (dumpFolder != nullptr) {
                const std::string number = std::to_string(100 + frame).substr(1);
                DumpLayers(effect,
                           std::string(dumpFolder) + "/layers-" + name + "-" + number + ".png");
                DumpFrame(out, std::string(dumpFolder) + "/ride-" + name + "-" + number + ".png");
                DumpFrame(in, std::string(dumpFolder) + "/in-scene" +
                                  std::to_string(state.range(1)) + "-" + number + ".png");
            }
        }
        effect.DeinstantiateGL();
    }
    state.counters["square_rms"] = worst.squareRms * 255.0;
    state.counters["background"] = worst.background * 100.0;
    state.counters["lag_px"] = lag;
    state.counters["rest_px"] = rest;
}
// Scenes: 0 grain, 1 the square rests first, 2 a textured wall under the grain.
BENCHMARK(BM_RideRigidity)
    ->ArgNames({"inertia", "scene"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
