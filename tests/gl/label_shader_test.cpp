// The label shader drawn directly as the plugin assembles it, with chosen blob uniforms.

#include "effect/blob_uniforms.h"
#include "effect/label_codes.h"
#include "framework/field_grid.h"
#include "framework/frame_samplers.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<float, 4>;

// A to Z of the 5x7 font, top row first, bit 4 the leftmost pixel.
const int kLetters[26][7] = {
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
    {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},
};

// Plate and ink lie 0.9 apart in each colour channel, so a pixel can match at most one of them
// within kExact. A connector at full strength has the plate's grey too.
const Rgba kPlateGrey = {0.95f, 0.95f, 0.95f, 1.0f};
const Rgba kInkGrey = {0.05f, 0.05f, 0.05f, 1.0f};
const Rgba kOutlineGreen = {0.4f, 0.95f, 0.35f, 1.0f};

// The shader rounds once or twice per channel of values near 1, and no hash is involved in
// what the checks compare: float32 rounding stays below 1e-5.
constexpr float kExact = 1e-5f;

// Decides on the CPU which ids the tests expect to carry an outline. The result depends on the id
// alone, so an id keeps its decision from picture to picture.
bool Highlighted(float id) {
    return Hash11(id * 7.7f) < 0.25f;
}

// First id from 1 up whose highlight decision is clear of the 0.25 threshold.
float FindId(bool highlighted, float after = 0.0f) {
    // The loop has no upper bound and ends only at a match. Starting at after + 1 means that
    // passing an earlier result yields a different, larger id.
    for (float id = after + 1.0f;; id += 1.0f) {
        const float h = Hash11(id * 7.7f);
        // The margin of 0.01 keeps a small difference between the CPU's and the GPU's float
        // arithmetic from flipping the decision.
        if (std::abs(h - 0.25f) > 0.01f && Highlighted(id) == highlighted) {
            return id;
        }
    }
}

// Row 0 is the bottom one, the order in which GL takes texture uploads, so input bytes and
// rendered pixels share the same indices.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels; // bottom row first

    // Does no range check. In an image 320 wide, (5, 2) is element 2 * 320 + 5 = 645.
    const Rgba& At(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Premultiplied RGBA8 input and its exact float values.
struct Input {
    // Both members describe the same pixels in the same order: the bytes are uploaded, the floats
    // serve as the expectation. Code that changes one must change the other.
    Image image;
    std::vector<uint8_t> bytes;
};

// Opaque, every channel between 0.1 and 0.5 so both lighter and greener results stand out.
Input OpaqueInput(int width, int height) {
    Input input{{width, height, {}}, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The remainder is taken before 26 is added: x = 40 gives 120 % 100 + 26 = 46. The
            // bytes therefore stay within 26 to 125.
            input.bytes.insert(input.bytes.end(), {static_cast<uint8_t>(26 + x * 3 % 100),
                                                   static_cast<uint8_t>(26 + y * 5 % 100),
                                                   static_cast<uint8_t>(26 + (x + y) % 100), 255});
        }
    }
    for (size_t i = 0; i < input.bytes.size(); i += 4) {
        input.image.pixels.push_back({input.bytes[i] / 255.0f, input.bytes[i + 1] / 255.0f,
                                      input.bytes[i + 2] / 255.0f, input.bytes[i + 3] / 255.0f});
    }
    return input;
}

// Alpha running through every value including 0, colour never above alpha.
Input TransparentInput(int width, int height) {
    // Called for the allocation and the layout only; the loop below overwrites each pixel in both
    // the bytes and the floats.
    Input input = OpaqueInput(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 7 shares no factor with 256, so 256 neighbouring pixels of a row pass through all
            // alpha values once.
            const int a = (x * 7 + y * 13) % 256;
            // x % 17 is at most 16, so the fraction never exceeds 1 and the colour stays a valid
            // premultiplied one: a = 200 with x % 17 = 3 gives 600 / 16 = 37.
            const uint8_t bytes[4] = {static_cast<uint8_t>(a * (x % 17) / 16),
                                      static_cast<uint8_t>(a * (y % 11) / 10),
                                      static_cast<uint8_t>(a / 2), static_cast<uint8_t>(a)};
            const size_t i =
                (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            for (size_t c = 0; c < 4; ++c) {
                input.bytes[i + c] = bytes[c];
                input.image.pixels[i / 4][c] = bytes[c] / 255.0f;
            }
        }
    }
    return input;
}

