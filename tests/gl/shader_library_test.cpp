// Safe-math and common-library functions evaluated on the GPU and compared with the values
// their formulas give.

#include "effect/label_codes.h"
#include "framework/program_assembly.h"
#include "tests/support/gl_test.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<float, 4>;

// Plain float32 arithmetic on values near 1: a few roundings stay far below 1e-5.
constexpr float kFloatTolerance = 1e-5f;

// A probe program: the library preamble plus a main written like an effect body, so the safe
// math rewrite applies to it as it would to a body.
class Probe {
  public:
    // Only mainText goes through RewriteSafeMath; the preamble is joined on as it is. A failed
    // compile does not stop construction, so a test must check Compiled() before it draws.
    explicit Probe(const std::string& mainText)
        : compiled(program.Compile(kTestVertexShader,
                                   LibraryProbePreamble() + RewriteSafeMath(mainText))) {}
    // The destructor gives the GL program back, so a Probe must die while the context is still
    // current. As a local of a test body it does, because the fixture is torn down later.
    ~Probe() { program.Release(); }
    // One Probe owns one program and releases it once; a copy would bring a second release.
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool Compiled() const { return compiled; }
    GLint Uniform(const char* name) { return program.FindUniform(name); }

    // Draws into a width x height canvas with maxUV (1, 1), resolution = canvas size and the
    // input on unit 0; `bind` may override any of them. Pixels bottom row first.
    std::vector<Rgba> Draw(int width, int height, const std::function<void()>& bind = {}) {
        FloatCanvas canvas(width, height);
        // The defaults are set first and `bind` runs last, inside the same draw, so whatever a
        // test sets wins. CoordinatesGuardAZeroHeight depends on this: it passes a resolution of
        // 640 x 0 to a 1 x 1 canvas.
        canvas.Draw(program, [&] {
            glUniform2f(Uniform("maxUV"), 1.0f, 1.0f);
            glUniform2f(Uniform("resolution"), static_cast<float>(width),
                        static_cast<float>(height));
            glUniform1i(Uniform("inputTexture"), 0);
            if (bind) {
                bind();
            }
        });
        const std::vector<float> flat = canvas.Read();
        // Read returns four floats a pixel in one flat run. On a canvas one row high, entry i is
        // therefore pixel column i, which the snippet tests use as the case index.
        std::vector<Rgba> pixels(flat.size() / 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = {flat[4 * i], flat[4 * i + 1], flat[4 * i + 2], flat[4 * i + 3]};
        }
        return pixels;
    }

  private:
    ShaderProgram program;
    // Must stay declared after `program`: members are initialised in declaration order, and this
    // one is set by calling Compile on it.
    bool compiled;
};

// GLSL statements ending in `return <vec4>;`, paired with the value they must give.
struct SnippetCase {
    // Shown in the failure trace, since the pixel column alone would not tell which case broke.
    const char* name;
    // Pasted into a function body, so it may declare locals and call anything in the preamble, but
    // it has to return on its own.
    const char* glsl;
    Rgba expected;
};

// A main that runs snippet k in pixel column k. The probe uniforms are runtime values the
// compiler cannot fold: probeZero is 0, probeNaN a quiet NaN, probeInf +infinity. STOPS are
// four gradient stops: red, green, blue, white.
std::string SnippetMain(const std::vector<std::string>& snippets) {
    // The whole text, snippets included, becomes the Probe's mainText, so the safe math rewrite
    // reaches the calls inside each snippet.
    std::string text =
        "uniform float probeZero;\nuniform float probeNaN;\nuniform float probeInf;\n"
        "#define STOPS vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(1)\n"
        "vec4 probeCase(int k) {\n";
    for (size_t k = 0; k < snippets.size(); ++k) {
        // Each snippet gets its own braces, so several of them can declare the same locals, as the
        // hudOver cases do with `c` and `a`.
        text += "    if (k == " + std::to_string(k) + ") { " + snippets[k] + " }\n";
    }
    // At a pixel centre gl_FragCoord.x is k + 0.5 and int() cuts it to k: column 3 has 3.5 and
    // runs snippet 3. The closing return gives every path a value, and its -1 shows up as a
    // mismatch if a column matches no snippet.
    return text + "    return vec4(-1.0);\n}\n"
                  "void main() { fragColor = probeCase(int(gl_FragCoord.x)); }\n";
}

