/*
 * Checks, as plain text and without GL, how shader sources are put together around an effect's
 * body. For the main program the body's calls to certain built-ins are renamed to fx versions, its
 * main is renamed so that a wrapper can call it, and a header of switches and a library of safe
 * math go in front. The pre-pass and state programs take the same body but keep its i_uv and call
 * another entry function. The tests look for pieces of the resulting text, so spacing and order in
 * the assembled source matter to them.
 */
#include "framework/program_assembly.h"
#include "shaders/shader_sources.h"

#include <gtest/gtest.h>

namespace {

size_t CountOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    // The search moves on by one character, so overlapping matches count too.
    for (size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + 1)) {
        ++count;
    }
    return count;
}

struct RewriteCase {
    const char* name;
    const char* input;
    const char* expected;
};

// A name is rewritten when no letter, digit, underscore or dot stands before it and a parenthesis
// follows after nothing but spaces or tabs. So the "sqrt" inside "inversesqrt" stays, and "log2
// (x)" must be taken as log2 and not as log followed by a 2.
const RewriteCase kRewriteCases[] = {
    {"each built-in", "smoothstep(a) normalize(b) sqrt(c) pow(d) atan(e) log2(f) log(g)",
     "fxSmoothstep(a) fxNormalize(b) fxSqrt(c) fxPow(d) fxAtan(e) fxLog2(f) fxLog(g)"},
    {"inversesqrt stays plain", "inversesqrt(x) + sqrt(x)", "inversesqrt(x) + fxSqrt(x)"},
    {"log2 with a space", "log2 (x)", "fxLog2 (x)"},
    {"spaces and tab before the parenthesis", "pow \t(x, y)", "fxPow \t(x, y)"},
    {"line break ends the skip", "pow\n(x, y)", "pow\n(x, y)"},
    {"longer identifiers untouched", "mypow(x) _log(x) power(x) atan2(x) a.pow(x) pow2(x)",
     "mypow(x) _log(x) power(x) atan2(x) a.pow(x) pow2(x)"},
    {"name without a call", "float pow = 1.0; log", "float pow = 1.0; log"},
    {"name at the very end", "x = pow", "x = pow"},
    {"name at the very start", "pow(a, b)", "fxPow(a, b)"},
    {"definitions are rewritten too", "float log( float x )", "float fxLog( float x )"},
    {"operators count as a boundary", "-sqrt(x)*pow(y,2.0)", "-fxSqrt(x)*fxPow(y,2.0)"},
    {"safe names are not matched again", "fxPow(a, b) fxLog2(c)", "fxPow(a, b) fxLog2(c)"},
    {"repeated calls", "sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))"},
    {"digit before the name", "2pow(x)", "2pow(x)"},
};

TEST(RewriteSafeMath, TextCases) {
    for (const RewriteCase& c : kRewriteCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RewriteSafeMath(c.input), c.expected);
    }
}

// Holds the awkward cases in one text: a second main, i_uv both on its own and inside the longer
// name pi_uvx, and a call to pow.
const char* const kBody = "uniform float k;\n"
                          "void main() { vec2 p = i_uv / maxUV; float pi_uvx = 1.0;\n"
                          "  fragColor = vec4(pow(p.x, 2.0)); }\n"
                          "void main() {}\n";

TEST(MainAssembly, RenamesFirstMainAndReadsFxUV) {
    AssemblySwitches switches;
    const std::string text = AssembleMainFragment(kBody, switches);
    EXPECT_EQ(CountOf(text, "void fxMainQuor()"), 1u);
    // The second main keeps its name, beside the wrapper's own: two mains, which the GL
    // compiler then rejects.
    EXPECT_EQ(CountOf(text, "void main()"), 2u);
    EXPECT_NE(text.find("vec2 p = fxUV / maxUV;"), std::string::npos);
    // i_uv is replaced as bare text, not as a whole word, so pi_uvx turns into pfxUVx. A body must
    // expect this in any name that contains i_uv.
    EXPECT_NE(text.find("float pfxUVx = 1.0;"), std::string::npos);
    EXPECT_EQ(text.find("vec2 p = i_uv"), std::string::npos);
    EXPECT_NE(text.find("fxPow(p.x, 2.0)"), std::string::npos);
}