// One tracked blob, box given by its centre and half size in P space.
struct Blob {
    // P space measures both axes in picture heights, so x runs up to the aspect ratio, about 1.78
    // for a 16:9 frame, and a box with one half size is square on screen.
    float centreX;
    float centreY;
    float halfSize;
    float alpha;
    float id;
};

// With the defaults no blob is counted and neither plates nor connectors are on, so a test
// switches on just what it probes. An outline needs neither strength, only a counted blob with a
// highlighted id.
struct Settings {
    float labels = 0.0f;
    float curves = 0.0f;
    float mix = 1.0f;
    // Kept apart from the number of blobs passed to Render, so that a test can fill slots the
    // shader is told to ignore.
    int count = 0;
    // The inertia ride: "Inertia" and a spring displacement (uv) the same everywhere.
    float inertia = 0.0f;
    float displacement[2] = {0.0f, 0.0f};
};

Rgba Mix(const Rgba& a, const Rgba& b, float t) {
    Rgba result;
    for (size_t c = 0; c < 4; ++c) {
        result[c] = a[c] + (b[c] - a[c]) * t;
    }
    return result;
}

void ExpectNear(const Rgba& actual, const Rgba& expected, float tolerance) {
    for (size_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
    }
}

// Compares whole pictures and reports the number and the first of the differing pixels.
void ExpectImagesNear(const Image& actual, const Image& expected, float tolerance) {
    // A fatal assertion leaves only this function, which is enough to keep the loops from indexing
    // past the shorter picture.
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    int differing = 0;
    std::string first;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            for (size_t c = 0; c < 4; ++c) {
                // The comparison is strict, so a tolerance of 0 accepts equal values only.
                if (std::abs(actual.At(x, y)[c] - expected.At(x, y)[c]) > tolerance) {
                    if (differing++ == 0) {
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                std::to_string(c) + ": " + std::to_string(actual.At(x, y)[c]) +
                                " instead of " + std::to_string(expected.At(x, y)[c]);
                    }
                    // Stops at the first bad channel so that the count is of pixels, not channels.
                    break;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << "first at " << first;
}

class LabelShaderTest : public GlTest {
  protected:
    // The base class goes first here and last in TearDown, because compiling and releasing the
    // program are GL work that needs the context.
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(program.Compile(shaders::kEffectVertex, LabelProgramText()));
    }

    void TearDown() override {
        program.Release();
        GlTest::TearDown();
    }

    // Draws the program over the input at the input's size; blobs beyond settings.count are
    // uploaded as well.
    Image Render(const Input& input, const Settings& settings, const std::vector<Blob>& blobs) {
        const int width = input.image.width;
        const int height = input.image.height;
        const float aspect = static_cast<float>(width) / height;
        // Slots without a blob stay all zero and are uploaded that way.
        float boxes[kBlobSlots][4] = {};
        float infos[kBlobSlots][4] = {};
        // Blobs past kBlobSlots are dropped without a message.
        for (size_t i = 0; i < blobs.size() && i < kBlobSlots; ++i) {
            const Blob& b = blobs[i];
            // Dividing x by the aspect turns P space into 0 to 1 across the frame. At 320 by 180,
            // a centre of 0.5 with a half size of 0.05 spans 0.253 to 0.309 in x, and y needs no
            // conversion.
            const float box[4] = {(b.centreX - b.halfSize) / aspect, b.centreY - b.halfSize,
                                  (b.centreX + b.halfSize) / aspect, b.centreY + b.halfSize};
            const float info[4] = {b.alpha, b.id, 0.01f, 1.0f};
            std::copy(box, box + 4, boxes[i]);
            std::copy(info, info + 4, infos[i]);
        }
        const float resolution[2] = {static_cast<float>(width), static_cast<float>(height)};
        TestTexture texture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, input.bytes.data());
        // The first two channels are a velocity, left at zero; the displacement goes into the last
        // two. Repeating one texel over the whole field makes the result independent of where and
        // how it is sampled, so 16 rows are enough.
        const float spring[4] = {0.0f, 0.0f, settings.displacement[0], settings.displacement[1]};
        std::vector<float> phys(static_cast<size_t>(kFieldWidth) * 16 * 4);
        for (size_t i = 0; i < phys.size(); ++i) {
            phys[i] = spring[i % 4];
        }
        TestTexture physField(kFieldWidth, 16, GL_RGBA32F, GL_RGBA, GL_FLOAT, phys.data());
        FloatCanvas canvas(width, height);
        {
            ScopedTextureUnits units;
            canvas.Draw(program, [&] {
                // Zeroing the parameters has to come first: the settings are written afterwards,
                // and the reverse order would wipe those whose names are in the list.
                for (const std::string& name : PluginParamNames()) {
                    glUniform1f(program.FindUniform(name.c_str()), 0.0f);
                }
                glUniform1f(program.FindUniform("Inertia"), settings.inertia);
                BindFrameSampler(program, units, frame_sampler::kPhysField, physField.Name());
                glUniform1f(program.FindUniform("Labels"), settings.labels);
                glUniform1f(program.FindUniform("Curves"), settings.curves);
                glUniform1f(program.FindUniform("Mix"), settings.mix);
                glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
                glUniform2f(program.FindUniform("resolution"), static_cast<float>(width),
                            static_cast<float>(height));
                glUniform1f(program.FindUniform("time"), 0.0f);
                // Sends settings.count rather than blobs.size(), which is what lets uploaded
                // entries go uncounted.
                SendBlobUniforms(program, boxes, infos, settings.count, resolution, settings.labels,
                                 settings.curves);
                BindFrameSampler(program, units, frame_sampler::kInput, texture.Name());
            });
        }
        const std::vector<float> flat = canvas.Read();
        Image image{width, height, std::vector<Rgba>(flat.size() / 4)};
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            image.pixels[i] = {flat[4 * i], flat[4 * i + 1], flat[4 * i + 2], flat[4 * i + 3]};
        }
        return image;
    }

    ShaderProgram program;
};

