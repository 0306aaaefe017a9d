// The plugin seen exactly as a host sees it: loaded as a shared library, called through
// plugMain.

#include "hostkit/headless_context.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/host_harness.h"
#include "tests/support/plugin_module.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using ffgl::BitsFromFloat;
using ffgl::FloatFromBits;

const hostkit::EffectModule& Module() {
    return PluginModule();
}

// A null pointer from the plugin becomes the text "<null>", so a test can expect a missing name by
// plain string comparison instead of crashing on it.
std::string NameOf(uint32_t index) {
    const char* name = static_cast<const char*>(
        Module().CallWithValue(ffgl::kGetParameterName, index).PointerValue);
    return name != nullptr ? name : "<null>";
}

// Without an instance the query goes in with a null one, as a host does before instantiating. The
// size passed is one less than the buffer, which starts zeroed, so the last byte stays zero and
// the result is terminated even if the plugin fills all 63 bytes it is offered.
std::string DisplayNameOf(uint32_t index, void* instance = nullptr) {
    char buffer[64] = {};
    ffgl::GetStringStruct query{index, buffer, sizeof(buffer) - 1};
    EXPECT_EQ(Module().Call(ffgl::kGetParamDisplayName, &query, instance).UIntValue,
              ffgl::kSuccess);
    return buffer;
}

// What a host should be told about one parameter. The options are filled for the rows of type 11
// and empty for those of type 10, and their count is compared with the plugin's element count.
struct ExpectedParam {
    const char* name;
    uint32_t type;
    float defaultValue;
    float min;
    float max;
    std::vector<const char*> options;
};

// A row's position is the parameter's index, and other tests use those indices as bare numbers: 0
// is Blob_Source, 1 Threshold, 2 Max_Blobs, 11 Studio_3D, 15 Material, and 22 is the first index
// past the end. Inserting, removing or moving a row means updating them too. Option rows keep the
// range 0 to 1 although their element values run past it, up to 11 for Material.
const std::vector<ExpectedParam>& ExpectedParams() {
    static const std::vector<ExpectedParam> params = {
        {"Blob_Source", 11, 0.0f, 0.0f, 1.0f, {"Motion", "Bright", "Person", "Presence"}},
        {"Threshold", 10, 0.3f, 0.02f, 0.98f, {}},
        {"Max_Blobs", 10, 8.0f, 1.0f, 16.0f, {}},
        {"Blob_Smooth", 10, 0.6f, 0.0f, 1.0f, {}},
        {"Labels", 10, 1.0f, 0.0f, 1.0f, {}},
        {"Curves", 10, 0.7f, 0.0f, 1.0f, {}},
        {"Smear", 10, 0.3f, 0.0f, 1.0f, {}},
        {"Motion_Sens", 10, 0.6f, 0.0f, 1.0f, {}},
        {"Motion_Decay", 10, 0.9f, 0.0f, 0.99f, {}},
        {"Volume_3D", 10, 0.0f, 0.0f, 1.0f, {}},
        {"Mix", 10, 1.0f, 0.0f, 1.0f, {}},
        {"Studio_3D", 10, 0.0f, 0.0f, 1.0f, {}},
        {"Debris", 10, 0.35f, 0.0f, 1.0f, {}},
        {"Collide", 10, 1.0f, 0.0f, 1.0f, {}},
        {"Ground", 10, 1.0f, 0.0f, 1.0f, {}},
        {"Material",
         11,
         0.0f,
         0.0f,
         1.0f,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
          "Light", "Sparks", "Sand Dust", "Digital"}},
        {"Edge_Smooth", 10, 0.8f, 0.0f, 1.0f, {}},
        {"Inertia", 10, 1.0f, 0.0f, 2.0f, {}},
        {"Scope", 11, 0.0f, 0.0f, 1.0f, {"Full Frame", "Person"}},
        {"Mask_Source", 11, 0.0f, 0.0f, 1.0f, {"Alpha (QuorAlpha)", "Luma Key"}},
        {"Luma_Key", 10, 0.12f, 0.0f, 1.0f, {}},
        {"Render_Scale", 11, 0.0f, 0.0f, 1.0f, {"Auto", "Full", "75%", "50%"}},
    };
    return params;
}

