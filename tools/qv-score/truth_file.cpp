/*
 * Reads hand-made boxes from CSV into lists keyed by frame, refusing the whole input at the first
 * mistake. ReadTruthFile opens the file and adds its path to messages; ReadTruth skips comments
 * and blank lines, demands the header before any row, and checks each row before storing it.
 */
#include "tools/qv-score/truth_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace qvscore {

namespace {

std::runtime_error LineError(int line, const std::string& what) {
    return std::runtime_error("truth line " + std::to_string(line) + ": " + what);
}

} // namespace

FrameBoxes ReadTruth(std::istream& in) {
    FrameBoxes truth;
    // The frame and walker pairs met so far, to catch duplicates across the whole file, as rows
    // need not be sorted.
    std::set<std::pair<int64_t, int32_t>> seen;
    std::string text;
    int line = 0;
    bool header = false;
    while (std::getline(in, text)) {
        ++line;
        // getline leaves the carriage return of CRLF line ends, which would spoil the comparison
        // with the header.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty() || text[0] == '#') {
            continue;
        }
        if (!header) {
            if (text != "frame,walker,x,y,w,h") {
                throw LineError(line, "expected the header frame,walker,x,y,w,h");
            }
            header = true;
            continue;
        }
        double values[6];
        std::istringstream fields(text);
        std::string field;
        int count = 0;
        while (std::getline(fields, field, ',')) {
            char* end = nullptr;
            errno = 0;
            const double value = std::strtod(field.c_str(), &end);
            // The count is tested before the value is stored, so a seventh field cannot write past
            // the array. An empty field, as in "1,,3", is refused as well.
            if (count >= 6 || field.empty() || *end != '\0' || errno != 0 ||
                !std::isfinite(value)) {
                throw LineError(line, "expected six numbers, not '" + text + "'");
            }
            values[count++] = value;
        }
        if (count != 6) {
            throw LineError(line, "expected six numbers, not '" + text + "'");
        }
        // Tested while still doubles, since the casts below would silently cut 1.5 to 1.
        if (values[0] < 0.0 || values[0] != std::floor(values[0]) ||
            values[1] != std::floor(values[1])) {
            throw LineError(line, "frame and walker are whole numbers, the frame 0 or more");
        }
        if (values[4] <= 0.0 || values[5] <= 0.0) {
            throw LineError(line, "a box needs a width and height above 0");
        }
        const auto frame = static_cast<int64_t>(values[0]);
        const auto walker = static_cast<int32_t>(values[1]);
        // insert reports false for a pair already there. A second box would count the walker twice
        // in one frame.
        if (!seen.insert({frame, walker}).second) {
            throw LineError(line, "walker " + std::to_string(walker) + " is boxed twice in frame " +
                                      std::to_string(frame));
        }
        truth[frame].push_back({walker, {values[2], values[3], values[4], values[5]}});
    }
    // Input that is empty or holds only comments ends here instead of giving an empty truth.
    if (!header) {
        throw std::runtime_error("the truth has no header frame,walker,x,y,w,h");
    }
    return truth;
}

FrameBoxes ReadTruthFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read the truth " + path + ": " + std::strerror(errno));
    }
    try {
        return ReadTruth(in);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

} // namespace qvscore
