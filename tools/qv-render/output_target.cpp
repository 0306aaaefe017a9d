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
#include <unistd.h>

namespace qvrender {
namespace {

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

} // namespace

std::string LowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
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
        return av_filename_number_test(path.c_str()) ? OutputKind::PngSequence
                                                     : OutputKind::PngImage;
    }
    throw RenderError("cannot tell the output format from '" + path +
                      "': name it .mp4 (H.264), .mov (keeps alpha) or a numbered .png pattern "
                      "such as frames/shot_%04d.png");
}

OutputTarget::OutputTarget(const std::string& path) : OutputTarget(path, OutputKindOf(path)) {}

OutputTarget::OutputTarget(const std::string& path, OutputKind kind_)
    : kind(kind_), finalPath(path) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        throw RenderError("the output '" + path + "' names a folder, not a file");
    }
    writePath = folder + "." + name + ".partial-" + std::to_string(getpid());

    // Find out now, not after the whole render, whether the folder takes the file.
    const std::string probe =
        kind == OutputKind::PngSequence ? NumberedName(writePath, kFirstNumber) : writePath;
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

void OutputTarget::Commit() {
    if (kind != OutputKind::PngSequence) {
        if (std::rename(writePath.c_str(), finalPath.c_str()) != 0) {
            throw RenderError("cannot name the output " + finalPath + ": " + std::strerror(errno));
        }
        committed = true;
        return;
    }
    for (int number = kFirstNumber;; ++number) {
        const std::string from = NumberedName(writePath, number);
        if (from.empty() || !Exists(from)) {
            break;
        }
        const std::string to = NumberedName(finalPath, number);
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            throw RenderError("cannot name the output " + to + ": " + std::strerror(errno));
        }
    }
    committed = true;
}

} // namespace qvrender
