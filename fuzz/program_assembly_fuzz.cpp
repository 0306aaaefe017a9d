// Program assembly and the safe-math rewrite on arbitrary effect bodies, and an effect's
// construction around such a body, which runs the same assembly with no GL context.
//
// Input: the body text first; the last bytes choose the switches and the construction's
// arguments (FuzzedDataProvider takes numbers from the end).

#include "framework/fx_base.h"
#include "framework/program_assembly.h"
#include "shaders/shader_sources.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The built-ins the rewrite replaces, as RewriteSafeMath's comment lists them.
const char* const kUnsafeBuiltIns[] = {"smoothstep", "normalize", "sqrt", "pow",
                                       "atan",       "log2",      "log"};

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
}

// Where `text` still calls one of the unsafe built-ins: the name starts an identifier and,
// after spaces or tabs on the same line, "(" follows. npos when nowhere.
size_t FindUnsafeCall(const std::string& text) {
    for (const char* name : kUnsafeBuiltIns) {
        const std::string piece = name;
        for (size_t pos = text.find(piece); pos != std::string::npos;
             pos = text.find(piece, pos + 1)) {
            if (pos > 0 && IsIdentifierChar(text[pos - 1])) {
                continue;
            }
            size_t next = pos + piece.size();
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
                ++next;
            }
            if (next < text.size() && text[next] == '(') {
                return pos;
            }
        }
    }
    return std::string::npos;
}

[[noreturn]] void Fail(const char* what, const std::string& text, size_t at) {
    std::fprintf(stderr, "%s at %zu in:\n%s\n", what, at, text.c_str());
    std::abort();
}

void CheckNoUnsafeCall(const char* what, const std::string& text, size_t from) {
    const size_t at = FindUnsafeCall(text.substr(from));
    if (at != std::string::npos) {
        Fail(what, text, from + at);
    }
}

// An effect of the fuzzer's own: its parameters, switches and body as the input says.
class FuzzEffect : public FXBase {
  public:
    struct Recipe {
        std::vector<std::string> ownParams;
        bool withPre = false;
        bool withState = false;
        bool withStudio3D = false;
        int defaultMaterial = 0;
        int scopeKind = 0;
    };

    FuzzEffect(const Recipe& recipe, const std::string& body) {
        for (const std::string& name : recipe.ownParams) {
            AddRangeParam(name, 0.0f, 1.0f, 0.5f);
        }
        if (recipe.withPre) {
            EnablePre(0.5f, 1e6);
        }
        if (recipe.withState) {
            EnableState(1.0f, 1);
        }
        FinishConstruction(body, recipe.withStudio3D, recipe.defaultMaterial, recipe.scopeKind);
    }
    FFResult RenderFrame(const ffgl::ProcessOpenGLStruct&) override { return ffgl::kFail; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint8_t flags = input.ConsumeIntegral<uint8_t>();
    AssemblySwitches switches;
    switches.genericInertia = (flags & 1) != 0;
    switches.make3D = (flags & 2) != 0;
    switches.motionReveal = (flags & 4) != 0;
    switches.brand = (flags & 8) != 0;

    FuzzEffect::Recipe recipe;
    recipe.withPre = (flags & 16) != 0;
    recipe.withState = (flags & 32) != 0;
    recipe.withStudio3D = (flags & 64) != 0;
    recipe.defaultMaterial = input.ConsumeIntegral<int>();
    recipe.scopeKind = input.ConsumeIntegral<int>();
    const int ownParams = (flags & 128) != 0 ? input.ConsumeIntegralInRange(1, 3) : 0;
    for (int i = 0; i < ownParams; ++i) {
        recipe.ownParams.push_back(input.ConsumeRandomLengthString(24));
    }
    const std::string body = input.ConsumeRemainingBytesAsString();

    // The rewrite leaves no unsafe call behind, and rewriting again changes nothing.
    const std::string rewritten = RewriteSafeMath(body);
    CheckNoUnsafeCall("unsafe call left by RewriteSafeMath", rewritten, 0);
    if (RewriteSafeMath(rewritten) != rewritten) {
        Fail("RewriteSafeMath is not idempotent", rewritten, 0);
    }

    // Everything after the header and the safe-math library itself is rewritten.
    const std::string header = BuildMainHeader(switches);
    const std::string main = AssembleMainFragment(body, switches);
    if (main.compare(0, header.size(), header) != 0) {
        Fail("main fragment does not start with its header", main, 0);
    }
    CheckNoUnsafeCall("unsafe call in the main fragment", main,
                      header.size() + std::string(shaders::kSafeMath).size());

    const std::string pre = AssemblePreSource(body);
    const std::string state = AssembleStateSource(body);
    CheckNoUnsafeCall("unsafe call in the pre-pass source", pre,
                      std::string(shaders::kPreHeader).size() +
                          std::string(shaders::kSafeMath).size());
    CheckNoUnsafeCall("unsafe call in the state source", state,
                      std::string(shaders::kStateHeader).size() +
                          std::string(shaders::kSafeMath).size());

    const FuzzEffect effect(recipe, body);
    if (effect.defaultDebrisMaterial < 0 || effect.defaultDebrisMaterial > 9) {
        Fail("default debris material out of 0..9", body, 0);
    }
    if (recipe.withPre != !effect.PreSource().empty() ||
        recipe.withState != !effect.StateSource().empty()) {
        Fail("side program made without its switch, or missing with it", body, 0);
    }
    return 0;
}
