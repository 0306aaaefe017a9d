#pragma once

// Everything one qv-render run is asked to do, as the command line gives it.

#include "tools/qv-render/frame_source.h"

#include <string>
#include <vector>

namespace qvrender {

struct RenderOptions {
    std::string input;    // empty: the built-in clip
    std::string output;   // empty: no video, only the contact sheet
    std::string sheet;    // empty: no contact sheet
    int sheetFrames = 12; // frames the contact sheet shows
    std::string tracks;   // empty: no tracks file
    std::string tuio;     // empty: no tracks sent out; else targets added to QV_TUIO
    std::string module;   // empty: the default module
    ClipRequest clip;
    std::vector<std::string> settings; // NAME=VALUE or NAME=A..B, in command-line order
    int padding = 0;                   // extra texels of the input texture in each direction
    bool checkGlState = false;
    bool realtime = false;  // paced to the clip's frame rate
    bool overwrite = false; // files of the outputs' names that are there may be replaced
    bool quiet = false;
    bool showStats = false;
    bool listParams = false;
    bool markdown = false; // --list-params as a Markdown table
    bool help = false;

    // Playing live (--live): a window instead of files.
    bool live = false;
    int fullscreen = -1;    // the monitor to fill; -1: a window
    std::string record;     // empty: nothing recorded
    std::string slots;      // empty: the preset slots' default folder
    CaptureRequest capture; // how to open a capture device
};

} // namespace qvrender
