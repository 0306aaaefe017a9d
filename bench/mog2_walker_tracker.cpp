/*
 * Turns successive video frames into boxes with lasting ids. Each call updates a background model,
 * cleans its foreground mask, boxes the larger components and pairs them with the tracks kept from
 * earlier calls. The model, the track list and the id counter carry over between calls, so an
 * instance needs the frames of one sequence, in order.
 */
#include "bench/mog2_walker_tracker.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kForeground = 200.0; // MOG2 marks shadows 127 and foreground 255
constexpr int kMinimumArea = 150;     // pixels: smaller components are noise, not people
constexpr double kMaximumStep = 60.0; // pixels a walker's centre may move between frames
constexpr int kFramesKeptUnseen = 10; // a second at 10 fps

double CentreDistance(const qvscore::Box& a, const qvscore::Box& b) {
    return std::hypot(a.x + 0.5 * a.width - (b.x + 0.5 * b.width),
                      a.y + 0.5 * a.height - (b.y + 0.5 * b.height));
}

} // namespace

Mog2WalkerTracker::Mog2WalkerTracker()
    : subtractor(cv::createBackgroundSubtractorMOG2(500, 16.0, true)),
      openKernel(cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3})),
      closeKernel(cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 15})) {}

std::vector<qvscore::Labelled> Mog2WalkerTracker::Track(const cv::Mat& bgr) {
    subtractor->apply(bgr, foreground);
    cv::threshold(foreground, cleaned, kForeground, 255.0, cv::THRESH_BINARY);
    // Opening must come first: it removes specks that the larger closing kernel could otherwise
    // join into a walker-sized component.
    cv::morphologyEx(cleaned, cleaned, cv::MORPH_OPEN, openKernel);
    // Tall closing: joins a walker's head, body and legs, which the subtraction often parts.
    cv::morphologyEx(cleaned, cleaned, cv::MORPH_CLOSE, closeKernel);
    const int count = cv::connectedComponentsWithStats(cleaned, labels, stats, centroids, 8);
    std::vector<qvscore::Box> found;
    // Label 0 is the background, so components start at 1.
    for (int i = 1; i < count; ++i) {
        if (stats.at<int>(i, cv::CC_STAT_AREA) >= kMinimumArea) {
            found.push_back({static_cast<double>(stats.at<int>(i, cv::CC_STAT_LEFT)),
                             static_cast<double>(stats.at<int>(i, cv::CC_STAT_TOP)),
                             static_cast<double>(stats.at<int>(i, cv::CC_STAT_WIDTH)),
                             static_cast<double>(stats.at<int>(i, cv::CC_STAT_HEIGHT))});
        }
    }
    // Nearest pairs first, each track and each component used once.
    struct Pair {
        double distance;
        size_t track;
        size_t component;
    };
    std::vector<Pair> pairs;
    for (size_t t = 0; t < tracks.size(); ++t) {
        for (size_t c = 0; c < found.size(); ++c) {
            // An unseen track keeps its last box, so the step limit does not widen with the frames
            // missed.
            const double distance = CentreDistance(tracks[t].box, found[c]);
            if (distance <= kMaximumStep) {
                pairs.push_back({distance, t, c});
            }
        }
    }
    // Greedy matching: if track A is 10 from component 0 and track B is 5 from it, B takes it, and
    // A gets component 1 only if that lies within 60 of A.
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::vector<bool> trackTaken(tracks.size(), false);
    std::vector<bool> componentTaken(found.size(), false);
    std::vector<qvscore::Labelled> seen;
    for (const Pair& p : pairs) {
        if (trackTaken[p.track] || componentTaken[p.component]) {
            continue;
        }
        trackTaken[p.track] = true;
        componentTaken[p.component] = true;
        tracks[p.track].box = found[p.component];
        tracks[p.track].framesUnseen = 0;
        seen.push_back({tracks[p.track].id, found[p.component]});
    }
    for (size_t t = 0; t < tracks.size(); ++t) {
        if (!trackTaken[t]) {
            ++tracks[t].framesUnseen;
        }
    }
    // Ten misses in a row keep a track and the eleventh drops it; a match resets the count.
    tracks.erase(
        std::remove_if(tracks.begin(), tracks.end(),
                       [](const KnownTrack& t) { return t.framesUnseen > kFramesKeptUnseen; }),
        tracks.end());
    // Runs last because the appended tracks have no entry in trackTaken and must not be counted as
    // unseen. Ids only count up, so a dropped track's id is not given out again.
    for (size_t c = 0; c < found.size(); ++c) {
        if (!componentTaken[c]) {
            tracks.push_back({nextId, found[c], 0});
            seen.push_back({nextId, found[c]});
            ++nextId;
        }
    }
    return seen;
}
