#include "framework/warm_up.h"

#include "framework/debris/debris_materials.h"
#include "framework/fx_base.h"
#include "framework/param_names.h"
#include "host/gl_objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kRenderScaleHalf = 3.0f; // "50%": the main pass draws small, then is copied up
constexpr float kScopePerson = 1.0f;
constexpr float kDebrisAmount = 0.8f;

// The GL state a host's frame starts from, set for the rehearsal, and whatever the host had
// put back afterwards: instantiation may come with any state bound, and the driver's code
// for a program depends on the blend state and the formats it draws into.
class ScopedFrameEntryState {
  public:
    ScopedFrameEntryState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        for (GLuint unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
            glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        }
        for (size_t i = 0; i < std::size(kSwitches); ++i) {
            switches[i] = glIsEnabled(kSwitches[i]);
        }
        glGetIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &blend[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend[4]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend[5]);
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);

        glUseProgram(0);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        for (GLuint unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindSampler(unit, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        for (GLenum state : kSwitches) {
            glDisable(state);
        }
        glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glFrontFace(GL_CCW);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    ~ScopedFrameEntryState() {
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
        glFrontFace(static_cast<GLenum>(frontFace));
        glDepthFunc(static_cast<GLenum>(depthFunc));
        glDepthMask(depthMask);
        glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
        glBlendEquationSeparate(static_cast<GLenum>(blend[4]), static_cast<GLenum>(blend[5]));
        glBlendFuncSeparate(static_cast<GLenum>(blend[0]), static_cast<GLenum>(blend[1]),
                            static_cast<GLenum>(blend[2]), static_cast<GLenum>(blend[3]));
        for (size_t i = 0; i < std::size(kSwitches); ++i) {
            if (switches[i] == GL_TRUE) {
                glEnable(kSwitches[i]);
            } else {
                glDisable(kSwitches[i]);
            }
        }
        for (GLuint unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
            glBindSampler(unit, static_cast<GLuint>(samplers[unit]));
        }
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glUseProgram(static_cast<GLuint>(program));
    }

    ScopedFrameEntryState(const ScopedFrameEntryState&) = delete;
    ScopedFrameEntryState& operator=(const ScopedFrameEntryState&) = delete;

  private:
    static constexpr GLuint kUnits = 16; // the units the passes bind
    static constexpr GLenum kSwitches[] = {GL_BLEND,        GL_DEPTH_TEST, GL_STENCIL_TEST,
                                           GL_SCISSOR_TEST, GL_CULL_FACE,  GL_RASTERIZER_DISCARD};

    GLint program = 0, vertexArray = 0, arrayBuffer = 0, packBuffer = 0, unpackBuffer = 0;
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint scissorBox[4] = {0, 0, 0, 0};
    GLint activeTexture = GL_TEXTURE0;
    GLint textures[kUnits] = {};
    GLint samplers[kUnits] = {};
    GLboolean switches[std::size(kSwitches)] = {};
    GLint blend[6] = {};
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
    GLint depthFunc = GL_LESS, frontFace = GL_CCW;
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
};

// What a host hands a frame: an RGBA8 picture, linear and clamped, and an RGBA8 framebuffer,
// both kRehearsalWidth x kRehearsalHeight. Needs the frame entry state; leaves the
// framebuffer bound and the viewport on it. Lives within one warm-up call, context current,
// so it frees its objects when it goes out of scope, like a scoped binding.
class RehearsalStage {
  public:
    RehearsalStage() = default;
    ~RehearsalStage() { Release(); }
    RehearsalStage(const RehearsalStage&) = delete;
    RehearsalStage& operator=(const RehearsalStage&) = delete;

    bool Make() {
        if (!picture.Create() || !target.Create() || !framebuffer.Create()) {
            return false;
        }
        for (GLuint texture : {picture.Get(), target.Get()}) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kRehearsalWidth, kRehearsalHeight, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
        // The picture: an opaque grey, cleared through the framebuffer, then the target.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture.Get(),
                               0);
        const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, grey);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.Get(),
                               0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            return false;
        }
        glViewport(0, 0, kRehearsalWidth, kRehearsalHeight);
        record = {kRehearsalWidth, kRehearsalHeight, kRehearsalWidth, kRehearsalHeight,
                  picture.Get()};
        frame = {1, records, framebuffer.Get()};
        return true;
    }

    void Release() {
        framebuffer.Release();
        target.Release();
        picture.Release();
    }

    const ffgl::ProcessOpenGLStruct& Frame() const { return frame; }

  private:
    GlTexture picture;
    GlTexture target;
    GlFramebuffer framebuffer;
    ffgl::TextureInfo record{};
    ffgl::TextureInfo* records[1] = {&record};
    ffgl::ProcessOpenGLStruct frame{};
};

// Deinstantiates the understudy however the rehearsal ends, from the start of its
// instantiation on (safe after a failed one, and twice).
class UnderstudyOnStage {
  public:
    explicit UnderstudyOnStage(FXBase& understudy_) : understudy(understudy_) {}
    ~UnderstudyOnStage() { understudy.DeinstantiateGL(); }
    UnderstudyOnStage(const UnderstudyOnStage&) = delete;
    UnderstudyOnStage& operator=(const UnderstudyOnStage&) = delete;