// The pixel whose area holds a P-space position; P is `height` pixels per unit on both axes.
int PixelOf(float p, int height) {
    // Tests that aim at a pixel centre have half a pixel to spare against rounding: 160.5 / 180 at
    // height 180 gives 160.
    return static_cast<int>(std::floor(p * height));
}

// Samples the picture once per font pixel and writes each letter as rows of '#' and '.', so a
// failure prints the drawn glyph beside the expected one. A '?' marks a value that is neither ink
// nor plate.
TEST_F(LabelShaderTest, PlateLettersAreTheTracksCode) {
    // Font pixels are 0.00225 P high: at 1080 rows that is 2.4 output pixels, so the output
    // pixel nearest a font-pixel centre lies at least 0.29 font pixels inside it.
    const Input input = OpaqueInput(1920, 1080);
    const float ids[] = {1.0f, 2.0f, 4.0f, 10.0f};
    std::vector<Blob> blobs;
    for (size_t i = 0; i < 4; ++i) {
        blobs.push_back({0.3f + 0.7f * (i % 2), 0.3f + 0.4f * (i / 2), 0.01f, 1.0f, ids[i]});
    }
    Settings settings;
    settings.labels = 1.0f;
    settings.count = 4;
    const Image image = Render(input, settings, blobs);

    const double fontPixel = 0.018 / 8.0;
    for (const Blob& blob : blobs) {
        // The plate's lower left corner is 0.02 right of and 0.03 above the blob's centre; 0.012
        // and 0.008 are the letters' inset from that corner.
        const double originX = blob.centreX + 0.02 + 0.012;
        const double originY = blob.centreY + 0.03 + 0.008;
        const LabelCode letters = LabelCodeForId(static_cast<int32_t>(blob.id));
        for (int cell = 0; cell < 3; ++cell) {
            const int code = letters[static_cast<size_t>(cell)];

            std::string expected;
            std::string drawn;
            // Goes from the top row down so that the strings read upright.
            for (int row = 7; row >= 0; --row) {
                for (int column = 0; column < 6; ++column) {
                    // A cell is 6 by 8 font pixels, with column 5 and row 0 left blank as spacing.
                    // Testing those first also keeps the lookup valid, since row 0 would read
                    // element 7 of a 7-row glyph and column 5 would shift by -1. The top row of A
                    // is 14, binary 01110, giving ".###..".
                    const bool set = row >= 1 && column <= 4 &&
                                     ((kLetters[code][7 - row] >> (4 - column)) & 1) != 0;
                    expected += set ? '#' : '.';
                    // Letters advance by 6 font pixels, so column 2 of the second letter is
                    // centred 8.5 font pixels from the origin.
                    const double fx = originX + (cell * 6 + column + 0.5) * fontPixel;
                    const double fy = originY + (row + 0.5) * fontPixel;
                    const int px = PixelOf(static_cast<float>(fx), image.height);
                    const int py = PixelOf(static_cast<float>(fy), image.height);
                    const double offX = ((px + 0.5) / image.height - fx) / fontPixel;
                    const double offY = ((py + 0.5) / image.height - fy) / fontPixel;
                    // Guards the sampling itself: half an output pixel is 0.5 / 2.43 = 0.21 font
                    // pixels, so a larger offset would mean the probe positions are off, not the
                    // shader.
                    ASSERT_LT(std::max(std::abs(offX), std::abs(offY)), 0.25);
                    const Rgba& value = image.At(px, py);
                    bool ink = true;
                    bool plate = true;
                    for (size_t c = 0; c < 4; ++c) {
                        ink = ink && std::abs(value[c] - kInkGrey[c]) <= kExact;
                        plate = plate && std::abs(value[c] - kPlateGrey[c]) <= kExact;
                    }
                    drawn += ink ? '#' : plate ? '.' : '?';
                }
                expected += '\n';
                drawn += '\n';
            }
            EXPECT_EQ(drawn, expected) << "id " << blob.id << ", letter " << cell << " ("
                                       << static_cast<char>('A' + code) << ")";
        }
    }
}

