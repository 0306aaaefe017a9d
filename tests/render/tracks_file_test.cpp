// qv-render --tracks: the tracks of every frame of the built-in clip, received from the
// plugin over TUIO and written as JSON Lines or CSV; and a module that sends none.

#include "effect/tuio_bundle.h"
#include "hostkit/loopback_socket.h"
#include "tests/render/render_test_support.h"
#include "tools/qv-render/tuio_environment.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace rendertest {
namespace {

constexpr int kFrames = 30;

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Frame number → the ids listed for it.
using IdsByFrame = std::map<int, std::vector<int>>;

IdsByFrame IdsOfJsonLines(const std::vector<std::string>& lines) {
    IdsByFrame ids;
    const std::regex frame(R"re(^\{"frame":(\d+),"time":[0-9.]+,"tracks":\[(.*)\]\}$)re");
    const std::regex track(
        R"re(\{"id":(\d+),"box":\[([-0-9.e]+,){3}[-0-9.e]+\],"velocity":\[[-0-9.e]+,[-0-9.e]+\],"age":[0-9.e]+,"fade":[0-9.e]+\})re");
    for (const std::string& line : lines) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, frame)) << line;
        if (match.empty()) {
            continue;
        }
        std::vector<int>& listed = ids[std::stoi(match[1])];
        const std::string tracks = match[2];
        for (auto it = std::sregex_iterator(tracks.begin(), tracks.end(), track);
             it != std::sregex_iterator(); ++it) {
            listed.push_back(std::stoi((*it)[1]));
        }
    }
    return ids;
}

IdsByFrame IdsOfCsv(const std::vector<std::string>& lines) {
    IdsByFrame ids;
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) {
        return ids;
    }
    EXPECT_EQ(lines[0], "frame,time,id,left,top,width,height,velocity_x,velocity_y,age,fade");
    const std::regex row(R"re(^(\d+),[0-9.]+,(\d+)(,[-0-9.e]+){8}$)re");
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(lines[i], match, row)) << lines[i];
        if (!match.empty()) {
            ids[std::stoi(match[1])].push_back(std::stoi(match[2]));
        }
    }
    return ids;
}

// Ids are stable: a track missed on some updates is out of the list there and comes back
// under its id only while the tracker still holds it (it lets go after about 20 updates
// without a match), and most live many frames.
void ExpectStableIds(const IdsByFrame& ids) {
    constexpr int kLongestGap = 21;
    std::map<int, int> last; // id → the last frame it was listed
    std::map<int, int> count;
    for (const auto& [frame, listed] : ids) {
        for (int id : listed) {
            if (auto seen = last.find(id); seen != last.end()) {
                EXPECT_LE(frame - seen->second, kLongestGap)
                    << "id " << id << " came back at frame " << frame;
            }
            last[id] = frame;
            ++count[id];
        }
    }
    ASSERT_FALSE(count.empty()) << "the built-in clip has moving shapes to track";
    int longest = 0;
    for (const auto& [id, frames] : count) {
        longest = std::max(longest, frames);
    }
    EXPECT_GE(longest, 10);
}

class TracksFile : public ::testing::Test {
  protected:
    RunResult Render(const std::string& tracks, const std::string& module = kPluginModule) {
        return RunQvRender({"--quiet", "--module", module, "--size", "320x180", "--frames",
                            std::to_string(kFrames), "--tracks", folder.File(tracks)});
    }
    TempFolder folder;
};

TEST_F(TracksFile, JsonLinesAndCsvHoldTheSameTracks) {
    const RunResult jsonRun = Render("tracks.jsonl");
    ASSERT_EQ(jsonRun.status, 0) << jsonRun.output;
    const std::vector<std::string> json = Lines(folder.File("tracks.jsonl"));
    ASSERT_EQ(json.size(), static_cast<size_t>(kFrames)) << "one object per frame";
    const IdsByFrame fromJson = IdsOfJsonLines(json);
    for (int frame = 0; frame < kFrames; ++frame) {
        EXPECT_EQ(fromJson.count(frame), 1u) << "frame " << frame;
    }
    ExpectStableIds(fromJson);

    const RunResult csvRun = Render("tracks.csv");
    ASSERT_EQ(csvRun.status, 0) << csvRun.output;
    IdsByFrame fromCsv = IdsOfCsv(Lines(folder.File("tracks.csv")));
    IdsByFrame nonEmptyJson;
    for (const auto& [frame, listed] : fromJson) {
        if (!listed.empty()) {
            nonEmptyJson[frame] = listed;
        }
    }
    EXPECT_EQ(fromCsv, nonEmptyJson) << "the renders repeat exactly";
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"tracks.csv", "tracks.jsonl"}));
}

