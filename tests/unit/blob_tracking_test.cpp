/*
 * Checks how blob tracks are matched, faded, smoothed, expired and numbered over successive
 * updates, and how they are then packed into fixed arrays of 16 entries. Most matching and fading
 * rules sit in a table of scenarios that one parameterised test replays, while separate tests
 * cover box smoothing, age, the limit of 16 tracks, null input and id wrap. A Tracker carries the
 * track list and the next id from one update to the next, so an expected value depends on the
 * updates run before it in the same test.
 */
#include "effect/blob_tracking.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Plays two parts: as input it makes boxes and smooth values that are not numbers, and in an
// Expect it marks a field that ScenarioTest skips.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Wide enough for long runs to be written as 1.0: after 50 updates alpha is 1 - 0.8^50, about
// 0.000014 short of 1.
constexpr float kAlphaTolerance = 1e-4f;
constexpr float kDefaultSmooth = 0.6f;

// A detection box of half-size `half` centred on (cx, cy).
BlobDetection At(float cx, float cy = 0.5f, float half = 0.025f, float area = 0.01f) {
    // The same half-size goes on both axes, so the centre worked out from the corners is (cx, cy)
    // up to float rounding. The area is independent of the box: the defaults give a box of 0.05 by
    // 0.05 but an area of 0.01.
    BlobDetection d;
    d.x0 = cx - half;
    d.y0 = cy - half;
    d.x1 = cx + half;
    d.y1 = cy + half;
    d.area = area;
    return d;
}

BlobDetection NaNBox() {
    // A NaN centre makes all four corners NaN, while the area keeps its ordinary default.
    return At(kNaN, kNaN);
}

// Reads the target, which takes the matched detection's box at once, and not the displayed box,
// which lags behind it by an amount that depends on smooth.
float TargetCentreX(const BlobTrack& track) {
    return (track.target[0] + track.target[2]) * 0.5f;
}

// The tracker with the state the effect keeps for it between frames.
struct Tracker {
    std::vector<BlobTrack> tracks;
    // The first birth gets id 1. UpdateTracks advances this counter itself, so it must stay paired
    // with the same track list.
    int32_t nextId = 1;

    void Update(const std::vector<BlobDetection>& detections, float smooth = kDefaultSmooth) {
        // An empty vector may hand over a null pointer here, together with a count of 0; it stands
        // for a frame in which nothing was detected.
        UpdateTracks(tracks, nextId, detections.data(), detections.size(), smooth);
    }
};

// What one track must look like; NaN fields are not checked.
struct Expect {
    int32_t id;
    // Updates in a row without a matching detection; a match sets it back to 0.
    int32_t missed;
    // Each update moves alpha a fifth of the way to 1 until more than three misses in a row, then
    // multiplies it by 0.8. Example: 30 matched updates and 3 misses give 1 - 0.8^33 = 0.99937,
    // two more misses give 0.99937 * 0.64 = 0.63959, and a match then gives 0.63959 * 0.8 + 0.2 =
    // 0.71168.
    float alpha;
    // Centre of the last matched detection; it stays put while the track is missed.
    float targetCx;
};

// `detections` applied `repeat` times in a row, after which the track list must be exactly
// `tracks`, in order.
struct Frames {
    std::vector<BlobDetection> detections;
    // The track list is compared once, after the last repeat, so the states in between go
    // unchecked.
    int repeat;
    std::vector<Expect> tracks;
};

// The groups in `frames` run one after another on a single tracker, so each group starts from the
// tracks, alphas and ids the previous one left.
struct Scenario {
    const char* name;
    float smooth;
    std::vector<Frames> frames;
};

