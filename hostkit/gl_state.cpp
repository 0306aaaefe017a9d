/*
 * Reads the GL state back into a flat list of named values, compares two such lists, and puts the
 * context into the entry state for a frame. Capture appends its entries in one fixed sequence, and
 * ChangesFrom relies on that: it pairs two snapshots by index. The tables of texture targets,
 * buffer targets, pixel stores and switches drive both Capture and EnterHostState, so a row added
 * to one of them is both reset and checked. Everything works on the context current on the calling
 * thread, whose entry points must be loaded.
 */
#include "hostkit/gl_state.h"

#include <algorithm>
#include <cstdio>

namespace hostkit {
namespace {

using Format = GlStateSnapshot::Entry::Format;

// A binding point: what to bind to, and the query that reads what is bound there.
struct BindingPoint {
    GLenum target;
    GLenum binding;
    const char* what;
};

// Every texture target of OpenGL 4.1 core.
constexpr BindingPoint kTextureTargets[] = {
    {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, "1D texture"},
    {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_BINDING_1D_ARRAY, "1D array texture"},
    {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, "2D texture"},
    {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY, "2D array texture"},
    {GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE, "multisample texture"},
    {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY,
     "multisample array texture"},
    {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, "3D texture"},
    {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, "cube-map texture"},
    {GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, "cube-map array texture"},
    {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, "rectangle texture"},
    {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER, "buffer texture"},
};

// The element buffer belongs to the vertex array, which is none in the entry state.
constexpr BindingPoint kBufferTargets[] = {
    {GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, "array buffer"},
    {GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING, "pixel pack buffer"},
    {GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING, "pixel unpack buffer"},
    {GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING, "uniform buffer"},
    {GL_DRAW_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER_BINDING, "draw indirect buffer"},
    {GL_TRANSFORM_FEEDBACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING,
     "transform feedback buffer"},
};

// A glPixelStorei parameter with the value EnterHostState gives it; Capture reads the same
// parameter back under the label in `what`.
struct PixelStore {
    GLenum name;
    GLint entryValue;
    const char* what;
};

// The entry values are GL's own defaults: rows aligned to 4 bytes, no row length override and no
// skips.
constexpr PixelStore kPixelStores[] = {
    {GL_PACK_ALIGNMENT, 4, "pack alignment"},     {GL_PACK_ROW_LENGTH, 0, "pack row length"},
    {GL_PACK_SKIP_ROWS, 0, "pack skip rows"},     {GL_PACK_SKIP_PIXELS, 0, "pack skip pixels"},
    {GL_UNPACK_ALIGNMENT, 4, "unpack alignment"}, {GL_UNPACK_ROW_LENGTH, 0, "unpack row length"},
    {GL_UNPACK_SKIP_ROWS, 0, "unpack skip rows"}, {GL_UNPACK_SKIP_PIXELS, 0, "unpack skip pixels"},
};

struct Switch {
    GLenum capability;
    const char* what;
};

// EnterHostState turns each of these off, so a capability belongs here only if off is its entry
// value.
constexpr Switch kSwitches[] = {
    {GL_BLEND, "blending"},
    {GL_DEPTH_TEST, "depth test"},
    {GL_STENCIL_TEST, "stencil test"},
    {GL_SCISSOR_TEST, "scissor test"},
    {GL_CULL_FACE, "culling"},
};

// For queries that answer a single value. A query that answers several, such as the viewport,
// would write past `value` and needs an array of its own.
GLint Integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

GLint TextureUnits() {
    return Integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
}

// The entry supplies only the format; the number comes separately, so that ChangesFrom can print
// the old and the new value alike. An enum is printed in hex, as GL headers list them:
// GL_FUNC_ADD, stored as 32774, becomes "0x8006".
std::string FormatValue(const GlStateSnapshot::Entry& entry, double value) {
    char text[32];
    switch (entry.format) {
    case Format::kEnum:
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
        break;
    case Format::kFloat:
        std::snprintf(text, sizeof text, "%g", value);
        break;
    case Format::kInteger:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        break;
    }
    return text;
}

} // namespace

// The order of the add calls is part of the contract with ChangesFrom. Entries must not be added
// conditionally, or two snapshots of one context would no longer line up.
GlStateSnapshot GlStateSnapshot::Capture() {
    GlStateSnapshot snapshot;
    std::vector<Entry>& out = snapshot.entries;
    // A double holds every 32-bit integer and every GLfloat exactly, so one value type serves all
    // entries and can be compared without a tolerance. The labels are string literals, so the
    // pointers stay valid however long a snapshot is kept.
    auto add = [&](const char* what, double value, Format format = Format::kInteger,
                   int unit = -1) {
        out.push_back({what, unit, format, value});
    };

    add("draw framebuffer", Integer(GL_DRAW_FRAMEBUFFER_BINDING));
    add("read framebuffer", Integer(GL_READ_FRAMEBUFFER_BINDING));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    add("viewport x", viewport[0]);
    add("viewport y", viewport[1]);
    add("viewport width", viewport[2]);
    add("viewport height", viewport[3]);
    add("program", Integer(GL_CURRENT_PROGRAM));

    // Read before the loop below, which moves the active unit. The entry holds the unit's index,
    // so GL_TEXTURE3 is recorded as 3.
    const GLint activeTexture = Integer(GL_ACTIVE_TEXTURE);
    add("active texture unit", activeTexture - static_cast<GLint>(GL_TEXTURE0));
    const GLint units = TextureUnits();
    // Each unit yields 12 entries, 11 texture targets and a sampler, and 48 leaves room for the 39
    // that follow the loop. With 80 units that reserves 8 + 960 + 48 = 1016 places for 1007
    // entries.
    out.reserve(out.size() + static_cast<size_t>(units) * 12 + 48);
    for (GLint unit = 0; unit < units; ++unit) {
        // Texture and sampler binding queries answer for the active unit only, so each unit has to
        // be selected in turn.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        for (const BindingPoint& target : kTextureTargets) {
            add(target.what, Integer(target.binding), Format::kInteger, unit);
        }
        add("sampler", Integer(GL_SAMPLER_BINDING), Format::kInteger, unit);
    }
    // Without this the snapshot itself would leave the last unit active and so change the state it
    // is meant to observe.
    glActiveTexture(static_cast<GLenum>(activeTexture));

