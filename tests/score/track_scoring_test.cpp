// The scorer on small hand-made tracks, each showing one fault a tracker makes.

#include "tools/qv-score/track_scoring.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qvscore {
namespace {

// Two walkers side by side in three frames.
FrameBoxes TwoWalkers() {
    FrameBoxes truth;
    for (int64_t frame : {10, 20, 30}) {
        truth[frame] = {{1, {0, 0, 10, 20}}, {2, {100, 0, 10, 20}}};
    }
    return truth;
}

// Tracks exactly on the walkers, walker 1 as track 7 and walker 2 as track 8.
FrameBoxes PerfectTracks() {
    FrameBoxes tracks;
    for (int64_t frame : {10, 20, 30}) {
        tracks[frame] = {{7, {0, 0, 10, 20}}, {8, {100, 0, 10, 20}}};
    }
    return tracks;
}

struct FaultCase {
    const char* name;
    FrameBoxes tracks;
    int64_t misses;
    int64_t falsePositives;
    int64_t idSwitches;
    double idsPerWalker;
};

FaultCase WithIdSwitch() {
    FrameBoxes tracks = PerfectTracks();
    tracks[30][0].id = 9; // walker 1 lost and found again under a new id
    return {"id switch", tracks, 0, 0, 1, 1.5};
}

FaultCase WithFalsePositive() {
    FrameBoxes tracks = PerfectTracks();
    tracks[20].push_back({5, {300, 300, 10, 20}}); // a track where nobody walks
    return {"false positive", tracks, 0, 1, 0, 1.0};
}

FaultCase WithMiss() {
    FrameBoxes tracks = PerfectTracks();
    tracks[20].erase(tracks[20].begin() + 1); // walker 2 not tracked in one frame
    return {"miss", tracks, 1, 0, 0, 1.0};
}

FaultCase WithTrailingBox() {
    FrameBoxes tracks = PerfectTracks();
    tracks[20][0].box.x = 8; // overlaps walker 1 by 2 of 10 columns: IoU 40/360
    return {"box trailing its walker", tracks, 1, 1, 0, 1.0};
}

FaultCase WithMergedBlob() {
    FrameBoxes tracks = PerfectTracks();
    tracks[10] = {{7, {0, 0, 110, 20}}}; // one blob over both walkers: IoU 200/2200 each
    return {"two walkers in one blob", tracks, 2, 1, 0, 1.0};
}

TEST(TrackScoring, EachFaultCountsWhereCLEARMOTPutsIt) {
    const FrameBoxes truth = TwoWalkers();
    for (const FaultCase& c :
         {FaultCase{"perfect", PerfectTracks(), 0, 0, 0, 1.0}, WithIdSwitch(), WithFalsePositive(),
          WithMiss(), WithTrailingBox(), WithMergedBlob()}) {
        SCOPED_TRACE(c.name);
        const Score s = ScoreTracks(truth, c.tracks, 0.3);
        EXPECT_EQ(s.frames, 3);
        EXPECT_EQ(s.truthBoxes, 6);
        EXPECT_EQ(s.misses, c.misses);
        EXPECT_EQ(s.matches, 6 - c.misses);
        EXPECT_EQ(s.falsePositives, c.falsePositives);
        EXPECT_EQ(s.idSwitches, c.idSwitches);
        EXPECT_DOUBLE_EQ(s.Recall(), (6.0 - c.misses) / 6.0);
        EXPECT_DOUBLE_EQ(s.Mota(), 1.0 - (c.misses + c.falsePositives + c.idSwitches) / 6.0);
        EXPECT_DOUBLE_EQ(s.idsPerWalker, c.idsPerWalker);
        EXPECT_EQ(s.walkers, 2);
    }
}

TEST(TrackScoring, AnOverlapOfExactlyTheThresholdCountsAndJustBelowDoesNot) {
    FrameBoxes truth;
    truth[0] = {{1, {0, 0, 10, 10}}};
    struct Case {
        double trackWidth;
        int64_t matches;
    };
    // A track of the walker's height over its left columns: IoU = width / 10.
    for (const Case& c : {Case{3.0, 1}, Case{2.99, 0}, Case{2.0, 0}}) {
        SCOPED_TRACE(c.trackWidth);
        FrameBoxes tracks;
        tracks[0] = {{4, {0, 0, c.trackWidth, 10}}};
        const Score s = ScoreTracks(truth, tracks, 0.3);
        EXPECT_EQ(s.matches, c.matches);
        EXPECT_EQ(s.falsePositives, 1 - c.matches);
    }
}

TEST(TrackScoring, AWalkerKeepsItsTrackWhileItStillOverlapsWhateverComesCloser) {
    FrameBoxes truth;
    truth[0] = {{1, {0, 0, 10, 10}}};
    truth[1] = {{1, {0, 0, 10, 10}}};
    FrameBoxes tracks;
    tracks[0] = {{4, {0, 0, 10, 10}}};
    // Track 4 drifts (IoU 0.5), a new track 6 sits right on the walker.
    tracks[1] = {{6, {0, 0, 10, 10}}, {4, {0, 0, 5, 10}}};
    const Score s = ScoreTracks(truth, tracks, 0.3);
    EXPECT_EQ(s.idSwitches, 0);
    EXPECT_EQ(s.falsePositives, 1);
    EXPECT_DOUBLE_EQ(s.idsPerWalker, 1.0);
}

TEST(TrackScoring, AnIdSwitchIsCountedAgainstTheLastMatchAcrossFramesWithoutOne) {
    FrameBoxes truth;
    for (int64_t frame : {0, 1, 2}) {
        truth[frame] = {{1, {0, 0, 10, 10}}};
    }
    FrameBoxes tracks;
    tracks[0] = {{4, {0, 0, 10, 10}}};
    tracks[1] = {};
    tracks[2] = {{4, {0, 0, 10, 10}}}; // the same id after a gap: no switch
    EXPECT_EQ(ScoreTracks(truth, tracks, 0.3).idSwitches, 0);
    tracks[2][0].id = 5; // another id after the gap: a switch
    EXPECT_EQ(ScoreTracks(truth, tracks, 0.3).idSwitches, 1);
}

TEST(TrackScoring, FramesWithoutTracksAndBadThresholdsAreRefused) {
    FrameBoxes tracks = PerfectTracks();
    tracks.erase(20);
    EXPECT_THROW(ScoreTracks(TwoWalkers(), tracks, 0.3), std::runtime_error);
    EXPECT_THROW(ScoreTracks(TwoWalkers(), PerfectTracks(), 0.0), std::runtime_error);
    EXPECT_THROW(ScoreTracks(TwoWalkers(), PerfectTracks(), 1.5), std::runtime_error);
}

TEST(MaximumWeightMatching, FindsTheLargestSumWhereGreedyPairingWouldNot) {
    // Greedy by weight takes (0,0) first and leaves row 1 with nothing; the best pairs are
    // (0,1) and (1,0).
    const std::vector<std::vector<double>> weights = {{0.6, 0.5, 0.0}, {0.45, 0.0, 0.0}};
    const std::vector<std::pair<size_t, size_t>> expected = {{0, 1}, {1, 0}};
    EXPECT_EQ(MaximumWeightMatching(weights), expected);
    // More rows than columns, and rows that overlap nothing stay unpaired.
    const std::vector<std::vector<double>> tall = {{0.0}, {0.7}, {0.9}};
    const std::vector<std::pair<size_t, size_t>> best = {{2, 0}};
    EXPECT_EQ(MaximumWeightMatching(tall), best);
    EXPECT_TRUE(MaximumWeightMatching({}).empty());
}

} // namespace
} // namespace qvscore
