// A minimal FFGL 2.x effect for checking hosts, and what a host costs by itself: it draws its
// input into the host framebuffer, every colour times its one parameter "Gain" (0..2,
// default 1), sampling only inside the picture part of the texture. Built again with
// QV_PASSTHROUGH_FAULT set, it makes modules that misbehave in one way each: instantiation
// fails, a frame fails, or a frame leaves a program bound.

#include "host/ffgl_abi.h"
#include "host/gl_headers.h"
#include "host/gl_loader.h"

#ifndef QV_PASSTHROUGH_FAULT
#define QV_PASSTHROUGH_FAULT 0
#endif

namespace {

// Matches none of the fault checks below, so the default build behaves normally.
constexpr int kFaultNone = 0;
constexpr int kFaultInstantiate = 1;
constexpr int kFaultProcess = 2;
constexpr int kFaultLeaveProgramBound = 3;
constexpr int kFault = QV_PASSTHROUGH_FAULT;

constexpr float kGainDefault = 1.0f;
constexpr float kGainMax = 2.0f;

// Vertices 0, 1 and 2 get the corners (0,0), (2,0) and (0,2), hence the positions (-1,-1), (3,-1)
// and (-1,3). The part inside the viewport has uv from 0 to 1, and no vertex buffer is needed.
const char* const kVertexShader = R"(#version 410 core
out vec2 uv;
void main() {
    // One triangle covering the viewport, from the vertex number alone.
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 410 core
in vec2 uv;
out vec4 colour;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform float gain;
void main() {
    vec4 texel = texture(inputTexture, clamp(uv, 0.0, 1.0) * maxUV);
    colour = vec4(min(texel.rgb * gain, vec3(texel.a)), texel.a);
}
)";

// One per instantiated effect. Its address is the instance id the host hands back to plugMain, and
// its GL names belong to the context that was current at instantiation.
struct Instance {
    GLuint program = 0;
    GLuint vertexArray = 0;
    float gain = kGainDefault;
};

// Describe gives out the addresses of these two records, so they must have static storage.
ffgl::PluginInfo info = {2, 1, {'Q', 'V', 'P', 'T'}, "QV Pass-through", ffgl::kPluginTypeEffect};
ffgl::PluginExtendedInfo extendedInfo = {1, 0, "Draws its input", "qv-render tests", 0, nullptr};

// Does not query the compile status: a shader that failed to compile makes the link fail, which
// Instantiate checks. The caller deletes the shader.
GLuint Compile(GLenum kind, const char* text) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

Instance* Instantiate() {
    if (kFault == kFaultInstantiate) {
        return nullptr;
    }
    // Must come before the first GL call below, which goes through the loaded entry points.
    if (!LoadGlEntryPoints()) {
        return nullptr;
    }
    auto* instance = new Instance;
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    instance->program = glCreateProgram();
    glAttachShader(instance->program, vertex);
    glAttachShader(instance->program, fragment);
    glLinkProgram(instance->program);
    // Attached shaders are only marked here; GL frees them together with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(instance->program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(instance->program);
        delete instance;
        return nullptr;
    }
    // It holds no attributes, but a core profile does not draw without a vertex array bound.
    glGenVertexArrays(1, &instance->vertexArray);
    return instance;
}

