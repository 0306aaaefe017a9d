// The live player's parts that need no window: what each key does, how the arrows move each
// kind of parameter, the preset slots' files, the frame queue's counting and the snapshot's
// choice of name.

#include "tests/render/render_test_support.h"
#include "tools/qv-render/live_frame_queue.h"
#include "tools/qv-render/live_keys.h"
#include "tools/qv-render/live_parameters.h"
#include "tools/qv-render/live_snapshot.h"
#include "tools/qv-render/preset_slots.h"
#include "tools/qv-render/render_error.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using qvrender::LiveCommand;
using rendertest::TempFolder;

// One key press and the action it must give. A slot of -1 means that the action concerns no slot,
// and fine is set for the small arrow steps.
struct KeyCase {
    const char* name;
    int key;
    int mods;
    bool repeated;
    LiveCommand command;
    bool fine;
    int slot;
};

// Shift makes an arrow step fine but turns Tab backwards, with fine left false. A held arrow keeps
// stepping, while a held digit does nothing after its first press.
const KeyCase kKeyCases[] = {
    {"Tab", GLFW_KEY_TAB, 0, false, LiveCommand::kNextParameter, false, -1},
    {"ShiftTab", GLFW_KEY_TAB, GLFW_MOD_SHIFT, false, LiveCommand::kPreviousParameter, false, -1},
    {"Up", GLFW_KEY_UP, 0, false, LiveCommand::kIncrease, false, -1},
    {"RightHeld", GLFW_KEY_RIGHT, 0, true, LiveCommand::kIncrease, false, -1},
    {"ShiftDown", GLFW_KEY_DOWN, GLFW_MOD_SHIFT, false, LiveCommand::kDecrease, true, -1},
    {"Left", GLFW_KEY_LEFT, 0, false, LiveCommand::kDecrease, false, -1},
    {"Digit", GLFW_KEY_7, 0, false, LiveCommand::kRecallSlot, false, 7},
    {"KeypadDigit", GLFW_KEY_KP_0, 0, false, LiveCommand::kRecallSlot, false, 0},
    {"CtrlDigit", GLFW_KEY_3, GLFW_MOD_CONTROL, false, LiveCommand::kStoreSlot, false, 3},
    {"DigitHeldDoesNotRepeat", GLFW_KEY_3, 0, true, LiveCommand::kNone, false, -1},
    {"Space", GLFW_KEY_SPACE, 0, false, LiveCommand::kPause, false, -1},
    {"S", GLFW_KEY_S, 0, false, LiveCommand::kSnapshot, false, -1},
    {"F", GLFW_KEY_F, 0, false, LiveCommand::kFullscreen, false, -1},
    {"H", GLFW_KEY_H, 0, false, LiveCommand::kOverlay, false, -1},
    {"Q", GLFW_KEY_Q, 0, false, LiveCommand::kQuit, false, -1},
    {"Escape", GLFW_KEY_ESCAPE, 0, false, LiveCommand::kQuit, false, -1},
    {"CtrlQIsTheDesktops", GLFW_KEY_Q, GLFW_MOD_CONTROL, false, LiveCommand::kNone, false, -1},
    {"Unbound", GLFW_KEY_X, 0, false, LiveCommand::kNone, false, -1},
};

class LiveKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LiveKeys, DoWhatTheHelpSays) {
    const KeyCase& c = GetParam();
    const qvrender::LiveAction action = qvrender::ActionForKey(c.key, c.mods, c.repeated);
    EXPECT_EQ(action.command, c.command);
    EXPECT_EQ(action.fine, c.fine);
    EXPECT_EQ(action.slot, c.slot);
}

