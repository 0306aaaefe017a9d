/*
 * Sets the GL context to a known state, reads that state back as a list of named integers, and
 * compares two such lists. A caller enters the state, captures it, lets an effect draw, captures
 * again and has the differences described. The functions share nothing but the current GL context
 * and the limit on texture units, so reset and capture cover the same units. The comparison goes
 * by position, which is why a capture lists its entries in a fixed order.
 */
#include "tools/qv-render/gl_state.h"

#include <algorithm>

namespace qvrender {
namespace {

// Texture units checked for bindings: every unit an effect can reach with the samplers of one
// program in practice; the full count can run into the hundreds.
constexpr GLint kCheckedUnits = 32;

// The smaller of the driver's count and the cap: a driver with 192 units gives 32, one with 16
// gives 16.
GLint UnitCount() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    return std::min(units, kCheckedUnits);
}

GLint Integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

GLint Enabled(GLenum capability) {
    return glIsEnabled(capability) ? 1 : 0;
}

// CaptureGlState reads the bindings of these same four targets by name; a target added here needs
// an entry there too, or a change to it goes unreported.
constexpr GLenum kTextureTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_CUBE_MAP,
                                      GL_TEXTURE_3D};

} // namespace

void EnterHostState(GLuint framebuffer, int width, int height) {
    // GL_FRAMEBUFFER binds for drawing and reading at once, so both framebuffer entries of a
    // snapshot show this name.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glUseProgram(0);
    glBindVertexArray(0);
    for (GLenum target :
         {GL_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER, GL_UNIFORM_BUFFER,
          GL_DRAW_INDIRECT_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER}) {
        glBindBuffer(target, 0);
    }
    const GLint units = UnitCount();
    for (GLint unit = units - 1; unit >= 0; --unit) { // ends on unit 0, the active one
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        for (GLenum target : kTextureTargets) {
            glBindTexture(target, 0);
        }
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Source times one plus destination times zero is GL's default. It has no effect while
    // blending is off, but the factors are part of the snapshot, so they need a known value.
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// With 32 units a snapshot has 160 entries: 23 in the first list, 4 for the viewport, 1 for the
// polygon mode, 4 for the colour mask, and 4 textures on each unit.
GlStateSnapshot CaptureGlState() {
    // The active unit is stored as an index, 0 for GL_TEXTURE0, and must be read here, before the
    // loop over the units below changes it.
    GlStateSnapshot state = {
        {"draw framebuffer", Integer(GL_DRAW_FRAMEBUFFER_BINDING)},
        {"read framebuffer", Integer(GL_READ_FRAMEBUFFER_BINDING)},
        {"program", Integer(GL_CURRENT_PROGRAM)},
        {"active texture unit", Integer(GL_ACTIVE_TEXTURE) - static_cast<GLint>(GL_TEXTURE0)},
        {"vertex array", Integer(GL_VERTEX_ARRAY_BINDING)},
        {"array buffer", Integer(GL_ARRAY_BUFFER_BINDING)},
        {"pixel pack buffer", Integer(GL_PIXEL_PACK_BUFFER_BINDING)},
        {"pixel unpack buffer", Integer(GL_PIXEL_UNPACK_BUFFER_BINDING)},
        {"uniform buffer", Integer(GL_UNIFORM_BUFFER_BINDING)},
        {"draw indirect buffer", Integer(GL_DRAW_INDIRECT_BUFFER_BINDING)},
        {"transform feedback buffer", Integer(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING)},
        {"culling", Enabled(GL_CULL_FACE)},
        {"front face", Integer(GL_FRONT_FACE)},
        {"blending", Enabled(GL_BLEND)},
        {"blend equation (colour)", Integer(GL_BLEND_EQUATION_RGB)},
        {"blend equation (alpha)", Integer(GL_BLEND_EQUATION_ALPHA)},
        {"blend source (colour)", Integer(GL_BLEND_SRC_RGB)},
        {"blend destination (colour)", Integer(GL_BLEND_DST_RGB)},
        {"blend source (alpha)", Integer(GL_BLEND_SRC_ALPHA)},
        {"blend destination (alpha)", Integer(GL_BLEND_DST_ALPHA)},
        {"depth test", Enabled(GL_DEPTH_TEST)},
        {"depth function", Integer(GL_DEPTH_FUNC)},
        {"depth writes", Integer(GL_DEPTH_WRITEMASK)},
    };
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const char* viewportParts[4] = {"viewport x", "viewport y", "viewport width",
                                    "viewport height"};
    for (int i = 0; i < 4; ++i) {
        state.push_back({viewportParts[i], viewport[i]});
    }
    // Room for two values keeps a two-value answer from writing past the end; only the first is
    // recorded.
    GLint polygonMode[2] = {GL_FILL, GL_FILL}; // some drivers answer one value, some two
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    state.push_back({"polygon mode", polygonMode[0]});
    GLboolean colourMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    const char* channels = "RGBA";
    for (int i = 0; i < 4; ++i) {
        state.push_back({std::string("colour mask ") + channels[i], colourMask[i] ? 1 : 0});
    }

    // Texture bindings can only be queried for the active unit, so the loop has to switch units.
    // The caller's unit is kept here and put back afterwards, so that capturing leaves the state
    // as it was.
    const GLint activeUnit = Integer(GL_ACTIVE_TEXTURE);
    const GLint units = UnitCount();
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        const std::string onUnit = " on unit " + std::to_string(unit);
        state.push_back({"2D texture" + onUnit, Integer(GL_TEXTURE_BINDING_2D)});
        state.push_back({"rectangle texture" + onUnit, Integer(GL_TEXTURE_BINDING_RECTANGLE)});
        state.push_back({"cube-map texture" + onUnit, Integer(GL_TEXTURE_BINDING_CUBE_MAP)});
        state.push_back({"3D texture" + onUnit, Integer(GL_TEXTURE_BINDING_3D)});
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    return state;
}

std::vector<std::string> DescribeStateChanges(const GlStateSnapshot& expected,
                                              const GlStateSnapshot& actual) {
    std::vector<std::string> changes;
    // Entries are paired by index, so both snapshots should come from CaptureGlState on the same
    // context. If one is longer, its extra entries are ignored.
    const size_t count = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < count; ++i) {
        if (expected[i].value != actual[i].value) {
            // A texture left bound gives, for example, "2D texture on unit 3 is 7, expected 0".
            changes.push_back(actual[i].what + " is " + std::to_string(actual[i].value) +
                              ", expected " + std::to_string(expected[i].value));
        }
    }
    return changes;
}

} // namespace qvrender