  private:
    FXBase& understudy;
};

} // namespace

std::vector<RehearsalStep> RehearsalPlan(const RehearsalFeatures& features) {
    // The main pass's variants: the ride in and out, times Studio 3D in and out.
    std::vector<RehearsalStep> variants;
    for (int ride = features.genericInertia ? 1 : 0; ride >= 0; --ride) {
        for (int studio = 0; studio < (features.studio3D ? 2 : 1); ++studio) {
            RehearsalStep step;
            if (features.genericInertia) {
                step.values.emplace_back(param::kInertia, static_cast<float>(ride));
            }
            if (features.studio3D) {
                step.values.emplace_back(param::kStudio3D, static_cast<float>(studio));
            }
            variants.push_back(std::move(step));
        }
    }
    // Debris: one shape a frame, with a keyed body for the pieces to break off.
    std::vector<int> shapes;
    std::vector<size_t> shapeOptions;
    for (size_t option = 0; option < features.materialShapes.size(); ++option) {
        const int shape = features.materialShapes[option];
        if (shape >= 0 && std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) {
            shapes.push_back(shape);
            shapeOptions.push_back(option);
        }
    }
    // The frames carry both: the main pass draws the same way into the debris output as into
    // the host's framebuffer, so a debris frame also warms its variant.
    // The last frame carries the first variant; the others, and every shape, come before it.
    std::vector<RehearsalStep> steps;
    for (size_t i = 0; i < std::max(variants.size() - 1, shapes.size()); ++i) {
        RehearsalStep step = variants[(i + 1) % variants.size()];
        if (i < shapes.size()) {
            step.values.emplace_back(param::kScope, kScopePerson);
            step.values.emplace_back(param::kDebris, kDebrisAmount);
            step.values.emplace_back(param::kMaterial, static_cast<float>(shapeOptions[i]));
        }
        steps.push_back(std::move(step));
    }
    // One frame without debris, which the scaled copy needs (debris composites at any scale),
    // with the reveal and the stabiliser behind it.
    RehearsalStep last = variants[0];
    last.values.emplace_back(param::kRenderScale, kRenderScaleHalf);
    last.values.emplace_back(param::kScope, kScopePerson);
    if (features.reveal) {
        last.values.emplace_back(param::kMotionMode, 1.0f);
        last.values.emplace_back(param::kMotion, 1.0f);
    }
    steps.push_back(std::move(last));
    return steps;
}

bool WarmUpWanted() {
    const char* value = std::getenv("FX_WARMUP");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

void FXBase::WarmUp() {
    if (offstage || !WarmUpWanted()) {
        return;
    }
    const std::vector<ShaderProgram*> programs = DrawablePrograms();
    if (std::all_of(programs.begin(), programs.end(),
                    [](const ShaderProgram* program) { return program->IsWarm(); })) {
        return; // another instance in this context rehearsed them
    }
    std::unique_ptr<FXBase> understudy = NewUnderstudy();
    if (!understudy) {
        return;
    }
    understudy->offstage = true;
    understudy->passTimer.Mute();

    RehearsalFeatures features;
    features.studio3D = FindParam(param::kStudio3D) != nullptr;
    features.genericInertia = genericInertia;
    features.reveal = revealEnabled;
    if (const ffglqs::Param* material = FindParam(param::kMaterial)) {
        for (size_t option = 0; option < material->GetElementCount(); ++option) {
            const int row = DebrisMaterialRow(static_cast<int>(option), defaultDebrisMaterial);
            features.materialShapes.push_back(
                option == 0 ? -1 : DebrisMaterials()[static_cast<size_t>(row)].mShape);
        }
    }

    const ScopedFrameEntryState hostState;
    RehearsalStage stage;
    const ffgl::Viewport viewport{0, 0, kRehearsalWidth, kRehearsalHeight};
    if (!stage.Make()) {
        return; // best effort: the show then pays at each program's first draw
    }
    // Every pass draws one pixel: the driver makes a program's code for the state it is drawn
    // in, not for the area, and the analysis passes would otherwise cost most of the time.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    bool played = true;
    {
        const UnderstudyOnStage onStage(*understudy);
        if (!understudy->InstantiateGL(viewport)) {
            return;
        }
        double time = 0.0;
        for (const RehearsalStep& step : RehearsalPlan(features)) {
            for (size_t i = 0; i < understudy->GetNumParams(); ++i) {
                ffglqs::Param& parameter = *understudy->GetParam(i);
                parameter.SetValue(parameter.GetDefault());
            }
            for (const auto& [name, value] : step.values) {
                if (ffglqs::Param* parameter = understudy->FindParam(name)) {
                    parameter->SetValue(value);
                }
            }
            understudy->SetHostTime(time += 1.0 / 60.0);
            played = understudy->ProcessFrame(stage.Frame()) == ffgl::kSuccess && played;
        }
    }
    if (played) {
        for (ShaderProgram* program : programs) {
            program->MarkWarm();
        }
    }
}