TEST(PluginIdentity, InfoRecordByteForByte) {
    const auto* info =
        static_cast<const unsigned char*>(Module().Call(ffgl::kGetInfo).PointerValue);
    ASSERT_NE(info, nullptr);
    // The record is compared as raw memory, so its layout counts as well as its values: two
    // little-endian 32-bit version numbers (2 and 1), four identifier characters, the name padded
    // with zeros to 16 bytes, and a last 32-bit number that is 0. That makes 4 + 4 + 4 + 16 + 4 =
    // 32 bytes.
    const unsigned char expected[32] = {2,   0,   0,   0,   1,   0,   0,   0,   'K', '9', 'Z',
                                        'D', 'Q', 'u', 'o', 'r', ' ', 'V', 'a', 'n', 't', 'i',
                                        'l', 'e', 0,   0,   0,   0,   0,   0,   0,   0};
    EXPECT_EQ(std::memcmp(info, expected, sizeof expected), 0);

    const auto* extended = static_cast<const ffgl::PluginExtendedInfo*>(
        Module().Call(ffgl::kGetExtendedInfo).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, 1u);
    EXPECT_EQ(extended->PluginMinorVersion, 0u);
    EXPECT_STREQ(extended->Description, "");
    EXPECT_STREQ(extended->About, "");
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

TEST(PluginIdentity, ExportsOnlyTheTwoEntryPoints) {
    EXPECT_NE(Module().Symbol("plugMain"), nullptr);
    EXPECT_NE(Module().Symbol("SetLogCallback"), nullptr);
    // This is the Itanium C++ ABI spelling of FXBase::RenderFrame(const
    // ffgl::ProcessOpenGLStruct&). With compilers that use that ABI, finding it would mean that
    // internal C++ methods leak out of the library.
    EXPECT_EQ(Module().Symbol("_ZN6FXBase11RenderFrameERKN4ffgl19ProcessOpenGLStructE"), nullptr);
    EXPECT_EQ(Module().Symbol("RewriteSafeMath"), nullptr);
}

TEST(PluginIdentity, Capabilities) {
    // Pairs of capability number and expected answer. A number such as 99 is expected to answer 0,
    // the plain "not supported", and not the failure code.
    const std::pair<uint32_t, uint32_t> cases[] = {{5, 1}, {10, 1}, {11, 1}, {16, 0},
                                                   {4, 0}, {0, 0},  {15, 0}, {99, 0}};
    for (const auto& [capability, answer] : cases) {
        EXPECT_EQ(Module().CallWithValue(ffgl::kGetPluginCaps, capability).UIntValue, answer)
            << "capability " << capability;
    }
}

// Describing calls come from the prototype, built without GL: no context is current here.
TEST(PluginParameters, DescribedWithoutAGlContext) {
    hostkit::HeadlessContext::ReleaseCurrent();
    ASSERT_EQ(Module().Call(ffgl::kInitialiseV2).UIntValue, ffgl::kSuccess);
    const auto& expected = ExpectedParams();
    ASSERT_EQ(Module().Call(ffgl::kGetNumParameters).UIntValue, expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        const ExpectedParam& param = expected[i];
        SCOPED_TRACE(param.name);
        EXPECT_EQ(NameOf(i), param.name);
        EXPECT_EQ(Module().CallWithValue(ffgl::kGetParameterType, i).UIntValue, param.type);
        EXPECT_FLOAT_EQ(
            FloatFromBits(Module().CallWithValue(ffgl::kGetParameterDefault, i).UIntValue),
            param.defaultValue);
        // Both ends start at -1, which no row of the table expects, so a call that reports success
        // without filling the structure is still caught.
        ffgl::GetRangeStruct range{i, -1.0f, -1.0f};
        EXPECT_EQ(Module().Call(ffgl::kGetRange, &range).UIntValue, ffgl::kSuccess);
        EXPECT_FLOAT_EQ(range.min, param.min);
        EXPECT_FLOAT_EQ(range.max, param.max);
        // The display name is the parameter's name with every underscore turned into a space:
        // "Motion_Sens" is shown as "Motion Sens".
        std::string display = param.name;
        std::replace(display.begin(), display.end(), '_', ' ');
        EXPECT_EQ(DisplayNameOf(i), display);
        EXPECT_EQ(Module().CallWithValue(ffgl::kGetParameterVisibility, i).UIntValue, 1u);
        EXPECT_EQ(Module().CallWithValue(ffgl::kGetNumParameterElements, i).UIntValue,
                  param.options.size());
        // An element's value is its own position as a float, so "Solid", the fourth option of
        // Material, has the value 3.0. Parameters without options skip this loop.
        for (uint32_t e = 0; e < param.options.size(); ++e) {
            ffgl::ElementQuery query{i, e};
            const char* element = static_cast<const char*>(
                Module().Call(ffgl::kGetParameterElementName, &query).PointerValue);
            ASSERT_NE(element, nullptr);
            EXPECT_STREQ(element, param.options[e]);
            EXPECT_EQ(
                FloatFromBits(Module().Call(ffgl::kGetParameterElementValue, &query).UIntValue),
                static_cast<float>(e));
        }
        // The 'x' is a marker: the call must succeed and yet leave it in place. Starting from an
        // empty buffer would not tell an untouched buffer from one that received an empty string.
        char group[8] = {'x'};
        ffgl::GetStringStruct groupQuery{i, group, sizeof(group) - 1};
        EXPECT_EQ(Module().Call(ffgl::kGetParamGroup, &groupQuery).UIntValue, ffgl::kSuccess);
        EXPECT_EQ(group[0], 'x') << "groups are empty: nothing is written";
    }
    EXPECT_EQ(NameOf(22), "<null>");
    // Undoes the release at the top of the test, since the process is shared with tests that need
    // a context.
    hostkit::ProcessContext();
}

TEST(PluginParameters, NothingElseToDescribe) {
    EXPECT_EQ(Module().Call(ffgl::kGetPluginShortName).PointerValue, nullptr);
    // The size starts at 7 by 7 so that the zeros expected below can have come from the plugin
    // alone: it has to clear the size even though it answers failure.
    ffgl::ThumbnailInfo thumbnail{7, 7, nullptr};
    EXPECT_EQ(Module().Call(ffgl::kGetThumbnail, &thumbnail).UIntValue, ffgl::kFail);
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
    EXPECT_EQ(Module().CallWithValue(ffgl::kGetNumFileParameterExtensions, 0).UIntValue, 0u);
    ffgl::ElementQuery extension{0, 0};
    EXPECT_EQ(Module().Call(ffgl::kGetFileParameterExtension, &extension).PointerValue, nullptr);
    EXPECT_EQ(Module().CallWithValue(ffgl::kGetNumElementSeparators, 15).UIntValue, 0u);
    ffgl::ElementQuery separator{15, 0};
    EXPECT_EQ(Module().Call(ffgl::kGetSeparatorElementIndex, &separator).UIntValue, ffgl::kFail);
    EXPECT_EQ(Module().CallWithValue(ffgl::kGetParameterUsage, 0).UIntValue, 0u);
}

// Codes that take a structure, an instance or a valid index fail without one.
TEST(PluginBadInput, NullPointersUnknownCodesAndBadIndices) {
    // One call that has to be refused. With byValue set, the value is passed as a number;
    // otherwise the code gets a null pointer and the value is ignored.
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t value; // used when the code takes a number
        bool byValue;
    };
    const Case cases[] = {
        {"instantiate without a viewport", ffgl::kInstantiateGL, 0, false},
        {"range without a query", ffgl::kGetRange, 0, false},
        {"element name without a query", ffgl::kGetParameterElementName, 0, false},
        {"element value without a query", ffgl::kGetParameterElementValue, 0, false},
        {"display name without a query", ffgl::kGetParamDisplayName, 0, false},
        {"group without a query", ffgl::kGetParamGroup, 0, false},
        {"name past the end", ffgl::kGetParameterName, 22, true},
        {"default past the end", ffgl::kGetParameterDefault, 22, true},
        {"type past the end", ffgl::kGetParameterType, 1000, true},
        {"elements past the end", ffgl::kGetNumParameterElements, 22, true},
        {"visibility past the end", ffgl::kGetParameterVisibility, 22, true},
        {"legacy initialise", 1, 0, true},
        {"legacy process frame", 3, 0, true},
        {"legacy instantiate", 11, 0, true},
        {"unassigned code", 27, 0, true},
        {"code past the set", 52, 0, true},
        {"huge code", 0xFFFFFFF0u, 0, true},
        {"enable capability", ffgl::kEnablePluginCap, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ffgl::Mixed result =
            c.byValue ? Module().CallWithValue(c.code, c.value) : Module().Call(c.code, nullptr);
        // Codes that answer with a number fail with kFail, and those that answer with a pointer,
        // such as the parameter name, fail with null. The table mixes both kinds, so either form
        // is accepted here.
        EXPECT_TRUE(result.UIntValue == ffgl::kFail || result.PointerValue == nullptr);
    }
    // Every code on an instance fails without one.
    const uint32_t instanceCodes[] = {7, 8, 9, 16, 17, 19, 20, 21, 22, 23, 37, 38, 39, 40, 46};
    for (uint32_t code : instanceCodes) {
        // Stricter than the table above: without an instance the answer has to be kFail itself,
        // and a null or zero answer does not pass.
        EXPECT_EQ(Module().CallWithValue(code, 0).UIntValue, ffgl::kFail) << "code " << code;
    }
}

// Gives each test a fresh instance of its own, so values set in one test do not reach the next.
// The helpers wrap the calls that carry a parameter index and act on that instance.
class PluginInstanceTest : public GlTest {
  protected:
    // The base class goes first because instantiation needs a current GL context.
    void SetUp() override {
        GlTest::SetUp();
        ffgl::Viewport viewport{0, 0, 320, 180};
        instance = Module().Call(ffgl::kInstantiateGL, &viewport).PointerValue;
        ASSERT_NE(instance, nullptr);
        // A refused instantiation can also come back as the number kFail in place of the pointer.
        // That is not null, so both forms have to be ruled out before the instance is used.
        ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::kFail});
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the instance may still
        // be null here. It is released before the base class tears down, while the GL fixture is
        // still in place.
        if (instance != nullptr) {
            EXPECT_EQ(Module().Call(ffgl::kDeinstantiateGL, nullptr, instance).UIntValue,
                      ffgl::kSuccess);
        }
        GlTest::TearDown();
    }

    // A float travels as its bit pattern in the 32-bit integer member, not as a converted number:
    // 0.5 is sent as 0x3F000000. The pointer member, which shares the same storage, is cleared
    // first so that no stray bytes surround those four on a 64-bit build. The plugin's answer is
    // returned for the test to judge.
    uint32_t Set(uint32_t index, float value) {
        ffgl::SetParameterStruct set{};
        set.ParameterNumber = index;
        set.NewParameterValue.PointerValue = nullptr;
        set.NewParameterValue.UIntValue = BitsFromFloat(value);
        return Module().Call(ffgl::kSetParameter, &set, instance).UIntValue;
    }
    // Reverses the packing done by Set. A refused index would come back as the bits of kFail,
    // which decode to NaN, so a comparison with any expected number fails.
    float Get(uint32_t index) {
        return FloatFromBits(
            Module().CallWithValue(ffgl::kGetParameter, index, instance).UIntValue);
    }
    std::string Display(uint32_t index) {
        const char* text = static_cast<const char*>(
            Module().CallWithValue(ffgl::kGetParameterDisplay, index, instance).PointerValue);
        // The read stops at 16 bytes, because a text that fills the whole field may have no
        // terminator.
        return text != nullptr ? std::string(text, strnlen(text, 16)) : "<null>";
    }

    void* instance = nullptr;
};