// glUniform writes to the program in use, so this has to be called from the `bind` callback of
// Draw, not before it.
void SetProbeConstants(Probe& probe) {
    glUniform1f(probe.Uniform("probeZero"), 0.0f);
    glUniform1f(probe.Uniform("probeNaN"), std::numeric_limits<float>::quiet_NaN());
    glUniform1f(probe.Uniform("probeInf"), std::numeric_limits<float>::infinity());
}

void ExpectNear(const Rgba& actual, const Rgba& expected, float tolerance) {
    for (size_t c = 0; c < 4; ++c) {
        // A NaN in the actual value fails here as well, because no comparison with NaN holds.
        // EXPECT rather than ASSERT lets one run report all four channels.
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
    }
}

// Runs every case in one program, one pixel each, and compares.
template <size_t N>
void ExpectSnippets(const SnippetCase (&cases)[N], float tolerance,
                    const std::function<void(Probe&)>& bind = {}) {
    std::vector<std::string> snippets;
    for (const SnippetCase& c : cases) {
        snippets.push_back(c.glsl);
    }
    Probe probe(SnippetMain(snippets));
    // ASSERT returns from this helper only. The calling test carries on, so its own cleanup after
    // the call still runs.
    ASSERT_TRUE(probe.Compiled());
    // The canvas is N x 1, one column for each case. The constants are set before the caller's
    // `bind`, which adds the textures or uniforms its own snippets need.
    const std::vector<Rgba> result = probe.Draw(static_cast<int>(N), 1, [&] {
        SetProbeConstants(probe);
        if (bind) {
            bind(probe);
        }
    });
    for (size_t k = 0; k < N; ++k) {
        SCOPED_TRACE(cases[k].name);
        ExpectNear(result[k], cases[k].expected, tolerance);
    }
}

// The sampler uniform takes the unit's index, not the texture's name. Unit 0 is made active again
// at the end because other code here binds its texture without choosing a unit.
void BindUnit(GLint location, int unit, GLuint texture) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(location, unit);
    glActiveTexture(GL_TEXTURE0);
}