// The distances bracket a match radius of about 0.12: 0.1195 matches and 0.1205 does not. The
// diagonal cases rule out a per-axis test, since 0.09 on both axes is 0.127 apart and must miss.
// The tie cases use 0.4375, 0.5625 and 0.03125, which are exact in binary, so both distances are
// truly equal and list order decides. With smooth 1 a box moves 8 percent per update, so after the
// step to 0.6 it is centred at 0.508; the detection at 0.7 is within reach of the target but not
// of that box.
const Scenario kScenarios[] = {
    {"new track fades in as one minus 0.8 to the n",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.5f)}, 2, {{1, 0, 0.488f, 0.5f}}},
         {{At(0.5f)}, 7, {{1, 0, 0.8926258f, 0.5f}}},
     }},
    {"lost track holds three misses, fades on the fourth, goes on the twenty first",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 60, {{1, 0, 1.0f, 0.5f}}},
         {{}, 3, {{1, 3, 1.0f, 0.5f}}},
         {{}, 1, {{1, 4, 0.8f, 0.5f}}},
         {{}, 16, {{1, 20, 0.0225180f, 0.5f}}},
         {{}, 1, {}},
     }},
    {"empty frames count misses while alpha still rises",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{}, 2, {{1, 2, 0.488f, 0.5f}}},
     }},
    {"detection 0.11 away updates the track",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.61f)}, 1, {{1, 0, 0.36f, 0.61f}}},
     }},
    {"detection 0.13 away is born while the old track misses",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.63f)}, 1, {{1, 1, 0.36f, 0.5f}, {2, 0, 0.2f, 0.63f}}},
     }},
    {"detection 0.1195 away, just inside the radius, matches",
     kDefaultSmooth,
     {
         {{At(0.25f)}, 1, {{1, 0, 0.2f, 0.25f}}},
         {{At(0.3695f)}, 1, {{1, 0, 0.36f, 0.3695f}}},
     }},
    {"detection 0.1205 away, just outside the radius, is born",
     kDefaultSmooth,
     {
         {{At(0.25f)}, 1, {{1, 0, 0.2f, 0.25f}}},
         {{At(0.3705f)}, 1, {{1, 1, 0.36f, 0.25f}, {2, 0, 0.2f, 0.3705f}}},
     }},
    {"diagonal 0.113 away matches by euclidean distance",
     kDefaultSmooth,
     {
         {{At(0.5f, 0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.58f, 0.58f)}, 1, {{1, 0, 0.36f, 0.58f}}},
     }},
    {"diagonal 0.127 away does not match",
     kDefaultSmooth,
     {
         {{At(0.5f, 0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.59f, 0.59f)}, 1, {{1, 1, 0.36f, 0.5f}, {2, 0, 0.2f, 0.59f}}},
     }},
    {"box size does not matter, only the centre",
     kDefaultSmooth,
     {
         {{At(0.5f, 0.5f, 0.02f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.5f, 0.5f, 0.3f)}, 1, {{1, 0, 0.36f, 0.5f}}},
     }},
    {"earlier track takes a detection both can reach",
     kDefaultSmooth,
     {
         {{At(0.30f), At(0.36f)}, 1, {{1, 0, 0.2f, 0.30f}, {2, 0, 0.2f, 0.36f}}},
         {{At(0.37f)}, 1, {{1, 0, 0.36f, 0.37f}, {2, 1, 0.36f, 0.36f}}},
     }},
    {"track takes its nearest free detection, not the first",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.58f), At(0.52f)}, 1, {{1, 0, 0.36f, 0.52f}, {2, 0, 0.2f, 0.58f}}},
     }},
    {"equal distances keep the earlier detection, left first",
     kDefaultSmooth,
     {
         {{At(0.5f, 0.5f, 0.03125f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.4375f, 0.5f, 0.03125f), At(0.5625f, 0.5f, 0.03125f)},
          1,
          {{1, 0, 0.36f, 0.4375f}, {2, 0, 0.2f, 0.5625f}}},
     }},
    {"equal distances keep the earlier detection, right first",
     kDefaultSmooth,
     {
         {{At(0.5f, 0.5f, 0.03125f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.5625f, 0.5f, 0.03125f), At(0.4375f, 0.5f, 0.03125f)},
          1,
          {{1, 0, 0.36f, 0.5625f}, {2, 0, 0.2f, 0.4375f}}},
     }},
    {"matching follows the last target, not the lagging displayed box",
     1.0f,
     {
         {{At(0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{At(0.6f)}, 1, {{1, 0, 0.36f, 0.6f}}},
         {{At(0.7f)}, 1, {{1, 0, 0.488f, 0.7f}}},
     }},
    {"stale detections re-applied keep tracks matched",
     kDefaultSmooth,
     {
         {{At(0.3f), At(0.7f)}, 50, {{1, 0, 1.0f, 0.3f}, {2, 0, 1.0f, 0.7f}}},
     }},
    {"ids are never reused after a track expires",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{}, 21, {}},
         {{At(0.5f)}, 1, {{2, 0, 0.2f, 0.5f}}},
     }},
    {"lost track seen again rises from its faded alpha",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 30, {{1, 0, kNaN, 0.5f}}},
         {{}, 5, {{1, 5, 0.6395944f, 0.5f}}},
         {{At(0.52f)}, 1, {{1, 0, 0.7116755f, 0.52f}}},
     }},
    {"faded to 0.0201 a lost track is still kept",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 7, {{1, 0, kNaN, 0.5f}}},
         {{}, 20, {{1, 20, 0.0201001f, 0.5f}}},
         {{}, 1, {}},
     }},
    {"faded to 0.01998 a lost track is removed",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 29, {{1, 0, kNaN, 0.5f}}},
         {{}, 8, {{1, 8, kNaN, 0.5f}}},
         {{At(0.5f)}, 5, {{1, 0, kNaN, 0.5f}}},
         {{}, 19, {{1, 19, 0.0249713f, 0.5f}}},
         {{}, 1, {}},
     }},
    {"expiry keeps the order of the others and births append",
     kDefaultSmooth,
     {
         {{At(0.2f), At(0.5f), At(0.8f)},
          30,
          {{1, 0, kNaN, 0.2f}, {2, 0, kNaN, 0.5f}, {3, 0, kNaN, 0.8f}}},
         {{At(0.2f), At(0.8f)},
          20,
          {{1, 0, kNaN, 0.2f}, {2, 20, 0.0225037f, 0.5f}, {3, 0, kNaN, 0.8f}}},
         {{At(0.2f), At(0.8f)}, 1, {{1, 0, kNaN, 0.2f}, {3, 0, kNaN, 0.8f}}},
         {{At(0.2f), At(0.8f), At(0.5f)},
          1,
          {{1, 0, kNaN, 0.2f}, {3, 0, kNaN, 0.8f}, {4, 0, 0.2f, 0.5f}}},
     }},
    {"NaN detection never matches an existing track",
     kDefaultSmooth,
     {
         {{At(0.5f)}, 1, {{1, 0, 0.2f, 0.5f}}},
         {{NaNBox(), At(0.52f)}, 1, {{1, 0, 0.36f, 0.52f}, {2, 0, 0.2f, kNaN}}},
     }},
    {"track born from a NaN box never matches again",
     kDefaultSmooth,
     {
         {{NaNBox()}, 1, {{1, 0, 0.2f, kNaN}}},
         {{At(0.5f)}, 1, {{1, 1, 0.36f, kNaN}, {2, 0, 0.2f, 0.5f}}},
     }},
};

