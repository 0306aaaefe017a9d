// A minimal FFGL 2.x effect of the tests' own, so that qv-render is seen hosting a module
// that is not Quor Vantile. It draws its input into the host framebuffer, every colour times
// its one parameter "Gain" (0..2, default 1), sampling only inside the picture part of the
// texture. Built several times with QV_PASSTHROUGH_FAULT set to make modules that misbehave
// in one way each: instantiation fails, a frame fails, or a frame leaves a program bound.

#include "host/ffgl_abi.h"

#include <GL/glew.h>

#include <cstring>

#ifndef QV_PASSTHROUGH_FAULT
// Answers the host's FFGL calls through one exported entry, plugMain. Calls without an instance go
// to Describe, which reports on the module and creates an Instance holding the GL program, the
// vertex array and the gain. Calls with an instance set its gain, draw a frame or free it, and
// codes not handled there fall back to Describe. Creating, drawing and freeing need the host's GL
// context to be current. The fault number is fixed when the module is built and is read in
// Instantiate and Process.
#define QV_PASSTHROUGH_FAULT 0
#endif

namespace {

constexpr int kFaultNone = 0;
constexpr int kFaultInstantiate = 1;
constexpr int kFaultProcess = 2;
constexpr int kFaultLeaveProgramBound = 3;
// A constant, so one built module shows one behaviour throughout; the build passes the plain
// number, which has to agree with the values above.
constexpr int kFault = QV_PASSTHROUGH_FAULT;

constexpr float kGainDefault = 1.0f;
constexpr float kGainMax = 2.0f;

// Vertices 0, 1 and 2 give corners (0,0), (2,0) and (0,2), which land at (-1,-1), (3,-1) and
// (-1,3). That triangle contains the whole viewport, where uv runs from 0 to 1.
const char* const kVertexShader = R"(#version 410 core
out vec2 uv;
void main() {
    // One triangle covering the viewport, from the vertex number alone.
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Colour is held to at most alpha, so premultiplied pixels stay valid: 0.4 at gain 2 would be 0.8,
// but with alpha 0.5 it becomes 0.5.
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

// Owns its two GL objects; they are freed by kDeinstantiateGL in plugMain, not by a destructor.
struct Instance {
    GLuint program = 0;
    GLuint vertexArray = 0;
    float gain = kGainDefault;
};

// Describe hands out the addresses of these two records, so they must live as long as the module
// is loaded.
ffgl::PluginInfo info = {2, 1, {'Q', 'V', 'P', 'T'}, "QV Pass-through", ffgl::kPluginTypeEffect};
ffgl::PluginExtendedInfo extendedInfo = {1, 0, "Draws its input", "qv-render tests", 0, nullptr};

// Clearing the pointer first sets every byte of the wider member, so the upper half is not left
// undefined when only 32 bits are written.
ffgl::Mixed Result(uint32_t value) {
    ffgl::Mixed result;
    result.PointerValue = nullptr;
    result.UIntValue = value;
    return result;
}

ffgl::Mixed Pointer(const void* pointer) {
    ffgl::Mixed result;
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

// Copies the bits rather than converting the number, because a float travels in the integer
// member: 1.0 goes out as 0x3F800000, not as 1.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A compile error is not reported here; it makes the link fail, and Instantiate checks that.
GLuint Compile(GLenum kind, const char* text) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

Instance* Instantiate() {
    // Fails before any GL call, so this variant leaves no GL objects behind.
    if (kFault == kFaultInstantiate) {
        return nullptr;
    }
    glewExperimental = GL_TRUE;
    glewInit(); // answers "no GLX display" under EGL after loading the entry points
    // glewInit's answer is not used, so a loaded entry point is the sign that GL can be called.
    if (glCreateShader == nullptr) {
        return nullptr;
    }
    auto* instance = new Instance;
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    instance->program = glCreateProgram();
    glAttachShader(instance->program, vertex);
    glAttachShader(instance->program, fragment);
    glLinkProgram(instance->program);
    // An attached shader is only marked for deletion and goes when its program does, so nothing
    // has to keep these names.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(instance->program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(instance->program);
        delete instance;
        return nullptr;
    }
    // It holds no attributes, but a core profile refuses to draw without a bound vertex array.
    glGenVertexArrays(1, &instance->vertexArray);
    return instance;
}

// The checks come before any GL call, so a refused frame leaves the host's state as it was. The
// viewport is not set here: drawing fills whichever one the host has set.
bool Process(Instance& instance, const ffgl::ProcessOpenGLStruct& frame) {
    if (kFault == kFaultProcess || frame.numInputTextures < 1 ||
        frame.inputTextures[0] == nullptr) {
        return false;
    }
    const ffgl::TextureInfo& input = *frame.inputTextures[0];
    glBindFramebuffer(GL_FRAMEBUFFER, frame.HostFBO);
    glUseProgram(instance.program);
    // Sampler 0 matches GL_TEXTURE0 below. Uniform calls act on the program in use, so they must
    // follow glUseProgram.
    glUniform1i(glGetUniformLocation(instance.program, "inputTexture"), 0);
    // The texture may be larger than the picture in it: a width of 64 in a texture of 128 gives
    // 0.5, so uv 1 falls on the picture's edge and not on the padding.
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
    // The bindings are put back to 0, not to what they were before; the faulty variant skips just
    // this one.
    if (kFault != kFaultLeaveProgramBound) {
        glUseProgram(0);
    }
    return true;
}

ffgl::Mixed Describe(uint32_t code, ffgl::Mixed input) {
    switch (code) {
    case ffgl::kGetInfo:
        return Pointer(&info);
    case ffgl::kGetExtendedInfo:
        return Pointer(&extendedInfo);
    case ffgl::kInitialiseV2:
    case ffgl::kDeinitialise:
        return Result(ffgl::kSuccess);
    case ffgl::kGetPluginCaps:
        switch (input.UIntValue) {
        case ffgl::kCapSetTime:
        case ffgl::kCapMinimumInputFrames:
        case ffgl::kCapMaximumInputFrames:
            return Result(1);
        default:
            return Result(0);
        }
    case ffgl::kGetNumParameters:
        return Result(1);
    case ffgl::kGetParameterName:
        return input.UIntValue == 0 ? Pointer("Gain") : Pointer(nullptr);
    case ffgl::kGetParameterType:
        return input.UIntValue == 0 ? Result(ffgl::kTypeStandard) : Result(ffgl::kFail);
    case ffgl::kGetParameterDefault:
        return input.UIntValue == 0 ? Result(FloatBits(kGainDefault)) : Result(ffgl::kFail);
    // The answer is written into the caller's record, and the returned value says only whether
    // that was done.
    case ffgl::kGetRange: {
        auto* range = static_cast<ffgl::GetRangeStruct*>(input.PointerValue);
        if (range == nullptr || range->parameterNumber != 0) {
            return Result(ffgl::kFail);
        }
        range->min = 0.0f;
        range->max = kGainMax;
        return Result(ffgl::kSuccess);
    }
    case ffgl::kGetNumParameterElements:
        return Result(0);
    // The pointer serves as the instance's id and comes back to plugMain as instanceId.
    case ffgl::kInstantiateGL: {
        Instance* instance = Instantiate();
        return instance != nullptr ? Pointer(instance) : Result(ffgl::kFail);
    }
    default:
        return Result(ffgl::kFail);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) ffgl::Mixed
plugMain(uint32_t code, ffgl::Mixed input, void* instanceId) {
    auto* instance = static_cast<Instance*>(instanceId);
    if (instance == nullptr) {
        return Describe(code, input);
    }
    switch (code) {
    case ffgl::kProcessOpenGL: {
        const auto* frame = static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue);
        return Result(frame != nullptr && Process(*instance, *frame) ? ffgl::kSuccess
                                                                     : ffgl::kFail);
    }
    case ffgl::kSetParameter: {
        const auto* record = static_cast<const ffgl::SetParameterStruct*>(input.PointerValue);
        if (record == nullptr || record->ParameterNumber != 0) {
            return Result(ffgl::kFail);
        }
        // The reverse of FloatBits: the integer member carries the float's bits, so assigning it
        // directly would convert the number and give a huge gain.
        std::memcpy(&instance->gain, &record->NewParameterValue.UIntValue, sizeof(float));
        return Result(ffgl::kSuccess);
    }
    // The id is dead after this call and must not be passed in again.
    case ffgl::kDeinstantiateGL:
        glDeleteProgram(instance->program);
        glDeleteVertexArrays(1, &instance->vertexArray);
        delete instance;
        return Result(ffgl::kSuccess);
    // Accepted without effect, so that a host sending them sees no failure.
    case ffgl::kSetTime:
    case ffgl::kSetBeatInfo:
    case ffgl::kConnect:
    case ffgl::kDisconnect:
    case ffgl::kResize:
    case ffgl::kSetHostInfo:
        return Result(ffgl::kSuccess);
    default:
        return Describe(code, input);
    }
}

extern "C" __attribute__((visibility("default"))) void SetLogCallback(ffgl::LogCallback) {}