// Clears units 0 to count - 1, so the count is one more than the highest unit used: textures on
// units 1 to 4 need a count of 5.
void UnbindUnits(int count) {
    for (int unit = 0; unit < count; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

using ShaderLibraryTest = GlTest;

TEST_F(ShaderLibraryTest, Hash11FollowsItsFloat32Formula) {
    // Zero, whole numbers, fractions, a negative and a larger value, so that both the sign and the
    // growth of rounding error are covered.
    const float inputs[] = {0.0f, 1.0f, 7.0f, 0.37f, 42.5f, -3.25f, 123.456f, 1000.0f};
    std::vector<std::string> snippets;
    for (float p : inputs) {
        char text[96];
        // Nine significant digits bring back the same float32, so GPU and CPU hash the same input.
        // A whole number prints without a point, as in 1000, and the sum with probeZero then
        // relies on GLSL's implicit conversion from int to float. Adding probeZero also keeps the
        // compiler from folding the call.
        std::snprintf(text, sizeof text, "return vec4(hash11(%.9g + probeZero));", p);
        snippets.push_back(text);
    }
    Probe probe(SnippetMain(snippets));
    ASSERT_TRUE(probe.Compiled());
    const std::vector<Rgba> result =
        probe.Draw(static_cast<int>(snippets.size()), 1, [&] { SetProbeConstants(probe); });
    // Zero has no rounding to forgive, so this one is compared exactly.
    EXPECT_EQ(result[0][0], 0.0f) << "hash11(0)";
    for (size_t k = 0; k < snippets.size(); ++k) {
        SCOPED_TRACE(snippets[k]);
        // The last product reaches about 2300, where one float32 ulp is 2.4e-4 and survives
        // fract unscaled: allow two such roundings.
        EXPECT_NEAR(result[k][0], Hash11(inputs[k]), 5e-4f);
        // The tolerance above would let through a value slightly below 0 or exactly 1; these two
        // hold the result to the half-open range 0 to 1.
        EXPECT_GE(result[k][0], 0.0f);
        EXPECT_LT(result[k][0], 1.0f);
    }
}

TEST_F(ShaderLibraryTest, CompositingAndGradientHelpers) {
    // `over` works on premultiplied colours: red is 0.2 + 0.4 * (1 - 0.25) = 0.5. grad4 spaces its
    // four stops evenly at 0, 1/3, 2/3 and 1, so 0.25 lies three quarters of the way from red to
    // green, and 0.5 lies halfway between green and blue. Positions outside 0 to 1 hold the end
    // stops.
    static const SnippetCase kCases[] = {
        {"safePM clamps rgb to alpha",
         "return safePM(vec4(2.0, 0.5, 0.5, 0.5));",
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"safePM clamps to 0..1",
         "return safePM(vec4(-0.2, 0.3, 0.9, 1.4));",
         {0.0f, 0.3f, 0.9f, 1.0f}},
        {"safePM keeps a valid colour",
         "return safePM(vec4(0.1, 0.2, 0.3, 0.4));",
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"safePM of NaN", "return safePM(vec4(0.3, probeNaN, 0.2, 1.0));", {0, 0, 0, 0}},
        {"safePM of NaN alpha", "return safePM(vec4(0.3, 0.2, 0.1, probeNaN));", {0, 0, 0, 0}},
        {"safePM of infinity", "return safePM(vec4(0.3, 0.2, probeInf, 1.0));", {0, 0, 0, 0}},
        {"hudOver onto nothing",
         "vec3 c = vec3(0.2, 0.7, 0.3); float a = 0.0;"
         " hudOver(c, a, vec4(0.5, 0.0, 0.0, 0.5)); return vec4(c, a);",
         {1.0f, 0.0f, 0.0f, 0.5f}},
        {"hudOver of nothing onto nothing",
         "vec3 c = vec3(0.2, 0.7, 0.3); float a = 0.0;"
         " hudOver(c, a, vec4(0.0)); return vec4(c, a);",
         {0.2f, 0.7f, 0.3f, 0.0f}},
        {"hudOver of nothing keeps the colour",
         "vec3 c = vec3(0.2, 0.7, 0.3); float a = 0.6;"
         " hudOver(c, a, vec4(0.0)); return vec4(c, a);",
         {0.2f, 0.7f, 0.3f, 0.6f}},
        {"hudOver blends by coverage",
         "vec3 c = vec3(0.2, 0.4, 0.6); float a = 0.5;"
         " hudOver(c, a, vec4(0.3, 0.0, 0.15, 0.6)); return vec4(c, a);",
         {0.425f, 0.1f, 0.3375f, 0.8f}},
        {"opaque hud replaces",
         "vec3 c = vec3(0.2, 0.4, 0.6); float a = 0.5;"
         " hudOver(c, a, vec4(0.1, 0.2, 0.3, 1.0)); return vec4(c, a);",
         {0.1f, 0.2f, 0.3f, 1.0f}},
        {"over",
         "return over(vec4(0.2, 0.1, 0.0, 0.25), vec4(0.4, 0.8, 1.0, 1.0));",
         {0.5f, 0.7f, 0.75f, 1.0f}},
        {"grad4 below 0", "return vec4(grad4(-0.5 + probeZero, STOPS), 1.0);", {1, 0, 0, 1}},
        {"grad4 at 0", "return vec4(grad4(probeZero, STOPS), 1.0);", {1, 0, 0, 1}},
        {"grad4 at a quarter",
         "return vec4(grad4(0.25 + probeZero, STOPS), 1.0);",
         {0.25f, 0.75f, 0.0f, 1.0f}},
        {"grad4 at 0.5",
         "return vec4(grad4(0.5 + probeZero, STOPS), 1.0);",
         {0.0f, 0.5f, 0.5f, 1.0f}},
        {"grad4 at 1", "return vec4(grad4(1.0 + probeZero, STOPS), 1.0);", {1, 1, 1, 1}},
        {"grad4 above 1", "return vec4(grad4(1.7 + probeZero, STOPS), 1.0);", {1, 1, 1, 1}},
        {"hex", "return vec4(hex(0xFF8000), 1.0);", {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}},
    };
    ExpectSnippets(kCases, kFloatTolerance);
}

TEST_F(ShaderLibraryTest, CoordinatesGuardAZeroHeight) {
    struct Case {
        const char* name;
        float width;
        float height;
        Rgba expected; // ASPECT(), PX(), toP((0.5, 0.25))
    };
    // At 640 x 0 the height counts as 1, so ASPECT is 640, PX is 1, and toP scales x by the aspect
    // to 0.5 * 640 = 320 while y stays 0.25. The 0.5 case shows that the floor applies below 1,
    // not just at 0.
    static const Case kCases[] = {
        {"16:9", 320.0f, 180.0f, {16.0f / 9.0f, 1.0f / 180.0f, 8.0f / 9.0f, 0.25f}},
        {"zero height counts as 1", 640.0f, 0.0f, {640.0f, 1.0f, 320.0f, 0.25f}},
        {"height below 1 counts as 1", 4.0f, 0.5f, {4.0f, 1.0f, 2.0f, 0.25f}},
    };
    Probe probe("void main() { fragColor = vec4(ASPECT(), PX(), toP(vec2(0.5, 0.25))); }\n");
    ASSERT_TRUE(probe.Compiled());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // One compiled program serves all cases; only the resolution uniform changes, and the
        // canvas itself stays at one pixel.
        const std::vector<Rgba> result =
            probe.Draw(1, 1, [&] { glUniform2f(probe.Uniform("resolution"), c.width, c.height); });
        // One division: relative float32 error, scaled to the largest value (640).
        ExpectNear(result[0], c.expected, 640.0f * 1e-6f);
    }
}

TEST_F(ShaderLibraryTest, SafeMathThroughTheRewrite) {
    // The logarithm cases expect an argument of zero to be raised to 1e-30, which gives about -69
    // for log and -100 for log2 instead of minus infinity.
    const float log1e30 = std::log(1e-30f);
    // Equal smoothstep edges act as a step that is already 1 at the edge. With edges 0 and 1, t =
    // 0.25 gives t * t * (3 - 2t) = 0.0625 * 2.5 = 0.15625; falling edges turn t into 0.75 and
    // give 0.5625 * 1.5 = 0.84375. A zero vec3 normalises to (0, 0, 1), so it can still serve as a
    // normal, but a zero vec2 stays (0, 0).
    const SnippetCase cases[] = {
        {"equal edges below", "return vec4(smoothstep(0.2, 0.2, 0.1 + probeZero));", {0, 0, 0, 0}},
        {"equal edges at the edge",
         "return vec4(smoothstep(0.2, 0.2, 0.2 + probeZero));",
         {1, 1, 1, 1}},
        {"equal edges above", "return vec4(smoothstep(0.2, 0.2, 0.3 + probeZero));", {1, 1, 1, 1}},
        {"equal vector edges",
         "return vec4(smoothstep(vec2(0.2), vec2(0.2), vec2(0.1, 0.2) + probeZero), 0.0, 1.0);",
         {0, 1, 0, 1}},
        {"ordinary smoothstep",
         "return vec4(smoothstep(0.0, 1.0, 0.25 + probeZero));",
         {0.15625f, 0.15625f, 0.15625f, 0.15625f}},
        {"falling smoothstep",
         "return vec4(smoothstep(1.0, 0.0, 0.25 + probeZero));",
         {0.84375f, 0.84375f, 0.84375f, 0.84375f}},
        {"zero vec3 normal", "return vec4(normalize(vec3(probeZero)), 1.0);", {0, 0, 1, 1}},
        {"zero vec2", "return vec4(normalize(vec2(probeZero)), 1.0, 1.0);", {0, 0, 1, 1}},
        {"ordinary normalize",
         "return vec4(normalize(vec3(3.0, probeZero, 4.0)), 1.0);",
         {0.6f, 0.0f, 0.8f, 1.0f}},
        {"pow of a negative base", "return vec4(pow(-2.0 + probeZero, 2.0));", {0, 0, 0, 0}},
        {"ordinary pow", "return vec4(pow(2.0 + probeZero, 3.0) / 8.0);", {1, 1, 1, 1}},
        {"sqrt of a negative", "return vec4(sqrt(-1.0 + probeZero));", {0, 0, 0, 0}},
        {"ordinary sqrt", "return vec4(sqrt(0.25 + probeZero));", {0.5f, 0.5f, 0.5f, 0.5f}},
        // Scaled by 1/100 so the shared tolerance allows 1e-3 at -69 and -100: a few ulps.
        {"log of zero",
         "return vec4(log(probeZero) / 100.0);",
         {log1e30 / 100, log1e30 / 100, log1e30 / 100, log1e30 / 100}},
        {"log2 of zero",
         "return vec4(log2(probeZero) / 100.0);",
         {std::log2(1e-30f) / 100, std::log2(1e-30f) / 100, std::log2(1e-30f) / 100,
          std::log2(1e-30f) / 100}},
        {"atan of the origin", "return vec4(atan(probeZero, probeZero));", {0, 0, 0, 0}},
        {"ordinary atan",
         "return vec4(atan(1.0 + probeZero, -1.0) / 3.14159265);",
         {0.75f, 0.75f, 0.75f, 0.75f}},
        // Would not compile if the "sqrt" inside it were rewritten.
        {"inversesqrt stays the built-in",
         "return vec4(inversesqrt(0.25 + probeZero) / 4.0);",
         {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    // Transcendentals carry a few ulps on llvmpipe and other drivers alike.
    ExpectSnippets(cases, kFloatTolerance);
}

TEST_F(ShaderLibraryTest, InputColourAndMask) {
    // Premultiplied, one pixel each: greys of luma 0.08, 0.12, 0.16; a half-transparent
    // straight 0.12; a pixel with alpha below 1e-4 (straight white); nothing at all; a
    // half-transparent straight (0.5, 0.2, 0.1) of luma 0.278.
    const float input[] = {
        0.08f, 0.08f, 0.08f, 1.0f,  0.12f, 0.12f, 0.12f, 1.0f,  0.16f, 0.16f,
        0.16f, 1.0f,  0.06f, 0.06f, 0.06f, 0.5f,  5e-5f, 5e-5f, 5e-5f, 5e-5f,
        0.0f,  0.0f,  0.0f,  0.0f,  0.25f, 0.1f,  0.05f, 0.5f,
    };
    constexpr int kPixels = 7;
    // What srcRGB must return, with alpha divided out: 0.06 at alpha 0.5 is 0.12. The almost
    // transparent pixel comes back black, not the white that 5e-5 / 5e-5 would give. The fourth
    // element is left at zero and is not compared.
    const Rgba straight[kPixels] = {
        {0.08f, 0.08f, 0.08f}, {0.12f, 0.12f, 0.12f}, {0.16f, 0.16f, 0.16f}, {0.12f, 0.12f, 0.12f},
        {0.0f, 0.0f, 0.0f},    {0.0f, 0.0f, 0.0f},    {0.5f, 0.2f, 0.1f}};
    TestTexture texture(kPixels, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, input);
    Probe probe("void main() { fragColor = vec4(srcRGB(i_uv), maskAt(i_uv)); }\n");
    ASSERT_TRUE(probe.Compiled());

    struct Case {
        const char* name;
        float scope;
        float maskSource;
        float expectedMask[kPixels];
    };
    // The key is centred on Luma_Key: luma 0.08 is fully out, 0.12 gives one half and 0.16 is
    // fully in. It reads the straight colour and does not multiply by alpha, so the
    // half-transparent 0.12 also gives 0.5 and the last pixel, luma 0.278, gives 1. At scope 0 the
    // mask is 1 whatever the source.
    static const Case kCases[] = {
        {"full frame over alpha", 0.0f, 0.0f, {1, 1, 1, 1, 1, 1, 1}},
        {"full frame over luma key", 0.0f, 1.0f, {1, 1, 1, 1, 1, 1, 1}},
        {"person by alpha", 1.0f, 0.0f, {1, 1, 1, 0.5f, 5e-5f, 0, 0.5f}},
        {"person by luma key at 0.12", 1.0f, 1.0f, {0, 0.5f, 1, 0.5f, 0, 0, 1}},
        {"person by whole picture", 1.0f, 2.0f, {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rgba> result = probe.Draw(kPixels, 1, [&] {
            // Needs no unit choice: Draw points inputTexture at unit 0, the unit the helpers in
            // this file leave active.
            glBindTexture(GL_TEXTURE_2D, texture.Name());
            glUniform1f(probe.Uniform("Scope"), c.scope);
            glUniform1f(probe.Uniform("Mask_Source"), c.maskSource);
            glUniform1f(probe.Uniform("Luma_Key"), 0.12f);
        });
        glBindTexture(GL_TEXTURE_2D, 0);
        for (size_t x = 0; x < kPixels; ++x) {
            SCOPED_TRACE("pixel " + std::to_string(x));
            const Rgba& s = straight[x];
            // Colour and mask share one pixel: rgb holds srcRGB, and alpha holds maskAt.
            ExpectNear(result[x], {s[0], s[1], s[2], c.expectedMask[x]}, kFloatTolerance);
        }
    }
}

TEST_F(ShaderLibraryTest, StateCellReadsUnfilteredTexels) {
    // 3 x 2 texels, each (x, y, 10x + y, 1), filtered linearly so a filtered read would blend.
    std::vector<float> texels;
    // Rows go in from the bottom, the order in which GL reads texture data. The blue value 10x + y
    // alone names the texel: 21 is column 2, row 1.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            texels.insert(texels.end(), {float(x), float(y), 10.0f * x + y, 1.0f});
        }
    }
    TestTexture state(3, 2, GL_RGBA32F, GL_RGBA, GL_FLOAT, texels.data(), GL_LINEAR);
    // The expected texel is the coordinate times the 3 x 2 size, rounded down and clamped to the
    // texture. (0.66, 0.49) becomes (1.98, 0.98) and reads texel (1, 0); (1.0, 1.0) becomes (3, 2)
    // and is clamped to (2, 1).
    static const SnippetCase kCases[] = {
        {"top right corner", "return stateCell(vec2(1.0));", {2, 1, 21, 1}},
        {"bottom left corner", "return stateCell(vec2(0.0));", {0, 0, 0, 1}},
        {"between texel centres", "return stateCell(vec2(0.5, 0.5));", {1, 1, 11, 1}},
        {"just below a texel border", "return stateCell(vec2(0.66, 0.49));", {1, 0, 10, 1}},
        {"outside clamps", "return stateCell(vec2(-3.0, 7.0));", {0, 1, 1, 1}},
    };
    // Zero tolerance is possible because the texels are small whole numbers, exact in float32; any
    // blend with a neighbour would show.
    ExpectSnippets(kCases, 0.0f,
                   [&](Probe& probe) { BindUnit(probe.Uniform("stateTex"), 1, state.Name()); });
    // Runs while `state` still exists, so the texture is no longer bound when it goes.
    UnbindUnits(2);
}

TEST_F(ShaderLibraryTest, EchoAtPicksThePastFrame) {
    const float colours[4][4] = {{0.1f, 0.0f, 0.0f, 1.0f},
                                 {0.0f, 0.2f, 0.0f, 1.0f},
                                 {0.0f, 0.0f, 0.3f, 1.0f},
                                 {0.4f, 0.4f, 0.4f, 0.4f}};
    TestTexture echo0(1, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, colours[0]);
    TestTexture echo1(1, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, colours[1]);
    TestTexture echo2(1, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, colours[2]);
    TestTexture echo3(1, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, colours[3]);
    // Each texture is a single texel, so the result depends on the index alone. Any index other
    // than 0, 1 or 2 lands on the fourth texture, negative ones included.
    static const SnippetCase kCases[] = {
        {"newest", "return echoAt(0, vec2(0.5));", {0.1f, 0.0f, 0.0f, 1.0f}},
        {"second", "return echoAt(1, vec2(0.5));", {0.0f, 0.2f, 0.0f, 1.0f}},
        {"third", "return echoAt(2, vec2(0.5));", {0.0f, 0.0f, 0.3f, 1.0f}},
        {"fourth", "return echoAt(3, vec2(0.5));", {0.4f, 0.4f, 0.4f, 0.4f}},
        {"past the end", "return echoAt(7, vec2(0.5));", {0.4f, 0.4f, 0.4f, 0.4f}},
        {"negative", "return echoAt(-1, vec2(0.5));", {0.4f, 0.4f, 0.4f, 0.4f}},
    };
    // The echoes take units 1 to 4, leaving unit 0 to inputTexture.
    ExpectSnippets(kCases, 0.0f, [&](Probe& probe) {
        BindUnit(probe.Uniform("echoTex0"), 1, echo0.Name());
        BindUnit(probe.Uniform("echoTex1"), 2, echo1.Name());
        BindUnit(probe.Uniform("echoTex2"), 3, echo2.Name());
        BindUnit(probe.Uniform("echoTex3"), 4, echo3.Name());
    });
    UnbindUnits(5);
}

TEST_F(ShaderLibraryTest, Fbm2StaysInTheUnitRange) {
    // Three families of points per pixel: a wide spread over many lattice cells, a fine grid
    // inside a few cells, and points far from the origin.
    Probe probe("void main() {\n"
                "    fragColor = vec4(fbm2((i_uv - 0.5) * 400.0), fbm2(i_uv * 3.7 + 0.5),\n"
                "                     fbm2(i_uv * 300.0 + vec2(5000.0, -7000.0)), 1.0);\n"
                "}\n");
    ASSERT_TRUE(probe.Compiled());
    // Over 256 pixels the first family moves about 1.6 units a pixel, the second about 0.014, so
    // one jumps between cells while the other follows the noise within them.
    const std::vector<Rgba> result = probe.Draw(256, 256);
    for (size_t channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE("family " + std::to_string(channel));
        // Each bound starts at the opposite end of the range, so the first pixels replace both and
        // no starting value can pass for a measured one.
        float lowest = 1.0f;
        float highest = 0.0f;
        for (const Rgba& pixel : result) {
            lowest = std::min(lowest, pixel[channel]);
            highest = std::max(highest, pixel[channel]);
        }
        EXPECT_GE(lowest, 0.0f);
        EXPECT_LE(highest, 1.0f);
        // A collapsed or constant noise would stay in range too.
        EXPECT_GT(highest - lowest, 0.4f);
    }
}

TEST_F(ShaderLibraryTest, Vol3DLeavesTheColourWhereItShould) {
    // 8 x 8 field, r (mask) 1 everywhere. Ramp: g and b rise along x, luma along y, so every
    // gradient is steep. Flat: everything 1 but luma.
    std::vector<float> ramp;
    std::vector<float> flat;
    // Dividing by 7 makes the eight texels run from exactly 0 to exactly 1.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ramp.insert(ramp.end(), {1.0f, x / 7.0f, x / 7.0f, y / 7.0f});
            flat.insert(flat.end(), {1.0f, 1.0f, 1.0f, 0.5f});
        }
    }
    TestTexture rampField(8, 8, GL_RGBA32F, GL_RGBA, GL_FLOAT, ramp.data(), GL_LINEAR);
    TestTexture flatField(8, 8, GL_RGBA32F, GL_RGBA, GL_FLOAT, flat.data(), GL_LINEAR);
    Probe probe("uniform float probeAmount;\n"
                "void main() { fragColor = vec4(vol3D(vec3(0.3, 0.6, 0.9), i_uv, probeAmount),"
                " 1.0); }\n");
    ASSERT_TRUE(probe.Compiled());

    struct Case {
        const char* name;
        // Borrowed: both fields are declared before the table and outlive it.
        const TestTexture* field;
        float amount;
        bool unchanged;
    };
    // The cut itself belongs to the unchanged side. The flat field runs at full amount, so there
    // it is the missing gradient, not the amount, that has to keep the colour.
    const Case cases[] = {
        {"amount at the 0.001 cut", &rampField, 0.001f, true},
        {"no amount", &rampField, 0.0f, true},
        {"flat field with full large blur", &flatField, 1.0f, true},
        {"steep field relights", &rampField, 1.0f, false},
    };
    const Rgba colour = {0.3f, 0.6f, 0.9f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The single pixel samples the middle of the field, away from the borders, where both
        // ramps are still rising.
        const std::vector<Rgba> result = probe.Draw(1, 1, [&] {
            BindUnit(probe.Uniform("maskField"), 1, c.field->Name());
            // One texel of the 8 x 8 field in texture coordinates; it has to change along with the
            // field size.
            glUniform2f(probe.Uniform("fieldTexel"), 1.0f / 8.0f, 1.0f / 8.0f);
            glUniform1f(probe.Uniform("probeAmount"), c.amount);
        });
        UnbindUnits(2);
        if (c.unchanged) {
            ExpectNear(result[0], colour, kFloatTolerance);
        } else {
            // The direction of the relighting is left open: the largest change in any channel must
            // pass 0.05, far above the tolerance used for an unchanged colour.
            float change = 0.0f;
            for (size_t channel = 0; channel < 3; ++channel) {
                change = std::max(change, std::abs(result[0][channel] - colour[channel]));
            }
            EXPECT_GT(change, 0.05f);
        }
    }
}

} // namespace