class ScenarioTest : public testing::TestWithParam<Scenario> {};

// Replays one scenario and compares the whole list by position, so the order of the tracks is
// checked along with their contents.
TEST_P(ScenarioTest, TrackListAfterEachRun) {
    const Scenario& s = GetParam();
    Tracker tracker;
    for (size_t f = 0; f < s.frames.size(); ++f) {
        const Frames& frames = s.frames[f];
        SCOPED_TRACE("frame group " + std::to_string(f));
        // The same detections are fed again on each pass, as when the effect draws more frames
        // than the detector delivers results.
        for (int i = 0; i < frames.repeat; ++i) {
            tracker.Update(frames.detections, s.smooth);
        }
        // Must stop the test on a mismatch, because the loop below indexes both lists up to the
        // expected size.
        ASSERT_EQ(tracker.tracks.size(), frames.tracks.size());
        for (size_t t = 0; t < frames.tracks.size(); ++t) {
            SCOPED_TRACE("track " + std::to_string(t));
            const Expect& want = frames.tracks[t];
            const BlobTrack& got = tracker.tracks[t];
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.missed, want.missed);
            // A NaN expectation has to be skipped, since no comparison with NaN can succeed. The
            // scenarios with NaN boxes rely on this for the centre, and several fading ones for
            // alpha.
            if (!std::isnan(want.alpha)) {
                EXPECT_NEAR(got.alpha, want.alpha, kAlphaTolerance);
            }
            if (!std::isnan(want.targetCx)) {
                EXPECT_NEAR(TargetCentreX(got), want.targetCx, 1e-6f);
            }
        }
    }
}