TEST_F(PluginInstanceTest, ValuesKeepRealUnitsAndDefaults) {
    EXPECT_FLOAT_EQ(Get(2), 8.0f); // Max_Blobs default, in its own units
    // The fraction has to survive: a count such as Max_Blobs is kept as the float it was given,
    // with no rounding to a whole number.
    EXPECT_EQ(Set(2, 12.5f), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(Get(2), 12.5f);
    EXPECT_EQ(Set(2, 40.0f), ffgl::kSuccess); // stored unclamped
    EXPECT_FLOAT_EQ(Get(2), 40.0f);
    EXPECT_EQ(Set(22, 1.0f), ffgl::kFail);
    EXPECT_EQ(Module().CallWithValue(ffgl::kGetParameter, 22, instance).UIntValue, ffgl::kFail);
}

TEST_F(PluginInstanceTest, OptionBeyondItsElementsSelectsTheFirst) {
    // Pairs of value set and value read back. Blob_Source has four elements, so 3 is the last
    // valid one, and 4 is the first value to fall back to 0. Negative values and NaN fall back as
    // well, and each call still reports success.
    const std::pair<float, float> cases[] = {{1.0f, 1.0f},  {3.0f, 3.0f},  {4.0f, 0.0f},
                                             {17.0f, 0.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto& [value, selected] : cases) {
        EXPECT_EQ(Set(0, value), ffgl::kSuccess);
        EXPECT_EQ(Get(0), selected) << "set " << value;
    }
}

TEST_F(PluginInstanceTest, DisplayStaysInsideSixteenBytes) {
    // The expected texts are beginnings, not whole strings. Written out in full, 3.0e38 has 39
    // digits before the decimal point, far more than the field holds, so its first eight digits
    // are compared. Infinities and NaN have to be accepted as values and shown as words.
    const std::pair<float, const char*> cases[] = {{0.5f, "0.500000"},
                                                   {INFINITY, "inf"},
                                                   {-INFINITY, "-inf"},
                                                   {NAN, "nan"},
                                                   {3.0e38f, "30000000"}};
    for (const auto& [value, prefix] : cases) {
        ASSERT_EQ(Set(1, value), ffgl::kSuccess);
        const std::string shown = Display(1);
        EXPECT_LE(shown.size(), 16u);
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // "starts with" test.
        EXPECT_EQ(shown.rfind(prefix, 0), 0u) << shown;
    }
    EXPECT_EQ(Module().CallWithValue(ffgl::kGetParameterDisplay, 22, instance).UIntValue,
              ffgl::kFail);
}

TEST_F(PluginInstanceTest, HostStateCodes) {
    double time = 12.5;
    EXPECT_EQ(Module().Call(ffgl::kSetTime, &time, instance).UIntValue, ffgl::kSuccess);
    ffgl::BeatInfo beat{128.0f, 0.25f};
    EXPECT_EQ(Module().Call(ffgl::kSetBeatInfo, &beat, instance).UIntValue, ffgl::kSuccess);
    ffgl::Viewport resized{0, 0, 640, 360};
    EXPECT_EQ(Module().Call(ffgl::kResize, &resized, instance).UIntValue, ffgl::kSuccess);
    EXPECT_EQ(Module().Call(ffgl::kConnect, nullptr, instance).UIntValue, ffgl::kSuccess);
    EXPECT_EQ(Module().Call(ffgl::kDisconnect, nullptr, instance).UIntValue, ffgl::kSuccess);
    ffgl::HostInfo host{"test host", "1.0"};
    EXPECT_EQ(Module().Call(ffgl::kSetHostInfo, &host, instance).UIntValue, ffgl::kSuccess);
    EXPECT_EQ(Module().CallWithValue(ffgl::kSetSampleRate, 48000, instance).UIntValue,
              ffgl::kSuccess);
    // The effect has a single input: input 0 answers 1, and input 1 is past the end and fails.
    EXPECT_EQ(Module().CallWithValue(ffgl::kGetInputStatus, 0, instance).UIntValue, 1u);
    EXPECT_EQ(Module().CallWithValue(ffgl::kGetInputStatus, 1, instance).UIntValue, ffgl::kFail);
    // The count starts at 5 with no array behind it. The plugin has to set it to 0 and must not
    // write any event through the null pointer.
    ffgl::GetParameterEventsStruct events{5, nullptr};
    EXPECT_EQ(Module().Call(ffgl::kGetParameterEvents, &events, instance).UIntValue,
              ffgl::kSuccess);
    EXPECT_EQ(events.numEvents, 0u);
    EXPECT_EQ(Module().Call(ffgl::kEnablePluginCap, nullptr, instance).UIntValue, ffgl::kFail);
    // The same query as in the description test, this time answered by a live instance.
    EXPECT_EQ(DisplayNameOf(11, instance), "Studio 3D");
    // Null structures on an instance.
    for (uint32_t code : {8u, 17u, 20u, 23u, 38u, 39u, 46u}) {
        EXPECT_EQ(Module().Call(code, nullptr, instance).UIntValue, ffgl::kFail) << "code " << code;
    }
}

TEST(PluginLifecycle, InstantiateAndDeinstantiateRepeatedly) {
    hostkit::ProcessContext();
    // Several rounds in one process show that a released instance does not stop the next one from
    // being made.
    for (int round = 0; round < 3; ++round) {
        ffgl::Viewport viewport{0, 0, 64, 64};
        void* instance = Module().Call(ffgl::kInstantiateGL, &viewport).PointerValue;
        ASSERT_NE(instance, nullptr);
        ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::kFail});
        EXPECT_EQ(Module().Call(ffgl::kDeinstantiateGL, nullptr, instance).UIntValue,
                  ffgl::kSuccess);
    }
    // Comes after the last instance has been released, so nothing is still in use when the plugin
    // deinitialises.
    EXPECT_EQ(Module().Call(ffgl::kDeinitialise).UIntValue, ffgl::kSuccess);
    // Describing works again after deinitialise: the prototype is rebuilt on demand.
    EXPECT_EQ(Module().Call(ffgl::kGetNumParameters).UIntValue, 22u);
    // GL keeps an error until it is asked for, so one query at the end also reveals an error
    // raised in an earlier round.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A host that calls from a thread where no GL context is current: instantiation and frames
// answer failure, nothing crashes, and back on the context's thread the instance draws.
TEST(PluginLifecycle, CallsWithoutACurrentContextFailCleanly) {
    hostkit::ProcessContext();
    HostHarness host(64, 36, 64, 36);
    ASSERT_TRUE(host.Instantiate());
    ASSERT_EQ(host.Frame(0.0), ffgl::kSuccess);
    // The answers live outside the thread and are checked after it has been joined, so the two
    // threads never touch them at the same time.
    ffgl::Mixed instantiated{};
    ffgl::Mixed processed{};
    // A GL context is current per thread, so a new thread starts with none, while the main thread
    // keeps its own. The second call uses the instance made there, which shows that a live
    // instance refuses the frame too.
    std::thread([&] {
        ffgl::Viewport viewport{0, 0, 64, 36};
        instantiated = Module().Call(ffgl::kInstantiateGL, &viewport);
        processed = Module().Call(ffgl::kProcessOpenGL, host.FrameRecord(), host.Instance());
    }).join();
    EXPECT_TRUE(hostkit::FailedPointer(instantiated));
    EXPECT_TRUE(hostkit::Failed(processed));
    // The refused frame must not have damaged the instance: the next one on the context's own
    // thread has to succeed.
    EXPECT_EQ(host.Frame(1.0 / 60.0), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
