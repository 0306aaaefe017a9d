#pragma once

// The conventional way to follow people under a fixed camera, as the reference the plugin's
// tracks are scored against: OpenCV's MOG2 background subtraction (shadows marked and left
// out), an opening and a closing, connected components with their boxes, and a tracker that
// gives each component the id of the nearest track of the frame before.
//
// Like the plugin's tracks out, a frame lists only the tracks matched in it; a track not seen
// is kept, unlisted, for a second of frames and takes its id back if something appears near
// its last place.

#include "tools/qv-score/track_scoring.h"

#include <opencv2/core.hpp>
#include <opencv2/video/background_segm.hpp>

#include <cstdint>
#include <vector>

class Mog2WalkerTracker {
  public:
    Mog2WalkerTracker();

    // The tracks of one BGR frame, boxes in its pixels.
    std::vector<qvscore::Labelled> Track(const cv::Mat& bgr);

  private:
    struct KnownTrack {
        int32_t id = 0;
        qvscore::Box box;
        int framesUnseen = 0;
    };

    cv::Ptr<cv::BackgroundSubtractorMOG2> subtractor;
    cv::Mat foreground, cleaned, labels, stats, centroids;
    cv::Mat openKernel, closeKernel;
    std::vector<KnownTrack> tracks;
    int32_t nextId = 1;
};