// Letters and digits of the scenario name, everything else '_'.
std::string ScenarioName(const testing::TestParamInfo<Scenario>& info) {
    // GoogleTest needs unique names without spaces or punctuation. Two scenarios whose names
    // differ in nothing but punctuation would end up with the same name here.
    std::string name = info.param.name;
    for (char& ch : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(UpdateTracks, ScenarioTest, testing::ValuesIn(kScenarios), ScenarioName);

struct SmoothCase {
    const char* name;
    float smooth;
    // The finite cases fit 0.7 - 0.62 * smooth with smooth held to 0..1. For example, 0.6 gives
    // 0.7 - 0.372 = 0.328, and the fallback 0.5 for NaN gives 0.39.
    float step; // fraction of the remaining distance covered per update
};

const SmoothCase kSmoothCases[] = {
    {"smooth 0 moves boxes 70 percent of the way", 0.0f, 0.7f},
    {"default 0.6 moves boxes 32.8 percent of the way", 0.6f, 0.328f},
    {"smooth 1 moves boxes 8 percent of the way", 1.0f, 0.08f},
    {"NaN smooth is taken as the fallback 0.5", kNaN, 0.39f},
    {"smooth below 0 is clamped to 0", -1.0f, 0.7f},
    {"smooth above 1 is clamped to 1", 3.0f, 0.08f},
};

TEST(UpdateTracks, BoxesGlideTowardTheTargetBySmooth) {
    // The two centres, (0.45, 0.44) and (0.52, 0.47), are about 0.076 apart, inside the match
    // radius, so the second box updates the first track and no new one is born. All four edges
    // move by different amounts or from different places, which would show up swapped components.
    const BlobDetection from = {0.40f, 0.40f, 0.50f, 0.48f, 0.01f};
    const BlobDetection to = {0.46f, 0.44f, 0.58f, 0.50f, 0.02f};
    for (const SmoothCase& c : kSmoothCases) {
        SCOPED_TRACE(c.name);
        Tracker tracker;
        tracker.Update({from}, c.smooth);
        ASSERT_EQ(tracker.tracks.size(), 1u);
        // A newborn track shows its detection's box as is.
        EXPECT_FLOAT_EQ(tracker.tracks[0].box[0], from.x0);
        EXPECT_FLOAT_EQ(tracker.tracks[0].box[3], from.y1);

        const float fromBox[4] = {from.x0, from.y0, from.x1, from.y1};
        const float toBox[4] = {to.x0, to.y0, to.x1, to.y1};
        // The target and area jump to the new detection in this one update, while the box covers
        // just the fraction c.step. With step 0.328 the left edge goes from 0.40 to 0.40 + 0.06 *
        // 0.328 = 0.41968.
        tracker.Update({to}, c.smooth);
        ASSERT_EQ(tracker.tracks.size(), 1u);
        const BlobTrack& track = tracker.tracks[0];
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(track.target[k], toBox[k]);
            EXPECT_NEAR(track.box[k], fromBox[k] + (toBox[k] - fromBox[k]) * c.step, 1e-6f);
        }
        EXPECT_FLOAT_EQ(track.area, to.area);

        // The next update covers the same fraction of what is left.
        tracker.Update({to}, c.smooth);
        // The remaining distance shrinks by this factor per update, hence its square after two.
        // With step 0.328 it is 0.672, and the left edge reaches 0.46 - 0.06 * 0.4516 = 0.4329.
        const float left = 1.0f - c.step;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(tracker.tracks[0].box[k], toBox[k] - (toBox[k] - fromBox[k]) * left * left,
                        1e-6f);
        }
    }
}

// Age grows by 1/60 per update: 30 matched updates give 0.5, and two missed ones still add their
// share, giving 32/60.
TEST(UpdateTracks, AgeCountsUpdatesSeenOrNot) {
    Tracker tracker;
    for (int i = 0; i < 30; ++i) {
        tracker.Update({At(0.5f)});
    }
    ASSERT_EQ(tracker.tracks.size(), 1u);
    EXPECT_NEAR(tracker.tracks[0].age, 0.5f, 1e-5f);
    tracker.Update({});
    tracker.Update({});
    EXPECT_NEAR(tracker.tracks[0].age, 32.0f / 60.0f, 1e-5f);
}

