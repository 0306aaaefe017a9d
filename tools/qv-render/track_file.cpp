/*
 * Streams tracks to a text file, one call of Write per frame, in the format the extension selects.
 * The constructor opens the target's path, and Finish must follow the last Write once, since it
 * closes the file and gives it its final name.
 */
#include "tools/qv-render/track_file.h"

#include "tools/qv-render/render_error.h"

#include <cerrno>
#include <cstring>

namespace qvrender {

namespace {

bool IsCsv(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension != "jsonl" && extension != "csv") {
        throw RenderError("cannot tell the tracks format from '" + path +
                          "': name it .jsonl (one JSON object per frame) or .csv (one row per "
                          "track per frame)");
    }
    return extension == "csv";
}

} // namespace

TrackFile::TrackFile(const std::string& path, ExistingFile existing)
    : csv(IsCsv(path)), target(path, OutputKind::OwnFormat, existing) {
    file = std::fopen(target.WritePath().c_str(), "wb");
    if (file == nullptr) {
        throw RenderError("cannot write the tracks " + path + ": " + std::strerror(errno));
    }
    if (csv) {
        // The column order must match the row format in Write.
        std::fputs("frame,time,id,left,top,width,height,velocity_x,velocity_y,age,fade\n", file);
    }
}

// Closes the file when Finish was not reached, without committing it.
TrackFile::~TrackFile() {
    if (file != nullptr) {
        std::fclose(file);
    }
}

void TrackFile::Write(int64_t frame, double seconds, const std::vector<TuioBlob>& blobs) {
    const long long number = static_cast<long long>(frame);
    if (csv) {
        // A frame without blobs leaves no CSV row, whereas JSON Lines still gets a line with an
        // empty tracks array. x and y are the box's centre: x 0.5 with width 0.2 is written as
        // left 0.4.
        for (const TuioBlob& b : blobs) {
            std::fprintf(file, "%lld,%.6f,%d,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g\n", number,
                         seconds, b.id, b.x - 0.5f * b.width, b.y - 0.5f * b.height, b.width,
                         b.height, b.velocityX, b.velocityY, b.age, b.fade);
        }
        return;
    }
    std::fprintf(file, "{\"frame\":%lld,\"time\":%.6f,\"tracks\":[", number, seconds);
    for (size_t i = 0; i < blobs.size(); ++i) {
        const TuioBlob& b = blobs[i];
        std::fprintf(file,
                     "%s{\"id\":%d,\"box\":[%.6g,%.6g,%.6g,%.6g],\"velocity\":[%.6g,%.6g],"
                     "\"age\":%.6g,\"fade\":%.6g}",
                     i == 0 ? "" : ",", b.id, b.x - 0.5f * b.width, b.y - 0.5f * b.height, b.width,
                     b.height, b.velocityX, b.velocityY, b.age, b.fade);
    }
    std::fputs("]}\n", file);
}

void TrackFile::Finish() {
    // Write does not check its prints; the stream's error flag keeps any failure until here and
    // must be read before closing. Clearing the pointer before the throw keeps the destructor from
    // closing again.
    const bool failed = std::ferror(file) != 0;
    const int closed = std::fclose(file);
    file = nullptr;
    if (failed || closed != 0) {
        throw RenderError("cannot write the tracks " + target.FinalPath() + ": " +
                          std::strerror(errno));
    }
    target.Commit();
}

} // namespace qvrender
