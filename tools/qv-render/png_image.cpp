/*
 * Writes a picture to a PNG through an OutputTarget and reports host kit failures as RenderError.
 */
#include "tools/qv-render/png_image.h"

#include "hostkit/host_error.h"
#include "hostkit/png_file.h"
#include "tools/qv-render/output_target.h"
#include "tools/qv-render/render_error.h"

namespace qvrender {

void WritePngImage(const Picture& picture, const std::string& path, ExistingFile existing) {
    OutputTarget target(path, existing);
    if (target.Kind() != OutputKind::PngImage) {
        throw RenderError("the picture " + path + " must be named .png, without a frame number");
    }
    try {
        hostkit::WritePngFile(picture, target.WritePath());
    } catch (const hostkit::HostError& error) {
        throw RenderError("cannot write the picture " + path + " (" + error.what() + ")");
    }
    // Comes after the write has succeeded; a throw above skips it, so an incomplete file is not
    // committed.
    target.Commit();
}

} // namespace qvrender