// Draws one frame into the host's framebuffer, within the viewport the caller has set. A refused
// frame returns false before any GL state is touched.
bool Process(Instance& instance, const ffgl::ProcessOpenGLStruct& frame) {
    if (kFault == kFaultProcess || frame.numInputTextures < 1 ||
        frame.inputTextures[0] == nullptr) {
        return false;
    }
    const ffgl::TextureInfo& input = *frame.inputTextures[0];
    glBindFramebuffer(GL_FRAMEBUFFER, frame.HostFBO);
    glUseProgram(instance.program);
    // Uniform calls act on the program in use, so they follow glUseProgram. The 0 is the texture
    // unit, the same one activated below.
    glUniform1i(glGetUniformLocation(instance.program, "inputTexture"), 0);
    // A picture 1920 wide in a texture 2048 wide gives 0.9375, so uv 1 lands on the picture's
    // right edge. The allocated sizes must not be zero.
    glUniform2f(glGetUniformLocation(instance.program, "maxUV"),
                static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
                static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
    glUniform1f(glGetUniformLocation(instance.program, "gain"), instance.gain);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.Handle);
    glBindVertexArray(instance.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (kFault != kFaultLeaveProgramBound) {
        glUseProgram(0);
    }
    return true;
}

// Answers the codes that need no instance. plugMain also falls back to it for codes an instance
// does not handle itself, so these questions get the same answer with or without one.
ffgl::Mixed Describe(uint32_t code, ffgl::Mixed input) {
    switch (code) {
    case ffgl::kGetInfo:
        return ffgl::PointerMixed(&info);
    case ffgl::kGetExtendedInfo:
        return ffgl::PointerMixed(&extendedInfo);
    case ffgl::kInitialiseV2:
    case ffgl::kDeinitialise:
        return ffgl::ValueMixed(ffgl::kSuccess);
    case ffgl::kGetPluginCaps:
        switch (input.UIntValue) {
        case ffgl::kCapSetTime:
        case ffgl::kCapMinimumInputFrames:
        case ffgl::kCapMaximumInputFrames:
            // The same 1 is a yes for the time capability and a count for the two input limits:
            // exactly one input.
            return ffgl::ValueMixed(1);
        default:
            return ffgl::ValueMixed(0);
        }
    case ffgl::kGetNumParameters:
        return ffgl::ValueMixed(1);
    case ffgl::kGetParameterName:
        // Parameter 0 is the only one; another index gets a null name here and kFail from the
        // type, default and range queries.
        return input.UIntValue == 0 ? ffgl::PointerMixed("Gain") : ffgl::PointerMixed(nullptr);
    case ffgl::kGetParameterType:
        return input.UIntValue == 0 ? ffgl::ValueMixed(ffgl::kTypeStandard)
                                    : ffgl::ValueMixed(ffgl::kFail);
    case ffgl::kGetParameterDefault:
        // The float travels as its bit pattern in the integer member, not as a converted number.
        return input.UIntValue == 0 ? ffgl::ValueMixed(ffgl::BitsFromFloat(kGainDefault))
                                    : ffgl::ValueMixed(ffgl::kFail);
    case ffgl::kGetRange: {
        // The caller owns this record and names the parameter in it; the limits are written back
        // into the same record.
        auto* range = static_cast<ffgl::GetRangeStruct*>(input.PointerValue);
        if (range == nullptr || range->parameterNumber != 0) {
            return ffgl::ValueMixed(ffgl::kFail);
        }
        range->min = 0.0f;
        range->max = kGainMax;
        return ffgl::ValueMixed(ffgl::kSuccess);
    }
    case ffgl::kGetNumParameterElements:
        return ffgl::ValueMixed(0);
    case ffgl::kInstantiateGL: {
        Instance* instance = Instantiate();
        return instance != nullptr ? ffgl::PointerMixed(instance) : ffgl::ValueMixed(ffgl::kFail);
    }
    default:
        return ffgl::ValueMixed(ffgl::kFail);
    }
}

} // namespace

// The module's entry point, with C linkage so that a host can look it up by its plain name. A null
// id goes straight to Describe; otherwise the id must be a pointer that kInstantiateGL returned
// and that has not been deinstantiated yet.
extern "C" __attribute__((visibility("default"))) ffgl::Mixed
plugMain(uint32_t code, ffgl::Mixed input, void* instanceId) {
    auto* instance = static_cast<Instance*>(instanceId);
    if (instance == nullptr) {
        return Describe(code, input);
    }
    switch (code) {
    case ffgl::kProcessOpenGL: {
        const auto* frame = static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue);
        return ffgl::ValueMixed(frame != nullptr && Process(*instance, *frame) ? ffgl::kSuccess
                                                                               : ffgl::kFail);
    }
    case ffgl::kSetParameter: {
        const auto* record = static_cast<const ffgl::SetParameterStruct*>(input.PointerValue);
        if (record == nullptr || record->ParameterNumber != 0) {
            return ffgl::ValueMixed(ffgl::kFail);
        }
        // Kept in the instance until the next frame, when Process sends it to the shader.
        instance->gain = ffgl::FloatFromBits(record->NewParameterValue.UIntValue);
        return ffgl::ValueMixed(ffgl::kSuccess);
    }
    // Needs the instance's context current to delete the GL objects. The id dangles afterwards and
    // must not be passed in again.
    case ffgl::kDeinstantiateGL:
        glDeleteProgram(instance->program);
        glDeleteVertexArrays(1, &instance->vertexArray);
        delete instance;
        return ffgl::ValueMixed(ffgl::kSuccess);
    // Accepted without effect, since the drawing depends only on the input, the gain and the
    // current viewport.
    case ffgl::kSetTime:
    case ffgl::kSetBeatInfo:
    case ffgl::kConnect:
    case ffgl::kDisconnect:
    case ffgl::kResize:
    case ffgl::kSetHostInfo:
        return ffgl::ValueMixed(ffgl::kSuccess);
    default:
        return Describe(code, input);
    }
}

// Exported for hosts that look for it; the callback is dropped, as this effect logs nothing.
extern "C" __attribute__((visibility("default"))) void SetLogCallback(ffgl::LogCallback) {}
