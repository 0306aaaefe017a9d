/*
 * Encodes a picture through libpng's simplified write interface into a file opened here. Failures
 * to open, encode, flush or close become a HostError, and the later ones are thrown only once the
 * file is closed.
 */
#include "hostkit/png_file.h"

#include "hostkit/host_error.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace hostkit {
namespace {

// Closes the file if an exception leaves the function before the explicit fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

void WritePngFile(const Picture& picture, const std::string& path) {
    // Checked before fopen, so that an empty picture does not truncate an existing file.
    if (picture.width < 1 || picture.height < 1) {
        throw HostError("cannot write " + path + ": the picture is empty");
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw HostError("cannot write " + path + ": " + std::strerror(errno));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    const bool encoded =
        png_image_write_to_stdio(&image, file.get(), 0, picture.rgba.data(),
                                 static_cast<png_int_32>(picture.Stride()), nullptr) != 0;
    const std::string reason = encoded ? "" : image.message;
    png_image_free(&image);
    // Buffered bytes may fail to reach the disk only now, after encoding has succeeded.
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    // release gives up ownership first, so the deleter does not close the file a second time.
    const int closeResult = std::fclose(file.release());
    if (!encoded) {
        throw HostError("cannot write " + path + ": " + reason);
    }
    if (!flushed || closeResult != 0) {
        throw HostError("cannot write " + path + ": " + std::strerror(errno));
    }
}

} // namespace hostkit
