// The tracks going out as TUIO from a real instance, to a receiver on a loopback port: what
// arrives matches the tracks, follows the picture, and the output costs nothing while off.

#include "effect/tuio_switch.h"
#include "effect/velm_vantile.h"
#include "hostkit/host_surface.h"
#include "hostkit/loopback_socket.h"
#include "tests/support/fake_outside_world.h"
#include "tests/support/gl_test.h"
#include "tests/support/scoped_variable.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Rgba = std::array<float, 4>;

// The host kit's loopback socket, read one bundle at a time.
class LoopbackReceiver {
  public:
    std::string Target() const { return socket.Target(); }

    // The next bundle within timeoutMs, parsed; nothing when none came.
    std::optional<TuioFrame> Next(int timeoutMs = 1000) {
        if (!socket.Receive(bytes, timeoutMs)) {
            return std::nullopt;
        }
        return ParseTuioBundle(bytes.data(), bytes.size());
    }

  private:
    hostkit::LoopbackSocket socket;
    std::vector<uint8_t> bytes;
};

// A receiver on every address of this machine, so that it hears broadcasts too (one bound to
// 127.0.0.1 alone does not).
class BroadcastReceiver {
  public:
    BroadcastReceiver() {
        handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        if (handle < 0 || bind(handle, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no socket to receive broadcasts on");
        }
        port = ntohs(address.sin_port);
    }
    ~BroadcastReceiver() { close(handle); }
    BroadcastReceiver(const BroadcastReceiver&) = delete;
    BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

    int Port() const { return port; }
    std::optional<TuioFrame> Next(int timeoutMs = 1000) {
        pollfd waiting{handle, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        std::vector<uint8_t> bytes(65536);
        const ssize_t size = recv(handle, bytes.data(), bytes.size(), 0);
        if (size <= 0) {
            return std::nullopt;
        }
        return ParseTuioBundle(bytes.data(), static_cast<size_t>(size));
    }

  private:
    int handle = -1;
    int port = 0;
};

// A 960 × 540 picture in a 320 × 180 viewport (as the readback tests use it): the field
// grid is 480 × 270, each detection cell 8 × 8 input pixels.
class TuioOutputTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ResetTuioState();
        world.documents = "/home/ann/Documents";
        surface = std::make_unique<hostkit::HostSurface>(320, 180, 960, 540);
        ASSERT_TRUE(effect.InstantiateGL({0, 0, 320, 180}));
        effect.FindParam("Blob_Source")->SetValue(1.0f); // "Bright": the squares themselves
        effect.FindParam("Blob_Smooth")->SetValue(0.0f);
    }
    void TearDown() override {
        effect.DeinstantiateGL();
        surface.reset();
        ResetTuioState();
        GlTest::TearDown();
    }

    // White squares on black, each [x, x + 80) × [y, y + 80) in input pixels from the
    // bottom left.
    void Squares(std::vector<std::array<int, 2>> corners) {
        surface->SetPicture([corners](int x, int y) {
            for (const auto& c : corners) {
                if (x >= c[0] && x < c[0] + 80 && y >= c[1] && y < c[1] + 80) {
                    return Rgba{1.0f, 1.0f, 1.0f, 1.0f};
                }
            }
            return Rgba{0.0f, 0.0f, 0.0f, 1.0f};
        });
    }
    // One host frame, `seconds` later on both the host's clock and the steady one.
    void Frame(double seconds = 1.0 / 60.0) {
        effect.SetHostTime(time);
        time += seconds;
        world.clock += seconds;
        ASSERT_EQ(surface->Run([&] { return effect.ProcessFrame(*surface->FrameRecord()); }),
                  ffgl::kSuccess);
        glFinish(); // so that the copy asked for in this frame is ready in the next
    }

    FakeOutsideWorld world;
    Velm_Vantile effect;
    std::unique_ptr<hostkit::HostSurface> surface;
    double time = 1.0;
};

