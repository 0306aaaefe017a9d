/*
 * Turns the JSON Lines of a render into boxes in source pixels, keyed by source frame number.
 * ReadTracksFile checks the file name and opens the file, then ReadTracks takes each line through
 * a LineReader, whose position only moves forward. The fields must therefore come in the order in
 * which they are asked for.
 */
#include "tools/qv-score/tracks_file_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qvscore {

namespace {

// A reader for the few fields qv-render writes, in the order it writes them; not a general
// JSON parser.
class LineReader {
  public:
    // Keeps a reference to the text, which must outlive the reader and stay unchanged meanwhile.
    LineReader(const std::string& text_, int line_) : text(text_), line(line_) {}

    // Moves past the next occurrence of `key`, such as "\"frame\":"; false if there is none.
    bool Seek(const std::string& key) {
        // On failure the position stays where it was.
        const size_t found = text.find(key, position);
        if (found == std::string::npos) {
            return false;
        }
        position = found + key.size();
        return true;
    }
    void Expect(const std::string& key) {
        if (!Seek(key)) {
            throw Error("no " + key);
        }
    }
    double Number() {
        const char* start = text.c_str() + position;
        char* end = nullptr;
        errno = 0;
        // strtod stops by itself at the comma or bracket after the number, so only an empty parse,
        // a range error or a value that is not finite is refused.
        const double value = std::strtod(start, &end);
        if (end == start || errno != 0 || !std::isfinite(value)) {
            throw Error("a number was expected at column " + std::to_string(position + 1));
        }
        position += static_cast<size_t>(end - start);
        return value;
    }
    void Skip(char expected) {
        if (position >= text.size() || text[position] != expected) {
            throw Error(std::string("'") + expected + "' was expected at column " +
                        std::to_string(position + 1));
        }
        ++position;
    }
    // Returns the exception instead of throwing it, so that the throw stays visible at the caller.
    std::runtime_error Error(const std::string& what) const {
        return std::runtime_error("tracks line " + std::to_string(line) + ": " + what);
    }

  private:
    const std::string& text;
    int line;
    size_t position = 0;
};

} // namespace

FrameBoxes ReadTracks(std::istream& in, const TrackFrames& frames) {
    FrameBoxes tracks;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (text.empty()) {
            continue;
        }
        LineReader reader(text, line);
        reader.Expect("\"frame\":");
        const double number = reader.Number();
        if (number < 0.0 || number != std::floor(number)) {
            throw reader.Error("the frame number is not a whole number of 0 or more");
        }
        // With firstFrame 400, frame 5 of the file becomes source frame 405.
        const int64_t frame = frames.firstFrame + static_cast<int64_t>(number);
        if (tracks.count(frame) != 0) {
            throw reader.Error("frame " + std::to_string(static_cast<int64_t>(number)) +
                               " is there twice");
        }
        // Creates the entry before any track is read, so a frame without tracks still has its
        // empty list, which ScoreTracks requires.
        std::vector<Labelled>& boxes = tracks[frame];
        reader.Expect("\"tracks\":[");
        // Ends when the line holds no further id; once an id is found, its box must follow
        // complete.
        while (reader.Seek("\"id\":")) {
            Labelled track;
            track.id = static_cast<int32_t>(reader.Number());
            reader.Expect("\"box\":[");
            double box[4];
            for (int i = 0; i < 4; ++i) {
                if (i > 0) {
                    reader.Skip(',');
                }
                box[i] = reader.Number();
            }
            // At 768 x 576 a box of 0.25, 0.5, 0.125, 0.25 becomes 192, 288, 96, 144.
            track.box = {box[0] * frames.width, box[1] * frames.height, box[2] * frames.width,
                         box[3] * frames.height};
            boxes.push_back(track);
        }
    }
    return tracks;
}

FrameBoxes ReadTracksFile(const std::string& path, const TrackFrames& frames) {
    const size_t dot = path.rfind('.');
    // Checked before opening, as a file that leaves out empty frames could not be scored.
    if (dot == std::string::npos || path.substr(dot) != ".jsonl") {
        throw std::runtime_error("read the tracks from a .jsonl file (qv-render --tracks "
                                 "FILE.jsonl): a .csv lists no frame without tracks, not " +
                                 path);
    }
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read the tracks " + path + ": " + std::strerror(errno));
    }
    try {
        return ReadTracks(in, frames);
    } catch (const std::runtime_error& error) {
        // Puts the path before the line number already in the message.
        throw std::runtime_error(path + ": " + error.what());
    }
}

} // namespace qvscore