TEST(MainAssembly, MainWithSpaceInsideParenthesesKeepsItsName) {
    const std::string text = AssembleMainFragment("void main( ) {}", AssemblySwitches{});
    // A renamed definition would put "fxMainQuor()" without a semicolon ahead of the wrapper's
    // call, and the two searches would then stop at different places.
    EXPECT_EQ(text.find("fxMainQuor()"), text.find("fxMainQuor();")); // only the wrapper's call
    EXPECT_NE(text.find("void main( ) {}"), std::string::npos);
}

TEST(MainAssembly, HeaderSwitchesAndDeclarations) {
    AssemblySwitches switches;
    switches.genericInertia = true;
    switches.make3D = true;
    const std::string header = BuildMainHeader(switches);
    // The whole header is compared. A switch left off is still defined, as 0, so shader code has
    // to test its value and not whether it exists.
    EXPECT_EQ(header, "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n"
                      "#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n"
                      "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n"
                      "uniform sampler2D inertiaField;\n");
}

TEST(MainAssembly, SafeMathLibraryOnceAheadOfTheCommonLibraryAndNotRewritten) {
    const std::string text = AssembleMainFragment("void main() {}", AssemblySwitches{});
    const std::string safeMath = shaders::kSafeMath;
    // Has to stop the test when empty: front() needs a character, and an empty piece would be
    // counted at every position.
    ASSERT_FALSE(safeMath.empty());
    EXPECT_EQ(safeMath.front(), '\n');
    // Finding the library's exact text also shows that it was not rewritten. A safe function whose
    // own built-in call got the fx name would call itself, and GLSL allows no recursion.
    EXPECT_EQ(CountOf(text, safeMath), 1u);
    const size_t safeAt = text.find(safeMath);
    EXPECT_EQ(safeAt, BuildMainHeader(AssemblySwitches{}).size());
    EXPECT_LT(safeAt, text.find("hash11"));
    // Its own built-in calls stay built-ins.
    EXPECT_NE(safeMath.find("pow("), std::string::npos);
    EXPECT_NE(safeMath.find("sqrt("), std::string::npos);
}

TEST(SideAssembly, PreAndStateProgramsKeepIUvAndCallTheirEntry) {
    const std::string pre = AssemblePreSource(kBody);
    EXPECT_EQ(pre.rfind("#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D "
                        "revealField;\n",
                        0),
              0u);
    // The body's main gives up its name but is not called here; the program's own main calls fxPre
    // instead.
    EXPECT_NE(pre.find("void fxUnusedMainQuor()"), std::string::npos);
    EXPECT_NE(pre.find("vec2 p = i_uv / maxUV;"), std::string::npos);
    EXPECT_NE(pre.find("vec4 v = fxPre( i_uv / maxUV );"), std::string::npos);
    EXPECT_EQ(pre.find("inertiaField"), std::string::npos);
    EXPECT_EQ(pre.find("FX_GENERIC_INERTIA"), std::string::npos);

    const std::string state = AssembleStateSource(kBody);
    EXPECT_EQ(state.rfind("#define FX_STATE 1\n", 0), 0u);
    // Non-numbers become 0 before the clamp, which would pass a NaN on; infinities meet it.
    EXPECT_NE(state.find("vec4 v = fxState( i_uv / maxUV );"), std::string::npos);
    // A NaN becomes 0, plus infinity 65000 and minus infinity 0, so state is never negative. The
    // pre-pass range checked below reaches down to -65000.
    EXPECT_NE(
        state.find("clamp( mix( v, vec4( 0.0 ), isnan( v ) ), vec4( 0.0 ), vec4( 65000.0 ) )"),
        std::string::npos);
    EXPECT_NE(pre.find("vec4( -65000.0 ), vec4( 65000.0 ) )"), std::string::npos);
}

} // namespace