TEST_F(TuioOutputTest, BundlesFollowTheTracksAndThePicture) {
    LoopbackReceiver receiver;
    world.variables["QV_TUIO"] = receiver.Target();

    int32_t lastSequence = 0;
    std::vector<int32_t> firstIds;
    double velocitySum = 0.0;
    int velocityCount = 0;
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int x = 160 + 6 * frame; // moving right, 6 input pixels a frame
        Squares({{x, 40}, {600, 360}});
        Frame();
        const std::optional<TuioFrame> bundle = receiver.Next();
        ASSERT_TRUE(bundle) << "every tracking update sends one";
        EXPECT_EQ(bundle->source.rfind("QuorVantile@", 0), 0u) << bundle->source;
        EXPECT_GT(bundle->sequence, lastSequence);
        lastSequence = bundle->sequence;

        const std::vector<BlobTrack>& tracks = effect.Tracks();
        ASSERT_EQ(bundle->blobs.size(), tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            EXPECT_EQ(bundle->blobs[i].id, tracks[i].id);
            EXPECT_FLOAT_EQ(bundle->blobs[i].fade, tracks[i].alpha);
        }
        if (frame < 10) {
            continue; // the tracks are born and settle
        }
        ASSERT_EQ(tracks.size(), 2u);
        if (firstIds.empty()) {
            firstIds = {tracks[0].id, tracks[1].id};
        }
        EXPECT_EQ(bundle->blobs[0].id, firstIds[0]) << "ids stay";
        EXPECT_EQ(bundle->blobs[1].id, firstIds[1]);
        // The moving square, seen one copy late, eased 70% of the way each update: within a
        // few frames' travel (6 px = 0.00625 of the width a frame) of where it is drawn.
        const TuioBlob& moving = bundle->blobs[0];
        EXPECT_NEAR(moving.x, (x + 40) / 960.0, 0.03);
        EXPECT_NEAR(moving.y, 1.0 - 80.0 / 540, 0.016) << "origin top left";
        EXPECT_NEAR(moving.width, 80.0 / 960, 0.017);
        // Detection cells are 8 pixels: the box steps 0 or 8 pixels a frame, its velocity
        // jitters around the square's and averages out to it.
        EXPECT_GT(moving.velocityX, -0.05);
        EXPECT_NEAR(moving.velocityY, 0.0, 0.02);
        velocitySum += moving.velocityX;
        ++velocityCount;
        const TuioBlob& still = bundle->blobs[1];
        EXPECT_NEAR(still.x, 640.0 / 960, 0.01);
        EXPECT_NEAR(still.y, 1.0 - 400.0 / 540, 0.016);
        EXPECT_FLOAT_EQ(still.velocityX, 0.0f);
    }
    EXPECT_NEAR(velocitySum / velocityCount, 6.0 * 60 / 960, 0.05) << "picture widths a second";

    // The moving square leaves: its track is no longer present on the first update that does
    // not find it (one frame for the copy in flight), while its plate still fades out.
    for (int frame = 0; frame < 3; ++frame) {
        Squares({{600, 360}});
        Frame();
        const std::optional<TuioFrame> bundle = receiver.Next();
        ASSERT_TRUE(bundle);
        EXPECT_GT(bundle->sequence, lastSequence);
        lastSequence = bundle->sequence;
        ASSERT_FALSE(bundle->blobs.empty());
        EXPECT_EQ(bundle->blobs.back().id, firstIds[1]) << "the still square stays";
        if (frame >= 1) {
            EXPECT_EQ(bundle->blobs.size(), 1u) << "frame " << frame << ": the lost one is alive";
        }
    }
    EXPECT_EQ(effect.Tracks().size(), 2u) << "the display still fades the lost track";
    EXPECT_EQ(effect.Tuio().Dropped(), 0);
}

// The warm-up's understudy draws frames at instantiation but sends nothing and takes no
// instance number.
TEST_F(TuioOutputTest, TheWarmUpSendsNothing) {
    LoopbackReceiver receiver;
    world.variables["QV_TUIO"] = receiver.Target();
    Squares({{160, 40}});
    Frame();
    const std::optional<TuioFrame> first = receiver.Next();
    ASSERT_TRUE(first);
    const std::string prefix = first->source.substr(0, first->source.rfind('.') + 1);
    const int number = std::stoi(first->source.substr(prefix.size()));

    Velm_Vantile rehearsed;
    {
        const ScopedWarmUp warmUp(true);
        ASSERT_TRUE(rehearsed.InstantiateGL({0, 0, 320, 180}));
    }
    EXPECT_FALSE(receiver.Next(200)) << "a bundle from the rehearsal";
    rehearsed.SetHostTime(time);
    ASSERT_EQ(surface->Run([&] { return rehearsed.ProcessFrame(*surface->FrameRecord()); }),
              ffgl::kSuccess);
    const std::optional<TuioFrame> next = receiver.Next();
    rehearsed.DeinstantiateGL();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->source, prefix + std::to_string(number + 1));
}

// Every target named gets every bundle, a broadcast address included: the system refuses
// those to a socket not allowed to broadcast. The source name tells this process apart.
TEST_F(TuioOutputTest, EveryTargetGetsEveryBundleABroadcastAddressIncluded) {
    LoopbackReceiver one;
    LoopbackReceiver two;
    BroadcastReceiver everyone;
    world.variables["QV_TUIO"] =
        one.Target() + ", " + two.Target() + ", 127.255.255.255:" + std::to_string(everyone.Port());
    Squares({{160, 40}});
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        const std::optional<TuioFrame> first = one.Next();
        const std::optional<TuioFrame> second = two.Next();
        const std::optional<TuioFrame> broadcast = everyone.Next();
        ASSERT_TRUE(first && second && broadcast) << "frame " << frame;
        EXPECT_EQ(second->sequence, first->sequence);
        EXPECT_EQ(broadcast->sequence, first->sequence);
        EXPECT_EQ(first->source.rfind(
                      "QuorVantile@" + LocalHostName() + "/" + std::to_string(getpid()) + ".", 0),
                  0u)
            << first->source;
    }
    EXPECT_EQ(effect.Tuio().Dropped(), 0);
    EXPECT_EQ(effect.Tuio().Sent(), 9);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("TUIO to " + one.Target() + ", " + two.Target() + ", 127.255.255.255:"),
              std::string::npos)
        << printed;
}