    add("vertex array", Integer(GL_VERTEX_ARRAY_BINDING));
    add("element buffer", Integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    for (const BindingPoint& buffer : kBufferTargets) {
        add(buffer.what, Integer(buffer.binding));
    }
    for (const PixelStore& store : kPixelStores) {
        add(store.what, Integer(store.name));
    }
    for (const Switch& capability : kSwitches) {
        // Stored as 1 or 0, so a switch left on is reported as "blending is 1, expected 0".
        add(capability.what, glIsEnabled(capability.capability) ? 1 : 0);
    }
    add("blend equation (colour)", Integer(GL_BLEND_EQUATION_RGB), Format::kEnum);
    add("blend equation (alpha)", Integer(GL_BLEND_EQUATION_ALPHA), Format::kEnum);
    add("blend source (colour)", Integer(GL_BLEND_SRC_RGB), Format::kEnum);
    add("blend destination (colour)", Integer(GL_BLEND_DST_RGB), Format::kEnum);
    add("blend source (alpha)", Integer(GL_BLEND_SRC_ALPHA), Format::kEnum);
    add("blend destination (alpha)", Integer(GL_BLEND_DST_ALPHA), Format::kEnum);
    add("depth function", Integer(GL_DEPTH_FUNC), Format::kEnum);
    add("depth writes", Integer(GL_DEPTH_WRITEMASK));

    GLboolean colourMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    add("colour mask red", colourMask[0]);
    add("colour mask green", colourMask[1]);
    add("colour mask blue", colourMask[2]);
    add("colour mask alpha", colourMask[3]);
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    add("clear colour red", clearColour[0], Format::kFloat);
    add("clear colour green", clearColour[1], Format::kFloat);
    add("clear colour blue", clearColour[2], Format::kFloat);
    add("clear colour alpha", clearColour[3], Format::kFloat);

    GLint polygonMode[2] = {GL_FILL, GL_FILL}; // some drivers answer one value, some two
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    add("polygon mode", polygonMode[0], Format::kEnum);
    add("front face", Integer(GL_FRONT_FACE), Format::kEnum);
    return snapshot;
}

// Entries are matched by position alone and names are not compared, so both snapshots should come
// from Capture on contexts with the same number of texture units. Where the lengths differ, the
// surplus entries of the longer one are ignored.
std::vector<std::string> GlStateSnapshot::ChangesFrom(const GlStateSnapshot& expected) const {
    std::vector<std::string> changes;
    const size_t count = std::min(entries.size(), expected.entries.size());
    for (size_t i = 0; i < count; ++i) {
        const Entry& now = entries[i];
        const Entry& before = expected.entries[i];
        if (now.value == before.value) {
            continue;
        }
        // A per-unit line reads, for example, "sampler on unit 3 is 7, expected 0"; entries with
        // unit -1 leave out the unit.
        std::string line = now.what;
        if (now.unit >= 0) {
            line += " on unit " + std::to_string(now.unit);
        }
        changes.push_back(line + " is " + FormatValue(now, now.value) + ", expected " +
                          FormatValue(now, before.value));
    }
    return changes;
}

// A linear search that compares the label's text, not its pointer. A per-unit entry is not found
// with the default unit of -1. The pointer returned refers into this snapshot and must not outlive
// it.
const GlStateSnapshot::Entry* GlStateSnapshot::Find(const std::string& what, int unit) const {
    for (const Entry& entry : entries) {
        if (what == entry.what && entry.unit == unit) {
            return &entry;
        }
    }
    return nullptr;
}

void EnterHostState(GLuint framebuffer, int width, int height) {
    // GL_FRAMEBUFFER binds for drawing and reading at once, which covers both framebuffer entries
    // of a snapshot.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glUseProgram(0);
    glBindVertexArray(0);
    for (const BindingPoint& buffer : kBufferTargets) {
        glBindBuffer(buffer.target, 0);
    }
    for (const PixelStore& store : kPixelStores) {
        glPixelStorei(store.name, store.entryValue);
    }
    const GLint units = TextureUnits();
    for (GLint unit = units - 1; unit >= 0; --unit) { // ends on unit 0, the active one
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        for (const BindingPoint& target : kTextureTargets) {
            glBindTexture(target.target, 0);
        }
        // glBindSampler takes the unit's index, not GL_TEXTURE0 plus the index, and does not
        // depend on the active unit.
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
    for (const Switch& capability : kSwitches) {
        glDisable(capability.capability);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFrontFace(GL_CCW);
    // Blending is off at this point, but an effect may enable it and count on these settings:
    // source times one plus destination times zero, which simply replaces the pixel.
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

} // namespace hostkit
