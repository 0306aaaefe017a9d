/*
 * Builds complete shader sources by text substitution on an effect's fragment body. The body's
 * entry point is renamed first, then the common library, the body and the closing main are joined
 * and passed through RewriteSafeMath. The header and the safe-math library are put in front
 * afterwards, so built-in calls inside that library stay as written.
 */
#include "framework/program_assembly.h"

#include "shaders/shader_sources.h"

#include <cctype>

namespace {

bool IsIdentifierChar(char c) {
    // The cast keeps negative char values away from isalnum, where they are undefined behaviour. A
    // dot counts as part of an identifier, so a name right after one is not taken for a call.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

std::string RewriteCalls(std::string text, const std::string& name, const std::string& safe) {
    size_t pos = text.find(name);
    while (pos != std::string::npos) {
        const bool startsIdentifier = pos == 0 || !IsIdentifierChar(text[pos - 1]);
        size_t next = pos + name.size();
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
            ++next;
        }
        const bool isCall = startsIdentifier && next < text.size() && text[next] == '(';
        if (isCall) {
            text.replace(pos, name.size(), safe);
            pos = text.find(name, pos + safe.size());
        } else {
            pos = text.find(name, pos + 1);
        }
    }
    return text;
}

// The match is exact text: a body without it passes through unchanged, and later occurrences stay.
void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const size_t pos = text.find(from);
    if (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
    }
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever.
    for (size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

std::string AssembleSideProgram(const std::string& body, const char* header, const char* mainLine) {
    std::string changed = body;
    ReplaceFirst(changed, "void main()", "void fxUnusedMainQuor()");
    return header + std::string(shaders::kSafeMath) +
           RewriteSafeMath(shaders::kCommon + changed + mainLine);
}

} // namespace

std::string RewriteSafeMath(const std::string& text) {
    // Overlapping names do not disturb each other. In "log2(x)" the log pass finds "2" where it
    // needs "(", and in "inversesqrt(x)" the sqrt pass finds an "e" before the name.
    static const std::pair<const char*, const char*> kPasses[] = {
        {"smoothstep", "fxSmoothstep"},
        {"normalize", "fxNormalize"},
        {"inversesqrt", "inversesqrt"},
        {"sqrt", "fxSqrt"},
        {"pow", "fxPow"},
        {"atan", "fxAtan"},
        {"log2", "fxLog2"},
        {"log", "fxLog"},
    };
    std::string result = text;
    for (const auto& [name, safe] : kPasses) {
        result = RewriteCalls(std::move(result), name, safe);
    }
    return result;
}

std::string BuildMainHeader(const AssemblySwitches& switches) {
    auto flag = [](bool on) { return on ? "1" : "0"; };
    std::string header =
        std::string("#define FX_GENERIC_INERTIA ") + flag(switches.genericInertia) +
        "\n#define FX_MAKE_3D " + flag(switches.make3D) + "\n#define FX_MOTION_REVEAL " +
        flag(switches.motionReveal) + "\n#define FX_BRAND " + flag(switches.brand) + "\n";
    return header + shaders::kMainDeclarations;
}

std::string AssembleMainFragment(const std::string& body, const AssemblySwitches& switches) {
    std::string changed = body;
    ReplaceFirst(changed, "void main()", "void fxMainQuor()");
    // This is plain substring replacement, so a longer name such as "i_uv2" becomes "fxUV2" too.
    ReplaceAll(changed, "i_uv", "fxUV");
    return BuildMainHeader(switches) + shaders::kSafeMath +
           RewriteSafeMath(shaders::kCommon + changed + shaders::kMainWrapper);
}

std::string AssemblePreSource(const std::string& body) {
    return AssembleSideProgram(body, shaders::kPreHeader, shaders::kPreMain);
}

std::string AssembleStateSource(const std::string& body) {
    return AssembleSideProgram(body, shaders::kStateHeader, shaders::kStateMain);
}
