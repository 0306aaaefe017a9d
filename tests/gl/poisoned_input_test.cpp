// One frame whose input is a float texture holding NaN and infinity, among clean ones: the
// frames after it are clean everywhere the effect keeps anything from frame to frame (the
// fields, physics and the spring, the stabilised copy, debris, history and state) and in
// what they draw.

#include "effect/velm_vantile.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_test.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 54;

// A moving keyed disc as float texels; poisoned, every third texel holds NaN or infinity.
std::vector<float> Picture(int frame, bool poisoned) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> texels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float r = std::hypot(x - 30.0f - 3.0f * frame, y - 27.0f);
            const float a = std::clamp((16.0f - r) / 3.0f, 0.0f, 1.0f);
            float* t = &texels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
            t[0] = 0.9f * a;
            t[1] = 0.5f * a;
            t[2] = 0.3f * a;
            t[3] = a;
            const int i = y * kWidth + x;
            if (poisoned && i % 3 == 0) {
                t[i % 4] = (i / 3) % 2 == 0 ? nan : ((i / 3) % 4 == 1 ? inf : -inf);
            }
        }
    }
    return texels;
}

// Quor Vantile with everything that keeps state switched on: the stabiliser ("Scope"
// "Person"), the inertia ride and debris; plus an effect of the tests' own with history and
// state, whose body passes the input on.
class MemoryAndInput : public FXBase {
  public:
    MemoryAndInput() {
        EnableHistory(2, 0.5f, 0.05f);
        EnableState(0.5f, 1);
        FinishConstruction("vec4 fxState( vec2 p ) { return stateAt( p ) * 0.5 + texture( "
                           "inputTexture, p * maxUV ); }\n"
                           "void main() { fragColor = texture( inputTexture, i_uv ) + echoAt( 1, "
                           "i_uv / maxUV ) + stateAt( i_uv / maxUV ); }",
                           false, 0, 1);
    }
};

std::string FirstNonFinite(const RenderTarget& target) {
    if (!target.Exists()) {
        return "";
    }
    const std::vector<float> texels =
        ReadTextureFloats(target.Texture(), target.Width(), target.Height());
    for (size_t i = 0; i < texels.size(); ++i) {
        if (!std::isfinite(texels[i])) {
            return "texel " + std::to_string(i / 4) + " is " + std::to_string(texels[i]);
        }
    }
    return "";
}

// `present` names the kept targets this effect must have at these settings: a check of a
// target that was never made would pass without proving anything.
template <typename Effect>
void RunPoisonedFrame(Effect& effect, float scope, void (*setUp)(Effect&),
                      const std::set<std::string>& present) {
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight, 0, 0, GL_RGBA16F);
    ASSERT_TRUE(effect.InstantiateGL({0, 0, kWidth, kHeight}));
    effect.FindParam("Scope")->SetValue(scope);
    setUp(effect);
    for (int frame = 0; frame < 8; ++frame) {
        const std::vector<float> texels = Picture(frame, frame == 3);
        const TestTexture input(kWidth, kHeight, GL_RGBA32F, GL_RGBA, GL_FLOAT, texels.data(),
                                GL_LINEAR);
        ffgl::TextureInfo info{kWidth, kHeight, kWidth, kHeight, input.Name()};
        ffgl::TextureInfo* inputs[1] = {&info};
        ffgl::ProcessOpenGLStruct record{1, inputs, surface.Output().Name()};
        effect.SetHostTime(1.0 + frame / 30.0);
        ASSERT_EQ(surface.Run([&] { return effect.ProcessFrame(record); }), ffgl::kSuccess);
        if (frame < 4) {
            continue; // up to the poisoned frame and the one it was drawn from
        }
        SCOPED_TRACE("frame " + std::to_string(frame));
        for (float value : surface.ReadOutputFloats()) {
            ASSERT_TRUE(std::isfinite(value)) << "output";
        }
        const FieldGrid& grid = effect.Fields();
        const std::pair<const char*, const RenderTarget*> kept[] = {
            {"mask field", &grid.mask.maskFieldPair[0]},
            {"mask field", &grid.mask.maskFieldPair[1]},
            {"motion field", &grid.motion.motionFieldPair[0]},
            {"motion field", &grid.motion.motionFieldPair[1]},
            {"physics", &grid.physics.physPair[0]},
            {"physics", &grid.physics.physPair[1]},
            {"spring", &grid.physics.springPair[0]},
            {"spring", &grid.physics.springPair[1]},
            {"stabilised copy", &effect.Input().stabPair[0]},
            {"stabilised copy", &effect.Input().stabPair[1]},
            {"state", &effect.State().statePair[0]},
            {"state", &effect.State().statePair[1]},
            {"history", &effect.History().targets[0]},
            {"history", &effect.History().targets[1]},
            {"debris", &effect.Debris().State(0)},
            {"debris", &effect.Debris().State(1)},
            {"debris", &effect.Debris().State(2)},
            {"debris", &effect.Debris().State(3)}};
        for (const auto& [name, target] : kept) {
            if (present.count(name) != 0) {
                EXPECT_TRUE(target->Exists()) << name << " was never made";
            }
            EXPECT_EQ(FirstNonFinite(*target), "") << name;
        }
        for (const std::string& name : present) {
            EXPECT_TRUE(std::any_of(std::begin(kept), std::end(kept),
                                    [&](const auto& entry) { return name == entry.first; }))
                << name << " is not among the checked targets";
        }
    }
    effect.DeinstantiateGL();
}

class PoisonedInputTest : public GlTest {};

// Under "Full Frame" the fields read the host's texture itself; under "Person" the
// stabiliser reads it and every later pass its copy.
TEST_F(PoisonedInputTest, QuorVantileForgetsTheBadFrame) {
    for (float scope : {0.0f, 1.0f}) {
        SCOPED_TRACE(scope < 0.5f ? "Full Frame" : "Person");
        Velm_Vantile effect;
        std::set<std::string> present = {"mask field", "motion field", "physics", "spring",
                                         "debris"};
        if (scope >= 0.5f) {
            present.insert("stabilised copy");
        }
        RunPoisonedFrame<Velm_Vantile>(
            effect, scope,
            [](Velm_Vantile& e) {
                e.FindParam("Material")->SetValue(3.0f);
                e.FindParam("Debris")->SetValue(1.0f);
                e.FindParam("Inertia")->SetValue(1.0f);
            },
            present);
    }
}

TEST_F(PoisonedInputTest, HistoryAndStateForgetTheBadFrame) {
    MemoryAndInput effect;
    RunPoisonedFrame<MemoryAndInput>(effect, 0.0f, [](MemoryAndInput&) {},
                                     {"mask field", "physics", "spring", "state", "history"});
}

} // namespace
