/*
 * Writes an output under a temporary name and gives it the real one at the end. The constructor
 * derives writePath, checks for an existing output and creates a first file to prove that the
 * folder can be written; the caller then writes to WritePath and calls Commit, which renames.
 * While committed is false, the destructor removes what was written. Sequences are handled frame
 * by frame from kFirstNumber until a name is missing, so frames must be numbered without gaps.
 */
#include "tools/qv-render/output_target.h"

#include "tools/qv-render/render_error.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvrender {
namespace {

// Fills the number into the pattern: shot_%04d.png with 7 gives shot_0007.png. An empty result
// means FFmpeg refused the pattern or the name did not fit, and the loops below take it as the
// end.
std::string NumberedName(const std::string& pattern, int number) {
    char name[4096];
    if (av_get_frame_filename2(name, sizeof name, pattern.c_str(), number, 0) < 0) {
        return {};
    }
    return name;
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The folder of a name made absolute and free of links, with the name's last part.
std::string CanonicalName(const std::string& path) {
    // The slash stays with the folder, so a file directly under the root resolves "/" and not an
    // empty name.
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) {
        return path;
    }
    return std::string(resolved) + "/" + name;
}

} // namespace

// For a pattern, only the first frame is looked for. A later frame that is already there comes to
// light in Commit, where kRefuse makes its rename fail.
bool OutputExists(const std::string& path) {
    if (av_filename_number_test(path.c_str()) != 0) {
        const std::string first = NumberedName(path, OutputTarget::kFirstNumber);
        return !first.empty() && Exists(first);
    }
    return Exists(path);
}

bool SamePlace(const std::string& a, const std::string& b) {
    struct stat statA {};
    struct stat statB {};
    if (stat(a.c_str(), &statA) == 0 && stat(b.c_str(), &statB) == 0) {
        // Device and inode together identify a file, so links and different spellings of one path
        // count as the same place.
        return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
    }
    return CanonicalName(a) == CanonicalName(b);
}

std::string LowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: out.d/clip has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

OutputKind OutputKindOf(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension == "mp4" || extension == "m4v") {
        return OutputKind::Mp4;
    }
    if (extension == "mov") {
        return OutputKind::Mov;
    }
    if (extension == "png") {
        // shot_%04d.png is a sequence, shot.png a single image.
        return av_filename_number_test(path.c_str()) ? OutputKind::PngSequence
                                                     : OutputKind::PngImage;
    }
    throw RenderError("cannot tell the output format from '" + path +
                      "': name it .mp4 (H.264), .mov (keeps alpha) or a numbered .png pattern "
                      "such as frames/shot_%04d.png");
}

OutputTarget::OutputTarget(const std::string& path, ExistingFile existing_)
    : OutputTarget(path, OutputKindOf(path), existing_) {}

OutputTarget::OutputTarget(const std::string& path, OutputKind kind_, ExistingFile existing_)
    : kind(kind_), existing(existing_), finalPath(path) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        throw RenderError("the output '" + path + "' names a folder, not a file");
    }
    // In process 42, out/a.mov is written as out/.a.mov.partial-42. The same folder keeps the
    // rename within one file system, and the process number keeps two runs apart. A pattern's
    // number field survives in the name, but the extension is no longer last, so the format cannot
    // be read from it.
    writePath = folder + "." + name + ".partial-" + std::to_string(getpid());
    if (existing == ExistingFile::kRefuse && OutputExists(path)) {
        throw RenderError(path + " is there already: qv-render writes over no file unless told "
                                 "to; give --overwrite (or -y) to replace it");
    }

    // Find out now, not after the whole render, whether the folder takes the file.
    const std::string probe =
        kind == OutputKind::PngSequence ? NumberedName(writePath, kFirstNumber) : writePath;
    // The empty file stays for the writer to write over; the destructor removes it if nothing is
    // committed.
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr) {
        throw RenderError("cannot write the output " + path + ": " + std::strerror(errno));
    }
    std::fclose(file);
}

OutputTarget::~OutputTarget() {
    if (!committed) {
        RemoveWritten();
    }
}

void OutputTarget::RemoveWritten() {
    if (kind != OutputKind::PngSequence) {
        std::remove(writePath.c_str());
        return;
    }
    for (int number = kFirstNumber;; ++number) {
        const std::string name = NumberedName(writePath, number);
        if (name.empty() || !Exists(name)) {
            break;
        }
        std::remove(name.c_str());
    }
}

void OutputTarget::Rename(const std::string& from, const std::string& to) const {
    // RENAME_NOREPLACE makes the check and the rename one step in the kernel, so no file can slip
    // in between them.
    const unsigned flags = existing == ExistingFile::kRefuse ? RENAME_NOREPLACE : 0;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) {
        return;
    }
    if (errno == EEXIST) {
        throw RenderError(to + " appeared while qv-render was writing it, and is left as it is; "
                               "give --overwrite (or -y) to replace it");
    }
    throw RenderError("cannot name the output " + to + ": " + std::strerror(errno));
}

void OutputTarget::Commit() {
    if (kind != OutputKind::PngSequence) {
        Rename(writePath, finalPath);
        committed = true;
        return;
    }
    // A frame that cannot be named takes back the frames named before it: they are ours.
    int named = 0;
    // The count grows only after a rename succeeds, so the undo spares the file that blocked one.
    // If frame 3 fails, named is 2: final names 1 and 2 are removed, then the temporary names from
    // 3 up.
    try {
        for (int number = kFirstNumber;; ++number) {
            const std::string from = NumberedName(writePath, number);
            if (from.empty() || !Exists(from)) {
                break;
            }
            Rename(from, NumberedName(finalPath, number));
            ++named;
        }
    } catch (...) {
        for (int number = kFirstNumber; number < kFirstNumber + named; ++number) {
            std::remove(NumberedName(finalPath, number).c_str());
        }
        // RemoveWritten counts from the first number and would stop at once where frame 1 has
        // already been renamed, so the rest is removed here.
        for (int number = kFirstNumber + named;; ++number) { // and the frames not yet named
            const std::string from = NumberedName(writePath, number);
            if (from.empty() || !Exists(from)) {
                break;
            }
            std::remove(from.c_str());
        }
        throw;
    }
    committed = true;
}

} // namespace qvrender