// What a client receives does not depend on the host's frame rate: a square moving at 0.2
// picture widths a second reads so at 10, 30 and 60 frames a second, and a track's age is the
// host time since it was first seen.
TEST_F(TuioOutputTest, AgesAndVelocitiesInHostSecondsAtAnyFrameRate) {
    for (const double fps : {10.0, 30.0, 60.0}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        ResetTuioState();
        LoopbackReceiver receiver;
        world.variables["QV_TUIO"] = receiver.Target();
        Velm_Vantile fresh; // a track born in this run
        ASSERT_TRUE(fresh.InstantiateGL({0, 0, 320, 180}));
        fresh.FindParam("Blob_Source")->SetValue(1.0f);
        fresh.FindParam("Blob_Smooth")->SetValue(0.0f);
        const double speed = 0.2 * 960; // input pixels a second
        double velocitySum = 0.0;
        int velocities = 0;
        double firstSeen = -1.0;
        const int frames = static_cast<int>(2.0 * fps);
        for (int frame = 0; frame < frames; ++frame) {
            const double now = frame / fps;
            Squares({{static_cast<int>(100 + speed * now), 200}});
            fresh.SetHostTime(now);
            world.clock += 1.0 / fps;
            ASSERT_EQ(surface->Run([&] { return fresh.ProcessFrame(*surface->FrameRecord()); }),
                      ffgl::kSuccess);
            glFinish();
            const std::optional<TuioFrame> bundle = receiver.Next();
            ASSERT_TRUE(bundle);
            if (bundle->blobs.size() != 1) {
                continue;
            }
            if (firstSeen < 0.0) {
                firstSeen = now;
            }
            EXPECT_NEAR(bundle->blobs[0].age, now - firstSeen, 1e-4) << "frame " << frame;
            if (now - firstSeen > 0.5) {
                velocitySum += bundle->blobs[0].velocityX;
                ++velocities;
            }
        }
        fresh.DeinstantiateGL();
        ASSERT_GT(velocities, 0);
        EXPECT_NEAR(velocitySum / velocities, 0.2, 0.02) << "picture widths a second";
    }
}

TEST_F(TuioOutputTest, OffOpensNoSocket) {
    const int64_t before = TuioOutput::SocketsOpened();
    Squares({{160, 40}});
    for (int frame = 0; frame < 5; ++frame) {
        Frame();
    }
    EXPECT_EQ(TuioOutput::SocketsOpened(), before);
    EXPECT_EQ(effect.Tuio().Sent(), 0);
}

// A target with nothing behind it, a bad value, then a file pointing at a live receiver:
// every frame succeeds throughout, and each change is followed within about 3 s.
TEST_F(TuioOutputTest, SettingsThatChangeWhileRunning) {
    LoopbackReceiver receiver;
    std::string deadTarget;
    {
        LoopbackReceiver closed; // a port that was just free, and is free again
        deadTarget = closed.Target();
    }
    Squares({{160, 40}});
    const int64_t socketsBefore = TuioOutput::SocketsOpened();
    world.variables["QV_TUIO"] = deadTarget;
    for (int frame = 0; frame < 10; ++frame) {
        Frame();
    }
    EXPECT_EQ(TuioOutput::SocketsOpened(), socketsBefore + 1);

    // Half a second a frame from here: a change is followed within 3 s, so within 7 frames.
    world.variables["QV_TUIO"] = "nowhere:99999";
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 7; ++frame) {
        Frame(0.5);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("'99999' is not a port"), std::string::npos) << printed;
    const int64_t sentWhileBad = effect.Tuio().Sent();

    const std::string file = "/home/ann/Documents/QuorFX/tuio.txt";
    world.variables.clear();
    world.files.insert(file);
    world.fileText[file] = receiver.Target() + "\n";
    int framesUntilHeard = 0;
    while (!receiver.Next(0) && framesUntilHeard < 20) {
        Frame(0.5);
        ++framesUntilHeard;
    }
    EXPECT_LE(framesUntilHeard, 7);
    EXPECT_EQ(effect.Tuio().Sent(), sentWhileBad + 1);
}

} // namespace
