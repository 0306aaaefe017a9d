// No uniform is silently missing: every name a frame asks a program for and does not find is
// at least declared in that program's text. A name the text declares but the compiler drops
// (a stage switched off) resolves to -1 legitimately; a misspelt or stale name never can, and
// would leave its value unset without a word.

#include "effect/velm_vantile.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Framework stages Quor Vantile leaves off: state, history and a pre-pass.
class MemoryEffect : public FXBase {
  public:
    MemoryEffect() {
        EnableHistory(2, 0.5f, 0.05f);
        EnableState(0.5f, 1);
        EnablePre(0.5f, 1036800.0);
        FinishConstruction("vec4 fxState( vec2 p ) { return stateAt( p ) * 0.5 + texture( "
                           "inputTexture, p * maxUV ); }\n"
                           "vec4 fxPre( vec2 p ) { return vec4( p, 0.0, 1.0 ); }\n"
                           "void main() { fragColor = preAt( i_uv / maxUV ) + echoAt( 1, "
                           "i_uv / maxUV ) + stateAt( i_uv / maxUV ); }",
                           false, 0, 1);
    }
};

// Whether `text` declares a uniform called `name`, alone or in a list ("uniform float a, b;");
// an array's element names its array.
bool Declares(const std::string& text, std::string name) {
    name = name.substr(0, name.find('['));
    static const std::regex declaration("uniform\\s+\\w+\\s+([^;]+);");
    static const std::regex declared("^\\s*(\\w+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration);
         it != std::sregex_iterator(); ++it) {
        std::stringstream list((*it)[1].str());
        for (std::string entry; std::getline(list, entry, ',');) {
            std::smatch first;
            if (std::regex_search(entry, first, declared) && first[1] == name) {
                return true;
            }
        }
    }
    return false;
}

// Every unresolved name of every program the effect drew with that its text does not declare,
// as "name (program N)".
std::vector<std::string> UndeclaredNames(FXBase& effect) {
    std::vector<std::string> undeclared;
    int index = 0;
    for (ShaderProgram* program : effect.DrawablePrograms()) {
        const std::string text = program->SourceText();
        for (const std::string& name : program->UnresolvedUniforms()) {
            if (!Declares(text, name)) {
                undeclared.push_back(name + " (program " + std::to_string(index) + ")");
            }
        }
        ++index;
    }
    return undeclared;
}

using Settings = std::vector<std::pair<const char*, float>>;

class UniformNamesTest : public GlTest {
  protected:
    // A few frames of a moving picture at each of `runs`, on one instance, which is released
    // however the frames went.
    void Play(FXBase& effect, const std::vector<Settings>& runs) {
        hostkit::HostSurface surface(320, 180, 320, 180);
        ASSERT_TRUE(effect.InstantiateGL({0, 0, 320, 180}));
        PlayFrames(effect, surface, runs);
        EXPECT_EQ(UndeclaredNames(effect), std::vector<std::string>{});
        effect.DeinstantiateGL();
    }

  private:
    static void PlayFrames(FXBase& effect, hostkit::HostSurface& surface,
                           const std::vector<Settings>& runs) {
        double time = 0.0;
        for (const Settings& settings : runs) {
            for (const auto& [name, value] : settings) {
                ASSERT_NE(effect.FindParam(name), nullptr) << name;
                effect.FindParam(name)->SetValue(value);
            }
            for (int frame = 0; frame < 4; ++frame, time += 1.0 / 30.0) {
                surface.SetPicture([&](int x, int y) {
                    const bool square = std::abs(x - 100 - frame * 8) < 30 && std::abs(y - 90) < 30;
                    return std::array<float, 4>{square ? 0.9f : 0.2f, 0.5f, 0.3f,
                                                square ? 1.0f : 0.0f};
                });
                effect.SetHostTime(time);
                ASSERT_EQ(surface.Run([&] { return effect.ProcessFrame(*surface.FrameRecord()); }),
                          ffgl::kSuccess);
            }
        }
    }
};

TEST_F(UniformNamesTest, QuorVantileDeclaresEveryNameItSets) {
    Velm_Vantile effect;
    Play(effect, {{},
                  {{"Inertia", 0.0f}, {"Studio_3D", 1.0f}},
                  {{"Scope", 1.0f}, {"Material", 1.0f}, {"Debris", 1.0f}},
                  {{"Blob_Source", 3.0f}, {"Render_Scale", 3.0f}, {"Labels", 0.0f}}});
}

TEST_F(UniformNamesTest, MemoryStagesDeclareEveryNameTheySet) {
    MemoryEffect effect;
    Play(effect, {{}, {{"Inertia", 0.0f}}});
}

TEST(DeclaresUniform, FindsDeclarationsOnly) {
    const std::string text = "uniform float Mix;\nuniform vec4 blobBox[ 16 ];\n"
                             "uniform float mTwinkle, mAdditive;\nfloat unused;\n";
    EXPECT_TRUE(Declares(text, "Mix"));
    EXPECT_TRUE(Declares(text, "blobBox[0]"));
    EXPECT_TRUE(Declares(text, "mAdditive"));
    EXPECT_FALSE(Declares(text, "unused"));
    EXPECT_FALSE(Declares(text, "Mi"));
}

} // namespace
