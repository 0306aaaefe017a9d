// The tracks output without GL or a network: how a "QV_TUIO" setting is read, the bundle
// both ways, and the switch's schedule against a made-up clock, environment and files.

#include "effect/tuio_bundle.h"
#include "effect/tuio_bundle_writer.h"
#include "effect/tuio_switch.h"
#include "effect/tuio_target.h"
#include "tests/support/fake_outside_world.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {

// One setting and what it must split into. `name` becomes the end of the test's name, so it has to
// be unique and keep to letters, digits and underscores.
struct TargetCase {
    const char* name;
    const char* setting;
    const char* host; // nullptr: refused
    const char* port;
};

class TuioTargetTest : public testing::TestWithParam<TargetCase> {};

// Splitting has two outcomes: both parts and no complaint looked at, or no parts and a non-empty
// `problem` that says why.
TEST_P(TuioTargetTest, ReadsOnlyWellFormedSettings) {
    const TargetCase& c = GetParam();
    std::string problem;
    const std::optional<TuioTargetText> parts = SplitTuioTarget(c.setting, problem);
    if (c.host == nullptr) {
        // The streamed text is evaluated only when the expectation fails, that is when `parts`
        // holds a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(parts) << parts->host << " " << parts->port;
        EXPECT_FALSE(problem.empty());
        return;
    }
    // Must stop the test here: the next two lines dereference `parts`.
    ASSERT_TRUE(parts) << problem;
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TuioTargetTest,
    testing::Values(TargetCase{"PortAlone", "3333", "127.0.0.1", "3333"},
                    TargetCase{"HostAndPort", "192.168.1.20:3333", "192.168.1.20", "3333"},
                    TargetCase{"Name", "stage-pc.local:9000", "stage-pc.local", "9000"},
                    TargetCase{"Ipv6", "[::1]:3333", "::1", "3333"},
                    TargetCase{"SpacesAround", "  localhost:3333 \r\n", "localhost", "3333"},
                    TargetCase{"HighestPort", "65535", "127.0.0.1", "65535"},
                    TargetCase{"Empty", "", nullptr, nullptr},
                    TargetCase{"PortZero", "0", nullptr, nullptr},
                    TargetCase{"PortTooHigh", "host:65536", nullptr, nullptr},
                    TargetCase{"LeadingZero", "host:03333", nullptr, nullptr},
                    TargetCase{"SignedPort", "host:+3333", nullptr, nullptr},
                    TargetCase{"NoPort", "host:", nullptr, nullptr},
                    TargetCase{"NoHost", ":3333", nullptr, nullptr},
                    TargetCase{"Ipv6WithoutBrackets", "::1:3333", nullptr, nullptr},
                    TargetCase{"SpaceInside", "my host:3333", nullptr, nullptr},
                    TargetCase{"ShellCharacters", "$(reboot):3333", nullptr, nullptr},
                    TargetCase{"PathLike", "../x:3333", nullptr, nullptr},
                    TargetCase{"Url", "osc.udp://host:3333", nullptr, nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

// Goes one step past splitting: the text has to end up as a socket address that can be used
// directly.
TEST(TuioTarget, ResolvesNumericAddressesWithoutTheNameService) {
    const TuioTargetReading reading = ReadTuioTarget("127.0.0.1:3333");
    ASSERT_TRUE(reading.target) << reading.problem;
    // The family is checked before the cast: only an AF_INET address may be read as a sockaddr_in.
    ASSERT_EQ(reading.target->address.ss_family, AF_INET);
    const auto* address = reinterpret_cast<const sockaddr_in*>(&reading.target->address);
    // Port and address are stored in network byte order, so both are turned round before they are
    // compared with host-order numbers.
    EXPECT_EQ(ntohs(address->sin_port), 3333);
    EXPECT_EQ(ntohl(address->sin_addr.s_addr), INADDR_LOOPBACK);
}

// Builds a bundle from a frame and parses it again; what comes out must equal what went in, field
// by field.
TEST(TuioBundle, ComesBackAsItWent) {
    TuioFrame frame;
    frame.source = "QuorVantile@stage/2";
    frame.sequence = 41;
    // The first blob's nine figures all differ, so two fields swapped on the way would show up.
    frame.blobs = {{7, 0.25f, 0.75f, 0.1f, 0.2f, 0.5f, -0.5f, 1.5f, 0.4f},
                   {9, 0.5f, 0.5f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 1.0f}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildTuioBundle(frame, bytes));
    const std::optional<TuioFrame> back = ParseTuioBundle(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->source, frame.source);
    EXPECT_EQ(back->sequence, 41);
    // Has to hold before the loop indexes both blobs of `back`.
    ASSERT_EQ(back->blobs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const TuioBlob& a = frame.blobs[i];
        const TuioBlob& b = back->blobs[i];
        EXPECT_EQ(b.id, a.id);
        // The floats are compared for equality, not nearness: the trip through the bundle may not
        // round them.
        EXPECT_EQ(b.x, a.x);
        EXPECT_EQ(b.y, a.y);
        EXPECT_EQ(b.width, a.width);
        EXPECT_EQ(b.height, a.height);
        EXPECT_EQ(b.velocityX, a.velocityX);
        EXPECT_EQ(b.velocityY, a.velocityY);
        EXPECT_EQ(b.age, a.age);
        EXPECT_EQ(b.fade, a.fade);
    }
}

// A frame without blobs is still worth a bundle: building it succeeds, and parsing it gives a
// frame with an empty list rather than a failure.
TEST(TuioBundle, NoTracksIsAnEmptyAliveList) {
    TuioFrame frame;
    frame.source = "QuorVantile@stage/1";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildTuioBundle(frame, bytes));
    const std::optional<TuioFrame> back = ParseTuioBundle(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->blobs.empty());
}

// The Windows module writes its bundles without liblo: the very bytes liblo writes, for
// sources of every length modulo four (padding), no tracks, one and sixteen, and figures of
// every sign and size.
TEST(TuioBundle, WrittenWithoutLibloToTheSameBytes) {
    std::vector<TuioFrame> frames;
    for (const char* source :
         {"", "Q", "QuorVantile@stage/1", "QuorVantile@a/12", "QuorVantile@stage-left.example/3"}) {
        TuioFrame frame;
        frame.source = source;
        // Taken before the push, so the five frames get -1, 999, 1999, 2999 and 3999: one negative
        // number among them.
        frame.sequence = static_cast<int32_t>(frames.size()) * 1000 - 1;
        frames.push_back(frame);
    }
    // Only frames 1 and 2 get blobs; the other three keep their empty lists and cover the bundle
    // without tracks.
    frames[1].blobs = {{7, 0.25f, 0.75f, 0.1f, 0.2f, 0.5f, -0.5f, 1.5f, 0.4f}};
    for (int32_t id = 1; id <= 16; ++id) {
        const float f = static_cast<float>(id);
        // The ids go up to 16 * 1000003 = 16000048, which still fits 32 bits. The floats range
        // from the tiny 1e-30 to 3.0e38, close to the largest a float holds, with negative ones
        // down to -16000000.
        frames[2].blobs.push_back(
            {id * 1000003, f / 17, 1 - f / 17, f * 1e-3f, 1e-30f, -f * 1e6f, 3.0e38f, f, 1 / f});
    }
    for (const TuioFrame& frame : frames) {
        SCOPED_TRACE("source '" + frame.source + "', " + std::to_string(frame.blobs.size()) +
                     " tracks");
        std::vector<uint8_t> liblo;
        std::vector<uint8_t> written = {1, 2, 3}; // replaced, not appended to
        ASSERT_TRUE(BuildTuioBundle(frame, liblo));
        ASSERT_TRUE(WriteTuioBundle(frame, written));
        EXPECT_EQ(written, liblo);
    }
}

// Starts from a bundle that builds properly, then damages it in two ways: cut short, and at full
// length with a wrong size inside.
TEST(TuioBundle, RefusesWhatIsNotOne) {
    TuioFrame frame;
    frame.source = "QuorVantile@stage/1";
    frame.blobs = {{3, 0.5f, 0.5f, 0.1f, 0.1f}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildTuioBundle(frame, bytes));
    // Eight bytes hold just the "#bundle" string and sixteen add the time tag, still without an
    // element. The last two sizes cut into the final element, once by a whole four-byte word and
    // once to a length that is not a multiple of four.
    for (size_t size : {size_t{0}, size_t{8}, size_t{16}, bytes.size() - 4, bytes.size() - 1}) {
        EXPECT_FALSE(ParseTuioBundle(bytes.data(), size)) << size << " of " << bytes.size();
    }
    std::vector<uint8_t> broken = bytes;
    // OSC sizes are big-endian, so byte 19 is the lowest byte of the size in bytes 16 to 19, which
    // now claims at least 255 bytes.
    broken[19] = 0xff; // the first element's size, far past the end
    EXPECT_FALSE(ParseTuioBundle(broken.data(), broken.size()));
}

// Gives each test a switch that has seen nothing yet and a world of its own. RefreshTuioSwitch is
// handed only the clock, yet it sees the variables and files a test sets on `world`. Time moves
// only when a test adds to `world.clock`.
class TuioSwitchTest : public testing::Test {
  protected:
    // The switch's state outlives a test, so it is reset on both sides: before, against whatever
    // ran earlier, and after, so that nothing of this world is left for later tests.
    void SetUp() override {
        ResetTuioState();
        world.documents = "/home/ann/Documents";
    }
    void TearDown() override { ResetTuioState(); }

    // Where the switch looks for its file, given the documents folder set in SetUp.
    const std::string file = "/home/ann/Documents/QuorFX/tuio.txt";
    FakeOutsideWorld world;
};

// The first call looks at once, and the next look is due 3 s after it. The variable is set right
// after that first look, so it goes unseen at 1 s and is picked up at 1 + 2 = 3 s. Removing it is
// noticed at the look after that.
TEST_F(TuioSwitchTest, OffUntilAskedAndThenOnFromTheEnvironment) {
    EXPECT_FALSE(RefreshTuioSwitch(world.clock).on);
    world.variables["QV_TUIO"] = "127.0.0.1:3333";
    world.clock += 1.0;
    EXPECT_FALSE(RefreshTuioSwitch(world.clock).on) << "looked again before 3 s";
    world.clock += 2.0;
    const TuioSwitch& output = RefreshTuioSwitch(world.clock);
    ASSERT_TRUE(output.on);
    EXPECT_EQ(output.TargetsText(), "127.0.0.1:3333");
    world.variables.clear();
    world.clock += 3.0;
    EXPECT_FALSE(RefreshTuioSwitch(world.clock).on);
}

TEST_F(TuioSwitchTest, LooksAtTheFileSystemAtMostEvery3Seconds) {
    for (int frame = 0; frame < 600; ++frame) { // ten seconds at 60 fps
        RefreshTuioSwitch(world.clock);
        world.clock += 1.0 / 60.0;
    }
    // Without a recorded query the loop below would prove nothing, and front() needs an element.
    ASSERT_FALSE(world.statusQueryTimes.empty());
    double lastLook = world.statusQueryTimes.front();
    for (double time : world.statusQueryTimes) { // a look asks after both of a folder's names
        // The clock stands still during a call, so queries with equal times belong to the same
        // look and only a change of time starts a new one.
        if (time != lastLook) {
            // Six hundred steps of 1/60 s do not add up exactly in floating point, hence the small
            // tolerance.
            EXPECT_GE(time - lastLook, 3.0 - 1e-9);
            lastLook = time;
        }
    }
    EXPECT_EQ(world.reads, 0) << "nothing is read while there is no file";
}

// Walks through the sources in turn: the file, the file with new text, the environment over the
// file, then neither. Each change is followed by 3 s so that the next call looks again.
TEST_F(TuioSwitchTest, FollowsTheFileAsItChanges) {
    // A file in the fake world takes two entries, one for its being there and one for its text.
    world.files.insert(file);
    world.fileText[file] = "127.0.0.1:4000\nanything after the first line\n";
    ASSERT_TRUE(RefreshTuioSwitch(world.clock).on);
    // The clock has not moved since the call above, so this one makes no new look. The pointer
    // reaches into the switch's targets, so the port is read before a later look can replace them.
    const auto* first = reinterpret_cast<const sockaddr_in*>(
        &RefreshTuioSwitch(world.clock).targets.front().address);
    EXPECT_EQ(ntohs(first->sin_port), 4000);

    world.fileText[file] = "127.0.0.1:4001";
    world.clock += 3.0;
    const auto* second = reinterpret_cast<const sockaddr_in*>(
        &RefreshTuioSwitch(world.clock).targets.front().address);
    EXPECT_EQ(ntohs(second->sin_port), 4001);

    world.variables["QV_TUIO"] = "5000"; // the environment comes before the file
    world.clock += 3.0;
    EXPECT_EQ(RefreshTuioSwitch(world.clock).TargetsText(), "5000");

    world.variables.clear();
    world.files.clear();
    world.clock += 3.0;
    EXPECT_FALSE(RefreshTuioSwitch(world.clock).on);
}

// Four looks find the same bad setting and one line is printed. Afterwards a good setting still
// switches the output on, so a refusal is not final.
TEST_F(TuioSwitchTest, ABadSettingIsReportedOnceAndLeavesItOff) {
    world.variables["QV_TUIO"] = "stage:port";
    testing::internal::CaptureStdout();
    for (int look = 0; look < 4; ++look) {
        EXPECT_FALSE(RefreshTuioSwitch(world.clock).on);
        world.clock += 3.0;
    }
    world.variables["QV_TUIO"] = "3333";
    // The last pass of the loop has already moved the clock by 3 s, so this call looks again.
    EXPECT_TRUE(RefreshTuioSwitch(world.clock).on);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The whole output is compared, so a repeated message would fail the test as well.
    EXPECT_EQ(printed, "Quor Vantile: the tracks output stays off: QV_TUIO 'stage:port': 'port' "
                       "is not a port from 1 to 65535\n"
                       "Quor Vantile: tracks out on (QV_TUIO): TUIO to 3333\n");
}

// Several targets, separated by commas: each named once; a bad one is said once and left
// out while the others get the tracks.
TEST_F(TuioSwitchTest, SeveralTargetsAndABadOneAmongThem) {
    // Four commas' worth of untidiness: a space, a repeated target and nothing after the last
    // comma. Two targets remain, in the order of their first mention.
    world.variables["QV_TUIO"] = "127.0.0.1:4000, 5000,127.0.0.1:4000,";
    const TuioSwitch& several = RefreshTuioSwitch(world.clock);
    ASSERT_TRUE(several.on);
    ASSERT_EQ(several.targets.size(), 2u);
    EXPECT_EQ(several.TargetsText(), "127.0.0.1:4000, 5000");

    world.variables["QV_TUIO"] = "127.0.0.1:4000, stage:port";
    // Capturing starts after the first look, which keeps the line about the two targets out of the
    // comparison.
    testing::internal::CaptureStdout();
    for (int look = 0; look < 3; ++look) {
        // The clock moves first here, because a look has already been made at the current time.
        world.clock += 3.0;
        const TuioSwitch& output = RefreshTuioSwitch(world.clock);
        ASSERT_TRUE(output.on);
        EXPECT_EQ(output.TargetsText(), "127.0.0.1:4000");
    }
    // The "on" line is printed although the output was on before: the targets went from two to
    // one.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Quor Vantile: the tracks output leaves out: QV_TUIO 'stage:port': 'port' is not "
              "a port from 1 to 65535\n"
              "Quor Vantile: tracks out on (QV_TUIO): TUIO to 127.0.0.1:4000\n");
}

// Switching on, moving and switching off are each said once, with where the tracks go; the
// name Windows Explorer gives a file when it hides extensions counts too.
TEST_F(TuioSwitchTest, SaysOnceWhenItTurnsOnMovesAndTurnsOff) {
    const std::string hidden = file + ".txt"; // "tuio.txt.txt"
    world.files.insert(hidden);
    world.fileText[hidden] = "127.0.0.1:4000";
    testing::internal::CaptureStdout();
    for (int look = 0; look < 3; ++look) {
        EXPECT_TRUE(RefreshTuioSwitch(world.clock).on);
        world.clock += 3.0;
    }
    // Still on, but to another port: this counts as a move and is announced with the new target.
    world.fileText[hidden] = "127.0.0.1:4001";
    RefreshTuioSwitch(world.clock);
    world.clock += 3.0;
    world.files.clear();
    RefreshTuioSwitch(world.clock);
    world.clock += 3.0;
    // Nothing has changed since the last look, so "off" must not be said a second time.
    RefreshTuioSwitch(world.clock);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Quor Vantile: tracks out on (" + hidden + "): TUIO to 127.0.0.1:4000\n" +
                  "Quor Vantile: tracks out on (" + hidden + "): TUIO to 127.0.0.1:4001\n" +
                  "Quor Vantile: tracks out off\n");
}

} // namespace