// Only the picture rides: a plate, its letters, the box and the connector stay where the track
// is on screen, pixel for pixel, while the picture around them is displaced.
TEST_F(LabelShaderTest, OverlaysStayPutWhileThePictureRides) {
    const Input input = OpaqueInput(640, 360);
    const std::vector<Blob> blobs = {{0.6f, 0.4f, 0.05f, 1.0f, FindId(true)},
                                     {1.2f, 0.6f, 0.04f, 1.0f, 2.0f}};
    Settings still;
    still.labels = 1.0f;
    still.curves = 1.0f;
    still.count = 2;
    Settings riding = still;
    riding.inertia = 2.0f;
    // As uv on 640 by 360 these are 3.84 columns and 1.44 rows, enough to change the patterned
    // input almost everywhere.
    riding.displacement[0] = 0.006f;
    riding.displacement[1] = -0.004f;
    const Image fixed = Render(input, still, blobs);
    const Image ridden = Render(input, riding, blobs);

    auto near = [](const Rgba& a, const Rgba& b) {
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(a[c] - b[c]) > kExact) {
                return false;
            }
        }
        return true;
    };
    int overlay = 0, moved = 0, differing = 0;
    for (size_t i = 0; i < fixed.pixels.size(); ++i) {
        // Equality without tolerance, because an overlay pixel has to be identical in both
        // pictures.
        const bool same = fixed.pixels[i] == ridden.pixels[i];
        // Pixels are sorted by the still picture alone. Blended ones, such as the outline's soft
        // edge, match neither the overlay greys nor the input and are not counted.
        if (near(fixed.pixels[i], kPlateGrey) || near(fixed.pixels[i], kInkGrey)) {
            ++overlay;
            differing += same ? 0 : 1;
        } else if (near(fixed.pixels[i], input.image.pixels[i]) && !same) {
            ++moved;
        }
    }
    EXPECT_GT(overlay, 400) << "two plates of about 340 pixels, with their letters";
    EXPECT_EQ(differing, 0) << "overlay pixels that rode";
    // The frame has 230400 pixels, so this asks for a little under half of them to change.
    EXPECT_GT(moved, 100000) << "the picture rides";
}

