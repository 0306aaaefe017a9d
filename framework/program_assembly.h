#pragma once

// Text assembly of the effect programs, done once at construction and never touching GL.
// An effect hands over one fragment body written as a stand-alone shader (reads `i_uv`,
// writes `fragColor`, has a `void main()`); this turns it into the main program (body
// wrapped by the common library and the main wrapper) and, when switched on, the pre-pass
// and state programs. On the way every call of a built-in that misbehaves at the edge of its
// domain is rewritten to its safe `fx` variant.

#include <string>

struct AssemblySwitches {
    bool genericInertia = false; // FX_GENERIC_INERTIA: the wrapper rides the body with inertia
    bool make3D = false;         // FX_MAKE_3D: Studio 3D relighting
    bool motionReveal = false;   // FX_MOTION_REVEAL
    bool brand = false;          // FX_BRAND
};

// Rewrites calls of smoothstep, normalize, sqrt, pow, atan, log2 and log to fxSmoothstep,
// fxNormalize, fxSqrt, fxPow, fxAtan, fxLog2 and fxLog. A match is a call when the name
// starts an identifier and, after spaces or tabs on the same line, "(" follows.
std::string RewriteSafeMath(const std::string& text);

std::string BuildMainHeader(const AssemblySwitches& switches);

// The main fragment code: header, safe-math library, then the rewritten common library,
// body (entry point renamed to fxMainQuor, i_uv read as fxUV) and main wrapper.
std::string AssembleMainFragment(const std::string& body, const AssemblySwitches& switches);

// Pre-pass and state programs: the body's main becomes fxUnusedMainQuor and a one-line main
// calls the body's fxPre or fxState.
std::string AssemblePreSource(const std::string& body);
std::string AssembleStateSource(const std::string& body);
