/*
 * Tries the numbers upward from 1 and takes the first name that is free, so the gap left by a
 * deleted snapshot is filled before the sequence grows.
 */
#include "tools/qv-render/live_snapshot.h"

#include "tools/qv-render/output_target.h"
#include "tools/qv-render/render_error.h"
#include "tools/qv-render/still_image.h"

#include <cstdio>

namespace qvrender {

std::string SaveSnapshot(const hostkit::Picture& picture, const std::string& folder) {
    constexpr int kMostSnapshots = 9999;
    for (int number = 1; number <= kMostSnapshots; ++number) {
        // The name is 16 characters long, as the limit of 9999 keeps the number to four digits, so
        // it fits the buffer.
        char name[32];
        std::snprintf(name, sizeof name, "qv-live-%04d.png", number);
        const std::string path = folder == "." ? std::string(name) : folder + "/" + name;
        if (OutputExists(path)) {
            continue;
        }
        // Refusing an existing file also covers one that appears while this one is written.
        WriteStillImage(picture, path, ExistingFile::kRefuse);
        return path;
    }
    throw RenderError("no free snapshot name left in " + folder + " (qv-live-0001.png to " +
                      "qv-live-9999.png are all there)");
}

} // namespace qvrender