TEST_F(LabelShaderTest, PlatesNeedLabelsAboveHalf) {
    // At 200 rows every plate measure is a whole number of pixels: with the centre on a pixel
    // corner the plate covers columns 124 to 138 and rows 86 to 92, and its letters end
    // before column 135. Probes sit half a pixel from an edge.
    const Input input = OpaqueInput(360, 200);
    // The centre falls on the corner at (120, 80), which puts the plate's corner at 120 + 4 = 124
    // and 80 + 6 = 86. A plain id avoids an outline, and a single blob has no partner for a
    // connector.
    const Blob blob = {120.0f / 200.0f, 80.0f / 200.0f, 0.03f, 1.0f, FindId(false)};
    struct Point {
        const char* name;
        int x;
        int y;
        bool onPlate;
    };
    static const Point kPoints[] = {
        {"plate right of the letters", 136, 89, true}, {"inside the left edge", 124, 89, true},
        {"inside the right edge", 138, 89, true},      {"inside the bottom edge", 136, 86, true},
        {"inside the top edge", 136, 92, true},        {"left of the plate", 123, 89, false},
        {"right of the plate", 139, 89, false},        {"below the plate", 136, 85, false},
        {"above the plate", 136, 93, false},
    };
    struct Case {
        const char* name;
        float labels;
        bool drawn;
    };
    static const Case kCases[] = {
        {"off", 0.0f, false},
        {"exactly half", 0.5f, false},
        {"just above half", 0.51f, true},
        {"full", 1.0f, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.labels = c.labels;
        settings.count = 1;
        const Image image = Render(input, settings, {blob});
        for (const Point& point : kPoints) {
            SCOPED_TRACE(point.name);
            // An undrawn plate must leave the input itself at all nine points, so the cases at or
            // below one half also check that nothing else is painted there.
            const bool plate = c.drawn && point.onPlate;
            ExpectNear(image.At(point.x, point.y),
                       plate ? kPlateGrey : input.image.At(point.x, point.y), kExact);
        }
    }
}

TEST_F(LabelShaderTest, HighlightedIdsGetAnOutlineOnTheBoxEdge) {
    const Input input = OpaqueInput(320, 180);
    // Edges through pixel centres: columns 100 and 160, rows 50 and 110.
    const float h = 180.0f;
    // In pixels the edges are 130.5 - 30 = 100.5 and 130.5 + 30 = 160.5, the centres of columns
    // 100 and 160, so the probes' distances are whole numbers. The id of 0 is replaced in each
    // case.
    const Blob box = {130.5f / h, 80.5f / h, 30.0f / h, 1.0f, 0.0f};
    struct Probe {
        const char* name;
        int x;
        int y;
        // At 1 px, t = 1 / 2.5 = 0.4 and the smoothstep is 0.16 * 2.2 = 0.352, leaving 0.648; at 2
        // px, t = 0.8 leaves 0.104.
        float weight; // 1 - smoothstep(0, 2.5, distance to the edge in pixels)
    };
    static const Probe kProbes[] = {
        {"on the left edge", 100, 80, 1.0f}, {"on the top edge", 130, 110, 1.0f},
        {"1 px outside", 99, 80, 0.648f},    {"1 px inside", 101, 80, 0.648f},
        {"2 px outside", 98, 80, 0.104f},    {"3 px outside", 97, 80, 0.0f},
        {"3 px inside", 103, 80, 0.0f},      {"centre", 130, 80, 0.0f},
    };
    struct Case {
        const char* name;
        bool highlighted;
        float alpha;
    };
    static const Case kCases[] = {
        {"highlighted id", true, 1.0f},
        {"faint highlighted id", true, 0.5f},
        {"plain id", false, 1.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Blob blob = box;
        blob.id = FindId(c.highlighted);
        blob.alpha = c.alpha;
        Settings settings;
        settings.count = 1;
        const Image image = Render(input, settings, {blob});
        for (const Probe& probe : kProbes) {
            SCOPED_TRACE(probe.name);
            const Rgba& source = input.image.At(probe.x, probe.y);
            // The blob's alpha scales the outline: 1 px from the edge at alpha 0.5 the green
            // contributes 0.648 * 0.5 = 0.324.
            const Rgba expected =
                c.highlighted ? Mix(source, kOutlineGreen, probe.weight * c.alpha) : source;
            // Varying interpolation leaves ~1e-5 px of error in the edge distance; the
            // weights are rounded to 1e-3.
            ExpectNear(image.At(probe.x, probe.y), expected, 1e-3f);
        }
    }
}

TEST_F(LabelShaderTest, WithoutBlobsTheInputComesBack) {
    // Partly and fully transparent pixels matter here, because the colour is divided by alpha and
    // multiplied back, and alpha 0 has to survive that too.
    const Input input = TransparentInput(320, 180);
    std::vector<Blob> everywhere;
    for (int i = 0; i < 16; ++i) {
        // The centres run diagonally from (0.1, 0.1) to (1.6, 0.85), all inside a frame 1.78 wide
        // in P space.
        everywhere.push_back({0.1f + 0.1f * i, 0.1f + 0.05f * i, 0.05f, 1.0f, i + 1.0f});
    }
    struct Case {
        const char* name;
        float mix;
        int count;
        bool entriesSet;
    };
    static const Case kCases[] = {
        {"no blobs", 1.0f, 0, false},
        {"no blobs, dry", 0.0f, 0, false},
        {"no blobs, half mix", 0.5f, 0, false},
        {"entries set but a count of 0", 1.0f, 0, true},
        {"dry hides every drawn blob", 0.0f, 16, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.labels = 1.0f;
        settings.curves = 1.0f;
        settings.mix = c.mix;
        settings.count = c.count;
        const Image image =
            Render(input, settings, c.entriesSet ? everywhere : std::vector<Blob>());
        // Unpremultiplying and premultiplying again costs an ulp or two.
        ExpectImagesNear(image, input.image, kExact);
    }
}

TEST_F(LabelShaderTest, EntriesBeyondTheCountAreIgnored) {
    const Input input = OpaqueInput(320, 180);
    const std::vector<Blob> one = {{0.5f, 0.3f, 0.05f, 1.0f, FindId(true)}};
    std::vector<Blob> all = one;
    for (int i = 1; i < 16; ++i) {
        // Searching on from the previous id gives each entry its own highlighted id, so any entry
        // drawn by mistake would show an outline as well as a plate.
        all.push_back({0.1f * i, 0.1f + 0.05f * i, 0.04f, 1.0f, FindId(true, all.back().id)});
    }
    Settings settings;
    settings.labels = 1.0f;
    settings.curves = 1.0f;
    settings.count = 1;
    const Image alone = Render(input, settings, one);
    ExpectImagesNear(Render(input, settings, all), alone, 0.0f);

    // The same entries counted do draw.
    settings.count = 2;
    // Without this half the test would also pass if the extra entries could never draw anything.
    const Image two = Render(input, settings, all);
    int changed = 0;
    for (size_t i = 0; i < two.pixels.size(); ++i) {
        changed += two.pixels[i] != alone.pixels[i] ? 1 : 0;
    }
    EXPECT_GT(changed, 100);
}

TEST_F(LabelShaderTest, ConnectorBowsUpThroughTheCurveMidpoint) {
    const Input input = OpaqueInput(320, 180);
    // The Bezier from c over mid = (c + c2) / 2 + (0, 0.08) to c2 passes at t = 0.5 through
    // (c + c2) / 2 + (0, 0.04). Put that point on the centre of pixel (160, 100).
    const float h = 180.0f;
    const float topX = 160.5f / h;
    const float topY = 100.5f / h;
    // In pixels this is 100.5 - 7.2 = 93.3, so row 93, where a straight line between the two
    // centres would run.
    const int chordRow = PixelOf(topY - 0.04f, 180); // 7.2 px below, off the curve
    const float first = FindId(false);
    // Both ids are plain, so no outline colour mixes into the result, and they differ from each
    // other.
    const float second = FindId(false, first);
    struct Case {
        const char* name;
        float curves;
        float alpha0;
        float alpha1;
        // Curves times the smaller of the two alphas: 0.7 * 0.4 = 0.28, whichever blob is the
        // fainter.
        float weight;
    };
    static const Case kCases[] = {
        {"Curves 0 draws none", 0.0f, 1.0f, 1.0f, 0.0f},
        {"Curves sets the opacity", 0.7f, 1.0f, 1.0f, 0.7f},
        {"full strength", 1.0f, 1.0f, 1.0f, 1.0f},
        {"the fainter blob limits it", 0.7f, 1.0f, 0.4f, 0.28f},
        {"either blob may be the fainter", 0.7f, 0.4f, 1.0f, 0.28f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.curves = c.curves;
        settings.count = 2;
        const std::vector<Blob> blobs = {
            {topX - 60.0f / h, topY - 0.04f, 5.0f / h, c.alpha0, first},
            {topX + 60.0f / h, topY - 0.04f, 5.0f / h, c.alpha1, second},
        };
        const Image image = Render(input, settings, blobs);
        // The curve passes within float rounding of the pixel centre, where the 1.2 px
        // smoothstep is still 0.
        ExpectNear(image.At(160, 100), Mix(input.image.At(160, 100), kPlateGrey, c.weight), 1e-4f);
        // The chord's pixel must keep the input colour, which a connector drawn straight would
        // fail.
        ExpectNear(image.At(160, chordRow), input.image.At(160, chordRow), kExact);
    }
}

} // namespace