// Sixteen detections on a 4 x 4 lattice, 0.25 apart, far beyond the match radius of each other.
std::vector<BlobDetection> Lattice() {
    // Filled row by row, so a tracker that starts empty gives id 1 to the corner (0.125, 0.125)
    // and id 16 to the opposite one.
    std::vector<BlobDetection> out;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            out.push_back(At(0.125f + 0.25f * col, 0.125f + 0.25f * row));
        }
    }
    return out;
}

TEST(UpdateTracks, SixteenTracksBlockBirthsUntilOneExpires) {
    Tracker tracker;
    // Sixty updates bring alpha to almost 1, so a track lost afterwards lasts through exactly 20
    // misses and goes on the 21st.
    for (int i = 0; i < 60; ++i) {
        tracker.Update(Lattice());
    }
    ASSERT_EQ(tracker.tracks.size(), 16u);

    // The first lattice point goes away and a new blob shows up between four others, farther
    // than the radius from all of them.
    std::vector<BlobDetection> next = Lattice();
    // Removing one point and adding one keeps the count at 16, so the new blob is still among the
    // detections that are looked at. It lies about 0.177 from its four neighbours, including the
    // fading track 1, so none of them can take it.
    next.erase(next.begin());
    next.push_back(At(0.25f, 0.25f));
    for (int frame = 1; frame <= 21; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        tracker.Update(next);
        // On update 21 the list drops to 15 and the waiting blob is not yet in it: a slot freed by
        // expiry can be used from the next update on.
        const size_t alive = frame < 21 ? 16 : 15;
        ASSERT_EQ(tracker.tracks.size(), alive);
        for (size_t t = 0; t < alive; ++t) {
            // Id 1 stays first while it fades; once it expires the rest keep their order.
            EXPECT_EQ(tracker.tracks[t].id, static_cast<int32_t>(t + (frame < 21 ? 1 : 2)));
        }
        if (frame < 21) {
            EXPECT_EQ(tracker.tracks[0].missed, frame);
        }
    }
    // With a slot free the waiting blob is born, last in the list, with the next id.
    tracker.Update(next);
    ASSERT_EQ(tracker.tracks.size(), 16u);
    EXPECT_EQ(tracker.tracks.back().id, 17);
    EXPECT_FLOAT_EQ(TargetCentreX(tracker.tracks.back()), 0.25f);
    // The births refused during the 21 full updates used up no ids.
    EXPECT_EQ(tracker.nextId, 18);
}

TEST(UpdateTracks, DetectionsPastTheSixteenthAreIgnored) {
    Tracker tracker;
    // This track lies about 0.177 from its nearest lattice points, so nothing but the seventeenth
    // detection could match it.
    tracker.Update({At(0.5f, 0.5f)});
    // Sixteen far detections, then a seventeenth right on the track.
    std::vector<BlobDetection> many = Lattice();
    many.push_back(At(0.5f, 0.5f));
    tracker.Update(many);
    ASSERT_EQ(tracker.tracks.size(), 16u);
    EXPECT_EQ(tracker.tracks[0].id, 1);
    EXPECT_EQ(tracker.tracks[0].missed, 1);
    // Fifteen of the lattice were born; the sixteenth found the list full.
    EXPECT_EQ(tracker.tracks.back().id, 16);
    // The track and the fifteen births took ids 1 to 16; the refused birth did not advance the
    // counter.
    EXPECT_EQ(tracker.nextId, 17);
}

TEST(UpdateTracks, NullDetectionsCountAsNone) {
    Tracker tracker;
    tracker.Update({At(0.5f)});
    // The count of 5 contradicts the null pointer, and the pointer must win: nothing is read and
    // the update counts as a miss.
    UpdateTracks(tracker.tracks, tracker.nextId, nullptr, 5, kDefaultSmooth);
    ASSERT_EQ(tracker.tracks.size(), 1u);
    EXPECT_EQ(tracker.tracks[0].missed, 1);
}

