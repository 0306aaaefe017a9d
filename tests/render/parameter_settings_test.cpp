// --set resolved against parameter descriptions, without a module: units, options by label
// or index, ramps, and the messages for each mistake.

#include "tools/qv-render/parameter_settings.h"
#include "tools/qv-render/render_error.h"

#include <gtest/gtest.h>

namespace qvrender {
namespace {

// Feeds NAME=VALUE strings to ParseSettings against a hand-built list of six parameters, then
// checks the resolved index, ends and text, or the error. The list mixes options, a bounded
// number, a boolean and a text, so that each way of reading a value is met. Two tables cover
// single assignments, good and bad, and the later tests sample ValueAt as progress goes from 0 to
// 1. The order of the list matters: the expected indices and the unknown-name message both depend
// on it.
std::vector<hostkit::ParameterDescription> Parameters() {
    hostkit::ParameterDescription source;
    source.index = 0;
    source.name = "Blob_Source";
    source.type = ffgl::kTypeOption;
    source.options = {{"Motion", 0.0f}, {"Bright", 1.0f}, {"Person", 2.0f}};
    hostkit::ParameterDescription threshold;
    threshold.index = 1;
    threshold.name = "Threshold";
    threshold.type = ffgl::kTypeStandard;
    threshold.min = 0.02f;
    threshold.max = 0.98f;
    hostkit::ParameterDescription scale;
    scale.index = 2;
    scale.name = "Render_Scale";
    scale.type = ffgl::kTypeOption;
    scale.options = {{"Auto", 0.0f}, {"Full", 1.0f}, {"75%", 2.0f}, {"50%", 3.0f}};
    hostkit::ParameterDescription
        numbered; // labels that look like indices, with values of their own
    numbered.index = 3;
    numbered.name = "Taps";
    numbered.type = ffgl::kTypeOption;
    // Label, position and value all disagree here, so a mix-up shows. "Taps=1" matches the label
    // "1" and gives 30, where position 1 would give 20; "Taps=0" matches no label, so position 0
    // gives 10.
    numbered.options = {{"4", 10.0f}, {"2", 20.0f}, {"1", 30.0f}};
    hostkit::ParameterDescription toggle;
    toggle.index = 4;
    toggle.name = "Freeze";
    // No range is set, which the 1e39 case and the ramp from -1e30 further down rely on.
    toggle.type = 0; // boolean
    hostkit::ParameterDescription caption;
    caption.index = 5;
    caption.name = "Caption";
    caption.type = 100; // text
    return {source, threshold, scale, numbered, toggle, caption};
}

// A plain value is a ramp that stands still, so from and to are equal for it.
struct ValueCase {
    const char* name;
    const char* assignment;
    uint32_t index;
    float from;
    float to;
};

class SettingValues : public ::testing::TestWithParam<ValueCase> {};

// The assignment is parsed alone, so exactly one setting must come back, and its index shows that
// the name reached the right parameter.
TEST_P(SettingValues, ResolveToTheParametersValues) {
    const ValueCase& c = GetParam();
    const auto settings = ParseSettings({c.assignment}, Parameters());
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].parameter.index, c.index);
    EXPECT_FLOAT_EQ(settings[0].from, c.from);
    EXPECT_FLOAT_EQ(settings[0].to, c.to);
}

// "50%" is the label at position 3 of Render_Scale, so it and "3" must both give 3. In "blob
// source" the space stands where the real name has an underscore.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingValues,
    ::testing::Values(ValueCase{"NumberInItsUnits", "Threshold=0.5", 1, 0.5f, 0.5f},
                      ValueCase{"RangeEnds", "Threshold=0.02..0.98", 1, 0.02f, 0.98f},
                      ValueCase{"OptionLabel", "Blob_Source=Bright", 0, 1.0f, 1.0f},
                      ValueCase{"OptionLabelAnyCase", "Blob_Source=person", 0, 2.0f, 2.0f},
                      ValueCase{"OptionIndex", "Render_Scale=3", 2, 3.0f, 3.0f},
                      ValueCase{"OptionLabelWithPercent", "Render_Scale=50%", 2, 3.0f, 3.0f},
                      ValueCase{"LabelWinsOverIndex", "Taps=1", 3, 30.0f, 30.0f},
                      ValueCase{"IndexWhereNoLabelMatches", "Taps=0", 3, 10.0f, 10.0f},
                      ValueCase{"OptionRamp", "Blob_Source=Motion..Person", 0, 0.0f, 2.0f},
                      ValueCase{"NameIgnoringCaseAndSpaces", "blob source=Bright", 0, 1.0f, 1.0f},
                      ValueCase{"BooleanWord", "Freeze=on", 4, 1.0f, 1.0f},
                      ValueCase{"BooleanNumber", "Freeze=0", 4, 0.0f, 0.0f}),
    [](const auto& test) { return std::string(test.param.name); });

// The message is the whole expected text, not a part of it.
struct MistakeCase {
    const char* name;
    const char* assignment;
    const char* message;
};

class SettingMistakes : public ::testing::TestWithParam<MistakeCase> {};