INSTANTIATE_TEST_SUITE_P(Table, LiveKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The defaults describe a parameter running from 0 to 1 and starting at 0; options stay empty and
// are filled in by the caller where the kind needs them.
hostkit::ParameterDescription Parameter(uint32_t index, const char* name, uint32_t type,
                                        float min = 0.0f, float max = 1.0f,
                                        float defaultValue = 0.0f) {
    hostkit::ParameterDescription parameter;
    parameter.index = index;
    parameter.name = name;
    parameter.type = type;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultValue = defaultValue;
    return parameter;
}

// FFGL's kinds: a number 0..10, a text the keys skip, an option of three, a boolean, an
// integer.
std::vector<hostkit::ParameterDescription> SomeParameters() {
    std::vector<hostkit::ParameterDescription> parameters = {
        Parameter(0, "Amount", 10, 0.0f, 10.0f, 5.0f), Parameter(1, "Caption", 100),
        Parameter(2, "Scope", 11), Parameter(3, "Trails", 0),
        Parameter(4, "Count", 13, 0.0f, 3.0f)};
    // The option values equal their positions in the list, so Scope starts on Motion, the entry
    // for its default of 0.
    parameters[2].options = {{"Motion", 0.0f}, {"Bright", 1.0f}, {"Very bright", 2.0f}};
    return parameters;
}

// The round is Amount, Scope, Trails, Count and back to Amount; Caption is passed over, and going
// back from the first lands on the last.
TEST(LiveParameters, TabSkipsWhatTheKeysCannotChangeAndGoesRound) {
    qvrender::LiveParameters parameters(SomeParameters(), {});
    EXPECT_EQ(parameters.Chosen().name, "Amount");
    parameters.Choose(1);
    EXPECT_EQ(parameters.Chosen().name, "Scope"); // past the text
    parameters.Choose(1);
    parameters.Choose(1);
    EXPECT_EQ(parameters.Chosen().name, "Count");
    parameters.Choose(1);
    EXPECT_EQ(parameters.Chosen().name, "Amount");
    parameters.Choose(-1);
    EXPECT_EQ(parameters.Chosen().name, "Count");
}

TEST(LiveParameters, ArrowsStepEachKindAsItTakesValues) {
    qvrender::LiveParameters parameters(SomeParameters(), {});
    // Empties the list of changes first, so that the later check sees only what the steps below
    // did.
    parameters.TakeChanged();
    // The range is 10, so a normal step adds 0.5 to the default of 5 and a fine one then takes off
    // 0.05.
    parameters.Step(1, false); // a twentieth of the range
    EXPECT_FLOAT_EQ(parameters.Value(0), 5.5f);
    parameters.Step(-1, true); // a two-hundredth
    EXPECT_FLOAT_EQ(parameters.Value(0), 5.45f);
    // Thirty more steps of 0.5 would reach 20.45, well past the maximum, so the clamp is sure to
    // be met.
    for (int i = 0; i < 30; ++i) {
        parameters.Step(1, false);
    }
    EXPECT_FLOAT_EQ(parameters.Value(0), 10.0f); // clamped
    // Many steps moved the same parameter, yet its index is listed once.
    EXPECT_EQ(parameters.TakeChanged(), std::vector<size_t>{0});
    parameters.Step(1, false);
    EXPECT_TRUE(parameters.TakeChanged().empty()); // at the top already: nothing to send

    parameters.Choose(1); // Scope: options go round both ways
    parameters.Step(-1, false);
    EXPECT_EQ(parameters.Shown(2), "Very bright");
    parameters.Step(1, false);
    EXPECT_EQ(parameters.Shown(2), "Motion");
    parameters.Choose(1); // Trails flips either way
    parameters.Step(-1, false);
    EXPECT_EQ(parameters.Shown(3), "on");
    parameters.Choose(1); // Count moves by whole numbers, fine or not
    // A fine step on a range of 3 would be a small fraction; an integer must still move by a whole
    // 1.
    parameters.Step(1, true);
    EXPECT_FLOAT_EQ(parameters.Value(4), 1.0f);
}

// Takes settings to text and back. Caption, a text, is left out of the assignments, while Count
// appears with its default although it was never set.
TEST(LiveParameters, AssignmentsGoBackThroughSetUnchanged) {
    const auto described = SomeParameters();
    qvrender::LiveParameters parameters(
        described,
        qvrender::ParseSettings({"Amount=3.3", "Scope=Very bright", "Trails=on"}, described));
    const std::vector<std::string> assignments = parameters.AsAssignments();
    EXPECT_EQ(assignments, (std::vector<std::string>{"Amount=3.3", "Scope=Very bright", "Trails=on",
                                                     "Count=0"}));
    qvrender::LiveParameters fresh(described, {});
    fresh.Apply(qvrender::ParseSettings(assignments, described));
    for (size_t i = 0; i < described.size(); ++i) {
        // Exact equality is meant: the text must hold enough digits for 3.3 to parse to the same
        // float again.
        EXPECT_EQ(fresh.Value(i), parameters.Value(i)) << described[i].name;
    }
}

// A ramp is spread from the first to the last frame, and live playing has no last frame, so it
// must be refused with a RenderError.
TEST(LiveParameters, RefuseARampThatHasNoClipToRunOver) {
    const auto described = SomeParameters();
    EXPECT_THROW(
        qvrender::LiveParameters(described, qvrender::ParseSettings({"Amount=1..9"}, described)),
        qvrender::RenderError);
}

// A file that cannot be opened gives an empty string rather than an exception, so comparing it
// with expected text simply fails.
std::string Contents(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(PresetSlots, StoreAsSetLinesAndLoadThemBack) {
    TempFolder folder;
    const qvrender::PresetSlots slots(folder.File("slots"), "Quor Vantile");
    // A slot that was never stored is an empty result, not an error.
    EXPECT_FALSE(slots.Load(4).has_value());
    slots.Store(4, {"Amount=2", "Scope=Very bright"});
    // A setting with a space is quoted so that it stays one argument; Load takes off the quotes
    // and the option name and skips the comment line.
    EXPECT_EQ(Contents(slots.PathOf(4)), "# qv-render preset slot 4 for Quor Vantile\n"
                                         "--set Amount=2\n"
                                         "--set \"Scope=Very bright\"\n");
    EXPECT_EQ(*slots.Load(4), (std::vector<std::string>{"Amount=2", "Scope=Very bright"}));
    slots.Store(4, {"Amount=3"}); // its own earlier file is replaced
    EXPECT_EQ(*slots.Load(4), std::vector<std::string>{"Amount=3"});
}

// The slots sit directly in the temporary folder here, so that its listing would show a stray file
// after the refused store.
TEST(PresetSlots, LeaveAFileTheyDidNotWriteAlone) {
    TempFolder folder;
    const qvrender::PresetSlots slots(folder.Path(), "Quor Vantile");
    std::ofstream(slots.PathOf(2)) << "my notes\n";
    EXPECT_THROW(slots.Store(2, {"Amount=1"}), qvrender::RenderError);
    EXPECT_EQ(Contents(slots.PathOf(2)), "my notes\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"slot-2.txt"}); // no temporary left
}

TEST(PresetSlots, LiveInTheUsersConfigurationByDefault) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before the variable is changed, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string before = saved != nullptr ? saved : "";
    setenv("XDG_CONFIG_HOME", "/somewhere", 1);
    EXPECT_EQ(qvrender::DefaultSlotFolder("Quor Vantile"),
              "/somewhere/qv-render/slots/Quor_Vantile");
    // An unset variable is not the same as an empty one, so it is removed again instead of being
    // set to an empty string.
    if (saved != nullptr) {
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

// The time doubles as the frame's identity, which lets the queue test tell which frame it was
// handed.
qvrender::SourceFrame FrameAt(double time) {
    qvrender::SourceFrame frame;
    frame.picture.Resize(2, 2);
    frame.time = time;
    return frame;
}

TEST(LiveFrameQueue, HandsOutTheNewestAndCountsEveryFrameThatPiledUp) {
    qvrender::LiveFrameQueue queue;
    qvrender::SourceFrame taken;
    EXPECT_FALSE(queue.TakeNewest(taken));
    for (int i = 0; i < 5; ++i) { // a full queue pushes its oldest out
        qvrender::SourceFrame frame = FrameAt(i);
        queue.Push(frame);
    }
    ASSERT_TRUE(queue.TakeNewest(taken));
    EXPECT_EQ(taken.time, 4.0);
    EXPECT_EQ(queue.Pushed(), 5);
    // With three pushed out, the queue held frames 3 and 4. Taking 4 passes over 3, so the five
    // pushed are four dropped and one taken.
    EXPECT_EQ(queue.Dropped(), 4);         // three pushed out, one passed over by the newest
    EXPECT_FALSE(queue.TakeNewest(taken)); // nothing new: the caller shows its frame again
    qvrender::SourceFrame next = FrameAt(5);
    queue.Push(next);
    ASSERT_TRUE(queue.TakeNewest(taken));
    EXPECT_EQ(taken.time, 5.0);
    // The next frame was alone in the queue, so taking it adds nothing to the dropped count.
    EXPECT_EQ(queue.Dropped(), 4);
}

TEST(LiveSnapshot, TakesTheFirstFreeNameAndNeverReplacesAFile) {
    TempFolder folder;
    // Occupies the first name, so the search must go on to 0002; the second snapshot then finds
    // that one taken as well.
    std::ofstream(folder.File("qv-live-0001.png")) << "someone's";
    hostkit::Picture picture;
    picture.Resize(4, 2);
    EXPECT_EQ(qvrender::SaveSnapshot(picture, folder.Path()), folder.File("qv-live-0002.png"));
    EXPECT_EQ(qvrender::SaveSnapshot(picture, folder.Path()), folder.File("qv-live-0003.png"));
    EXPECT_EQ(Contents(folder.File("qv-live-0001.png")), "someone's");
}

} // namespace