TEST(UpdateTracks, IdsComeFromTheCallersCounter) {
    Tracker tracker;
    // Starting away from 1 shows that ids are taken from the counter passed in and not from the
    // tracks or a hidden global.
    tracker.nextId = 41;
    tracker.Update({At(0.2f), At(0.8f)});
    ASSERT_EQ(tracker.tracks.size(), 2u);
    EXPECT_EQ(tracker.tracks[0].id, 41);
    EXPECT_EQ(tracker.tracks[1].id, 42);
    EXPECT_EQ(tracker.nextId, 43);

    // At the top of the range the counter wraps to 1 instead of overflowing.
    Tracker top;
    // The first birth still gets the largest value; the wrap happens when the counter advances, so
    // the second birth gets 1 and the counter ends at 2.
    top.nextId = std::numeric_limits<int32_t>::max();
    top.Update({At(0.2f), At(0.8f)});
    ASSERT_EQ(top.tracks.size(), 2u);
    EXPECT_EQ(top.tracks[0].id, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(top.tracks[1].id, 1);
    EXPECT_EQ(top.nextId, 2);
}

// Gives each field values that vary with i, and each box component its own offset, so a mix-up of
// tracks or fields is visible.
BlobTrack MadeUpTrack(int i) {
    BlobTrack t;
    for (int k = 0; k < 4; ++k) {
        t.box[k] = 0.1f * i + 0.01f * k;
        t.target[k] = 0.9f; // never uploaded
    }
    t.alpha = 0.5f + 0.01f * i;
    t.area = 0.001f * (i + 1);
    t.age = 0.25f * i;
    t.id = 100 + i;
    t.missed = i % 5;
    return t;
}

TEST(FillBlobUniformArrays, WritesTracksInOrderAndZerosTheRest) {
    // Covers the empty list, partly filled lists, both sides of the limit, and one track too many,
    // which must be dropped without writing past the arrays.
    const size_t counts[] = {0, 1, 3, 15, 16, 17};
    for (size_t n : counts) {
        SCOPED_TRACE("tracks " + std::to_string(n));
        std::vector<BlobTrack> tracks;
        for (size_t i = 0; i < n; ++i) {
            tracks.push_back(MadeUpTrack(static_cast<int>(i)));
        }
        float box[16][4];
        float info[16][4];
        for (int i = 0; i < 16; ++i) {
            for (int k = 0; k < 4; ++k) {
                // A filler that is neither zero nor a track value, so an element left untouched by
                // the call fails the check.
                box[i][k] = 7.0f;
                info[i][k] = 7.0f;
            }
        }
        const int written = FillBlobUniformArrays(tracks, box, info);
        const int expected = static_cast<int>(n < 16 ? n : 16);
        EXPECT_EQ(written, expected);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE("element " + std::to_string(i));
            if (i < expected) {
                const BlobTrack& t = tracks[static_cast<size_t>(i)];
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(box[i][k], t.box[k]);
                }
                // The four info components are alpha, id, area and age, in that order. Values are
                // copied and not computed, so exact comparison is right; the id is turned into a
                // float, which holds these small ids exactly.
                EXPECT_EQ(info[i][0], t.alpha);
                EXPECT_EQ(info[i][1], static_cast<float>(t.id));
                EXPECT_EQ(info[i][2], t.area);
                EXPECT_EQ(info[i][3], t.age);
            } else {
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(box[i][k], 0.0f);
                    EXPECT_EQ(info[i][k], 0.0f);
                }
            }
        }
    }
}

// The arrays start uninitialised here, so the zeros checked at the end must come from
// FillBlobUniformArrays itself, even with no tracks.
TEST(FillBlobUniformArrays, FirstFramesWithoutDetectionsUploadNothing) {
    Tracker tracker;
    float box[16][4];
    float info[16][4];
    for (int frame = 0; frame < 3; ++frame) {
        tracker.Update({});
        EXPECT_EQ(FillBlobUniformArrays(tracker.tracks, box, info), 0);
    }
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(box[i][k], 0.0f);
            EXPECT_EQ(info[i][k], 0.0f);
        }
    }
    EXPECT_EQ(tracker.nextId, 1);
}

} // namespace