// Since the text is compared in full, a change of wording, of a range or of the parameter list has
// to be made in the table as well.
TEST_P(SettingMistakes, SayWhatWouldHaveBeenAccepted) {
    const MistakeCase& c = GetParam();
    try {
        ParseSettings({c.assignment}, Parameters());
        FAIL() << "accepted " << c.assignment;
    } catch (const RenderError& error) {
        EXPECT_STREQ(error.what(), c.message);
    }
}

// Both ends of a ramp are checked: in "0.5..1" the start is fine but 1 is above 0.98.
// "Render_Scale=4" is one past the last position, 3. Out-of-range values are quoted as the user
// typed them, so 1e39 stays 1e39.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingMistakes,
    ::testing::Values(
        MistakeCase{"NoEquals", "Threshold", "--set needs NAME=VALUE, not 'Threshold'"},
        MistakeCase{"UnknownName", "Treshold=1",
                    "unknown parameter 'Treshold'; the effect's parameters are: Blob_Source, "
                    "Threshold, Render_Scale, Taps, Freeze, Caption"},
        MistakeCase{"NotANumber", "Threshold=lots", "Threshold needs a number, not 'lots'"},
        MistakeCase{"TrailingJunk", "Threshold=0.5x", "Threshold needs a number, not '0.5x'"},
        MistakeCase{"BelowTheRange", "Threshold=0",
                    "Threshold takes values from 0.02 to 0.98; 0 is outside"},
        MistakeCase{"RampEndOutsideTheRange", "Threshold=0.5..1",
                    "Threshold takes values from 0.02 to 0.98; 1 is outside"},
        MistakeCase{"UnknownLabel", "Blob_Source=Dim",
                    "'Dim' is not an option of Blob_Source; its options are: Motion, Bright, "
                    "Person (or their indices 0 to 2)"},
        MistakeCase{"IndexPastTheEnd", "Render_Scale=4",
                    "'4' is not an option of Render_Scale; its options are: Auto, Full, 75%, "
                    "50% (or their indices 0 to 3)"},
        MistakeCase{"BooleanWordUnknown", "Freeze=maybe",
                    "Freeze needs a number or on/off, not 'maybe'"},
        // A double past a float's range narrows to infinity; without a range nothing else
        // stops it.
        MistakeCase{"NumberPastAFloat", "Freeze=1e39",
                    "Freeze takes numbers from -3.40282e+38 to 3.40282e+38; 1e39 is outside"}),
    [](const auto& test) { return std::string(test.param.name); });

// The value holds both ".." and a second "=": only the first "=" separates name from value, and
// the dots make no ramp in a text.
TEST(ParameterSetting, TextIsPassedAsWritten) {
    const auto settings = ParseSettings({"Caption=a..b = c"}, Parameters());
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].text, "a..b = c");
}

// The two spellings differ in case but name one parameter, so they must merge into one setting
// rather than give two.
TEST(ParameterSetting, LaterSettingOfTheSameParameterWins) {
    const auto again = ParseSettings({"Threshold=0.5", "threshold=0.7"}, Parameters());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_FLOAT_EQ(again[0].from, 0.7f);
}

// Halfway from 0.1 to 0.9 is 0.5. The option ramp runs from 0 to 2 and goes to the nearest entry:
// progress 0.2 gives 0.4 and so 0, 0.4 gives 0.8 and so 1, 0.9 gives 1.8 and so 2.
TEST(ParameterSetting, RampIsLinearAndOptionsSnapToEntries) {
    const auto settings =
        ParseSettings({"Threshold=0.1..0.9", "Blob_Source=Motion..Person"}, Parameters());
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_FLOAT_EQ(settings[0].ValueAt(0.0), 0.1f);
    EXPECT_FLOAT_EQ(settings[0].ValueAt(0.5), 0.5f);
    EXPECT_FLOAT_EQ(settings[0].ValueAt(1.0), 0.9f);
    EXPECT_FLOAT_EQ(settings[0].ValueAt(2.0), 0.9f) << "clamped past the end";
    EXPECT_FLOAT_EQ(settings[1].ValueAt(0.2), 0.0f);
    EXPECT_FLOAT_EQ(settings[1].ValueAt(0.4), 1.0f);
    EXPECT_FLOAT_EQ(settings[1].ValueAt(0.9), 2.0f);
}

// Ends far apart in magnitude: the small end must not be lost in the large one's rounding.
TEST(ParameterSetting, RampStartsAndEndsExactlyWhereSet) {
    // With from + (to - from) * progress the difference rounds to 1e30, even in a double, and
    // progress 1 would give 0 instead of 3e10.
    const auto settings = ParseSettings({"Freeze=-1e30..3e10"}, Parameters());
    ASSERT_EQ(settings.size(), 1u);
    // Exact comparison on purpose: EXPECT_FLOAT_EQ would let an end be off by a few rounding
    // steps.
    EXPECT_EQ(settings[0].ValueAt(0.0), -1e30f);
    EXPECT_EQ(settings[0].ValueAt(1.0), 3e10f);
    // Between the ends only the bounds are checked, so rounding may move a value but not push it
    // outside the ramp.
    for (double progress : {0.25, 0.5, 0.999}) {
        const float value = settings[0].ValueAt(progress);
        EXPECT_TRUE(value >= -1e30f && value <= 3e10f) << progress << ": " << value;
    }
}

} // namespace
} // namespace qvrender
