/*
 * Fixes the numbers and memory layouts on which a separately built host and plugin must agree byte
 * for byte. A call pairs a function code with one register, which holds a 32-bit number, the bits
 * of a float or a pointer to one of the records below. The inline helpers fill that register and
 * turn floats to bits and back, while the static asserts stop the build when a changed field or
 * padding alters a checked record's size.
 */
#pragma once

// The FFGL 2.x binary interface as this plugin speaks it: function codes, results and the
// records a host passes through plugMain. Layouts are the x86-64 ones hosts compile against.

#include <cstdint>
#include <cstring>

namespace ffgl {

// Nothing records which member was written last, so both sides must know it from the function
// code.
union Mixed {
    uint32_t UIntValue;
    void* PointerValue;
};
static_assert(sizeof(Mixed) == 8, "FFMixed is one 8-byte register");

// A numeric value in the register. The whole union is zeroed first: a host (or a plugin)
// may read all eight bytes, and the upper half must not carry garbage.
inline Mixed ValueMixed(uint32_t value) {
    Mixed mixed;
    // The pointer goes first because it spans all eight bytes; written after the value, it would
    // wipe it.
    mixed.PointerValue = nullptr;
    mixed.UIntValue = value;
    return mixed;
}

// Only the address travels, so the object must stay alive while the receiver uses it.
inline Mixed PointerMixed(const void* pointer) {
    Mixed mixed;
    mixed.PointerValue = const_cast<void*>(pointer);
    return mixed;
}

// Float values cross plugMain bit-copied into the 32-bit value field, never converted.
inline uint32_t BitsFromFloat(float value) {
    // Copying the bytes avoids the aliasing rules a pointer cast would break: 1.0f becomes
    // 0x3F800000, where a numeric conversion would give 1.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr uint32_t kSuccess = 0;
// Read as a float these bits are a NaN, so no ordinary float result collides with failure.
constexpr uint32_t kFail = 0xFFFFFFFFu;
constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 0;

// The values are part of the interface, gaps included; renumbering one would make host and plugin
// mean different calls.
enum Code : uint32_t {
    kGetInfo = 0,
    kDeinitialise = 2,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kGetExtendedInfo = 13,
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumParameterElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialiseV2 = 34,
    kGetParameterElementName = 35,
    kGetParameterElementValue = 36,
    kSetParameterElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileParameterExtensions = 43,
    kGetFileParameterExtension = 44,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumElementSeparators = 47,
    kGetSeparatorElementIndex = 48,
    kEnablePluginCap = 49,
    kGetParamGroup = 50,
    kGetParamDisplayName = 51,
};

enum Capability : uint32_t {
    kCapSetTime = 5,
    kCapMinimumInputFrames = 10,
    kCapMaximumInputFrames = 11,
    kCapTopLeftTextureOrientation = 16,
};

enum ParameterType : uint32_t {
    kTypeStandard = 10,
    kTypeOption = 11,
};

constexpr uint32_t kPluginTypeEffect = 0;

struct PluginInfo {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    uint32_t PluginType;
};
// 4 + 4 + 4 + 16 + 4 bytes, with no padding. A name of 16 characters fills its array and leaves no
// room for a terminating zero.
static_assert(sizeof(PluginInfo) == 32, "plugin info layout");

struct PluginExtendedInfo {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};
static_assert(sizeof(PluginExtendedInfo) == 40, "extended info layout");

struct Viewport {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

struct TextureInfo {
    uint32_t Width;
    uint32_t Height;
    uint32_t HardwareWidth;
    uint32_t HardwareHeight;
    uint32_t Handle;
};
static_assert(sizeof(TextureInfo) == 20, "texture record layout");

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    TextureInfo** inputTextures;
    uint32_t HostFBO;
};
// The count takes 4 bytes plus 4 of padding to align the pointer, then 8, 4 and 4 of tail padding
// make 24.
static_assert(sizeof(ProcessOpenGLStruct) == 24, "process-OpenGL record layout");

struct SetParameterStruct {
    uint32_t ParameterNumber;
    Mixed NewParameterValue;
};
static_assert(sizeof(SetParameterStruct) == 16, "set-parameter record layout");

struct ElementQuery { // codes 35 and 36; also 44 and 48, whose second field has other names
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    Mixed NewParameterValue;
};

struct BeatInfo {
    float bpm;
    float barPhase;
};

struct HostInfo {
    const char* name;
    const char* version;
};

struct GetRangeStruct {
    uint32_t parameterNumber;
    float min;
    float max;
};
static_assert(sizeof(GetRangeStruct) == 12, "get-range record layout");

struct ThumbnailInfo {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;
};

// The 8-byte flags force 4 bytes of padding after the number, so an array of these advances 16
// bytes per entry.
struct ParamEvent {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};

struct GetParameterEventsStruct {
    uint32_t numEvents;
    ParamEvent* events;
};

struct GetStringStruct { // codes 50 and 51
    uint32_t parameterNumber;
    char* address;
    uint32_t maxToWrite;
};
static_assert(sizeof(GetStringStruct) == 24, "get-string record layout");

using LogCallback = void (*)(const char* message);

} // namespace ffgl