TEST_F(TracksFile, AModuleThatSendsNothingGivesFramesWithoutTracks) {
    const RunResult run = Render("none.jsonl", kPassThroughModule);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the effect sends no tracks"), std::string::npos) << run.output;
    const std::vector<std::string> lines = Lines(folder.File("none.jsonl"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kFrames));
    for (const auto& [frame, listed] : IdsOfJsonLines(lines)) {
        EXPECT_TRUE(listed.empty()) << "frame " << frame;
    }
}

TEST_F(TracksFile, AnUnknownFormatIsRefusedBeforeRendering) {
    const RunResult run = Render("tracks.txt");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("cannot tell the tracks format from"), std::string::npos)
        << run.output;
    EXPECT_TRUE(folder.Entries().empty());
}

// Datagrams that have arrived at a receiver by now.
int BundlesArrived(hostkit::LoopbackSocket& receiver) {
    std::vector<uint8_t> bytes;
    int count = 0;
    while (receiver.Receive(bytes, count == 0 ? 1000 : 100)) {
        count += ParseTuioBundle(bytes.data(), bytes.size()) ? 1 : 0;
    }
    return count;
}

// --tracks, --tuio and a QV_TUIO of the user's own: every one of them gets every frame's
// tracks; none takes the place of another.
TEST_F(TracksFile, TuioTargetsAndTheTracksFileAllGetTheTracks) {
    hostkit::LoopbackSocket users;
    hostkit::LoopbackSocket given;
    ASSERT_EQ(setenv("QV_TUIO", users.Target().c_str(), 1), 0);
    const RunResult run = RunQvRender({"--quiet", "--size", "320x180", "--frames", "8", "--tuio",
                                       given.Target(), "--tracks", folder.File("t.jsonl")});
    unsetenv("QV_TUIO");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Lines(folder.File("t.jsonl")).size(), 8u);
    EXPECT_EQ(BundlesArrived(users), 8) << "the user's own QV_TUIO";
    EXPECT_EQ(BundlesArrived(given), 8) << "--tuio";
}

// In one process, each render adds its targets to QV_TUIO for as long as it runs and then
// puts back what was there: a second render (a benchmark's) does not send to the first's.
TEST(TuioEnvironment, TargetsAreAddedForTheirScopeOnly) {
    const char* const before = std::getenv("QV_TUIO");
    const std::string saved = before != nullptr ? before : "";
    const bool wasSet = before != nullptr;
    auto current = [] {
        const char* value = std::getenv("QV_TUIO");
        return value != nullptr ? std::string(value) : std::string("(unset)");
    };
    for (const char* users : {static_cast<const char*>(nullptr), "10.0.0.9:3333"}) {
        SCOPED_TRACE(users != nullptr ? users : "no QV_TUIO of the user's own");
        if (users != nullptr) {
            ASSERT_EQ(setenv("QV_TUIO", users, 1), 0);
        } else {
            unsetenv("QV_TUIO");
        }
        const std::string start = current();
        const std::string prefix = users != nullptr ? std::string(users) + "," : "";
        {
            const qvrender::ScopedTuioTarget tracks("127.0.0.1:4001");
            EXPECT_EQ(current(), prefix + "127.0.0.1:4001");
            {
                const qvrender::ScopedTuioTarget tuio("127.0.0.1:4002");
                EXPECT_EQ(current(), prefix + "127.0.0.1:4001,127.0.0.1:4002");
            }
            EXPECT_EQ(current(), prefix + "127.0.0.1:4001");
        }
        EXPECT_EQ(current(), start);
    }
    if (wasSet) {
        setenv("QV_TUIO", saved.c_str(), 1);
    } else {
        unsetenv("QV_TUIO");
    }
}

// --realtime: frames are drawn no sooner than the clip's time for them comes.
TEST(Realtime, TakesAsLongAsTheClip) {
    TempFolder folder;
    const auto started = std::chrono::steady_clock::now();
    const RunResult run =
        RunQvRender({"--quiet", "--module", kPassThroughModule, "--size", "32x18", "--fps", "10",
                     "--frames", "6", "--realtime", folder.File("out.mov")});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GE(seconds, 0.5) << "the sixth frame's time is 0.5 s";
}

} // namespace
} // namespace rendertest
