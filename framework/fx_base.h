#pragma once

// FXBase: the effect framework between the kit's effect class and a concrete effect.
//
// A concrete effect registers its own parameters, sets its feature switches and ends its
// constructor with FinishConstruction(body, ...). From that one fragment body the framework
// appends its common parameters, assembles the main program (and, when switched on, the
// pre-pass and state programs), compiles its pass programs in InitGpu, runs the frame
// pipeline in RenderFrame and releases everything in ReleaseGpu. Effects join the frame
// through five hooks, each called exactly once per frame at a fixed point.
//
// Constructors and destructors never touch GL: the kit builds a prototype instance without
// a context to describe the plugin. Every GL object is made in InitGpu or lazily during a
// frame and freed in ReleaseGpu, which is safe without InitGpu and safe twice.

#include "framework/debris/debris_system.h"
#include "framework/field_grid.h"
#include "framework/frame_timing.h"
#include "framework/main_variants.h"
#include "framework/passes/history.h"
#include "framework/passes/input_stage.h"
#include "framework/passes/pre_pass.h"
#include "framework/passes/state_stage.h"
#include "framework/perf/pass_timer.h"
#include "framework/perf/perf_monitor.h"
#include "framework/render_scale.h"
#include "framework/scaled_output.h"
#include "host/quickstart_effect.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class ScopedTextureUnits;

class FXBase : public ffglqs::Effect {
  public:
    FXBase();
    ~FXBase() override = default;

    FFResult InitGpu() override;
    FFResult RenderFrame(const ffgl::ProcessOpenGLStruct& frame) override;
    void ReleaseGpu() override;

    // Every linked program a frame may draw with: the kit's main program, the passes, the
    // main program's variants and the debris programs (the warm-up draws them; tests read
    // what they were asked for).
    std::vector<ShaderProgram*> DrawablePrograms();

    // Hooks, in the order of their virtual slots. Each runs once per frame at its point of
    // RenderFrame (frame_pipeline.cpp): OnFieldsReady after the analysis fields, the others
    // around the main draw; the two brand hooks only when brandEnabled.
    virtual void UploadUniforms() {}
    virtual void AfterUploadUniforms() {}
    virtual void OnFieldsReady() {}
    virtual void UploadBrandUniforms(GLuint /*mainProgram*/) {}
    virtual void AfterBrandUniforms() {}
    // Whether this frame needs the presence field (with presenceFieldEnabled); asked before the
    // analysis fields are drawn. A frame that does not need it skips the pass, and the model
    // then learns afresh from the next frame that does.
    virtual bool PresenceFieldWanted() const { return false; }

    // A parameter's current value by exact name (an option's selected index), or fallback when
    // there is no such parameter or the host sent something that is not a finite number.
    float GetParamValue(const std::string& name, float fallback) const;
    // The same, clamped to the parameter's range: for values that feed an exponent or a
    // feedback loop, where an extreme value would poison every later frame.
    float GetParamInRange(const std::string& name, float fallback) const;

    // Height of the allocated field grid (its width is kFieldWidth); 0 when none.
    int FieldHeight() const { return fieldGrid.height; }
    const FieldGrid& Fields() const { return fieldGrid; }
    int ScaledWidth() const { return scaledOutput.scaledSize[0]; }
    int ScaledHeight() const { return scaledOutput.scaledSize[1]; }
    // The `resolution` the main program draws with this frame: the host viewport, or the
    // scaled target. Valid from the main stage on; UploadUniforms may rely on it.
    const float* MainResolution() const { return mainResolution; }
    // The program that draws this frame's main pass: a variant of the main program without
    // the idle finishing stages (main_variants.h), or the main program itself. Valid from the
    // main stage on; UploadUniforms sends to it.
    ShaderProgram& MainPassProgram() { return *mainPassProgram; }
    // The finishing stages this frame's main pass runs.
    const MainPassStages& MainStages() const { return mainStages; }
    // The input stage's state, and the texture every pass of the last frame sampled as its
    // input: the host's, or the stabilised copy.
    const InputStage& Input() const { return inputStage; }
    const DebrisSystem& Debris() const { return debris; }
    // Effect memory, for the effects that switch it on.
    const HistoryStage& History() const { return history; }
    const PrePass& Pre() const { return prePass; }
    const StateStage& State() const { return state; }
    GLuint FrameInputTexture() const { return frameInputTexture; }

    const std::string& PreSource() const { return preSource; }
    const std::string& StateSource() const { return stateSource; }

    // Feature switches and settings. The effect's constructor sets them (directly or through
    // EnableState, EnableHistory, EnablePre) before FinishConstruction, which reads them and
    // sets the rest. Nothing changes them afterwards. The Enable calls refuse what cannot
    // work: a scale, interval or budget that is not a positive finite number keeps its
    // default, a history count is held to 0..4, iterations to at least 1, and a fixed pre-pass
    // size with a side of 0 or less means none.
    int defaultDebrisMaterial = 0;
    bool brandEnabled = false;
    bool motionFieldEnabled = false;
    bool presenceFieldEnabled = false;
    bool stateEnabled = false;
    float stateScale = 1.0f;
    int stateIterations = 1;
    int historyCount = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;
    bool preEnabled = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedSize[2] = {0, 0};
    bool revealEnabled = false;
    bool genericInertia = false;

  protected:
    // A new instance of the concrete effect, for the warm-up's rehearsal (warm_up.h); an
    // effect that returns none is not rehearsed, and the first frame to draw with each of its
    // programs pays for the driver's compile.
    virtual std::unique_ptr<FXBase> NewUnderstudy() const { return nullptr; }
    // This instance is such an understudy: it sends nothing out and logs nothing.
    bool Offstage() const { return offstage; }

    // Must be the last statement of the concrete effect's constructor.
    void FinishConstruction(const std::string& shaderBody, bool withStudio3D, int defaultMaterial,
                            int scopeKind);
    void EnableState(float scale, int iterations);
    void EnableHistory(int count, float scale, float interval);
    void EnablePre(float scale, double pixelBudget, int fixedWidth = 0, int fixedHeight = 0);

    void AddRangeParam(const std::string& name, float minValue, float maxValue, float defaultValue);
    void AddOptionParam(const std::string& name, std::vector<std::string> elements,
                        size_t defaultIndex);

    // One pass program, a member of the stage that draws with it: wanted when the switches
    // call for it; its fragment text is the shader library's passText, or (null) the effect's
    // own state or pre-pass program, drawn with the effect's vertex stage; required:
    // instantiation fails without it. A pass that draws points instead of the quad names its
    // own vertex text.
    struct PassProgram {
        static constexpr bool kAlways = true;
        ShaderProgram* program;
        bool wanted;
        const char* passText;
        bool required;
        const char* vertexText = nullptr;
    };
    static constexpr size_t kPassPrograms = 20;
    // Every pass program, in the order InitGpu compiles them and ReleaseGpu frees them; a new
    // pass adds its row here (and one to kPassPrograms, which the compiler asks for).
    std::array<PassProgram, kPassPrograms> PassPrograms();
    std::string PassProgramText(const PassProgram& pass) const;

    // The main program without the finishing stages a frame leaves idle (main_variants.h).
    MainProgramVariants mainVariants;

    // The stages of the frame, each with its programs and its targets (frame_pipeline.cpp).
    InputStage inputStage;
    FieldGrid fieldGrid; // on the field grid: the analysis fields, body physics, the ride
    HistoryStage history;
    PrePass prePass;
    StateStage state;
    ScaledOutput scaledOutput;
    DebrisSystem debris;
    PerfMonitor perfMonitor; // the performance log, when switched on
    PassTimer passTimer;     // the pass timer, when "FX_PASS_TIMES" was set at load
    GLuint frameInputTexture = 0;
    float mainResolution[2] = {0.0f, 0.0f};
    ShaderProgram* mainPassProgram = &mainShader;
    MainPassStages mainStages;
    float lastFrameDt = 1.0f / 60.0f;
    double physLastTime = -1.0;
    double presenceLastTime = -1.0; // host time of the presence model's last update
    BeatClock beatClock;

  private:
    // What every pass of one frame samples as its input, and the frame's beat clock (bars
    // counted from the host's bar phase, plus the phase).
    struct CurrentInput {
        GLuint texture;
        float maxUV[2];
        float beatClock;
    };
    struct HostViewport {
        GLint x, y, width, height;
    };

    bool EnsureFieldGrid();
    // "stab": the texture every later pass of the frame samples.
    GLuint RenderInputStage(const ffgl::TextureInfo& texture, const RenderSize& render);
    void RenderAnalysisFields(const CurrentInput& input);
    // Physics, then the inertia ride's layers and the inertia field when the ride is on.
    void RenderPhysicsStage(const CurrentInput& input);
    // Effect memory: "hist", "pre" and "state" (effect_memory.cpp).
    void RenderHistoryStage(const CurrentInput& input, const HostViewport& host);
    void RenderPrePassStage(const CurrentInput& input, const RenderSize& render);
    void RenderStateStage(const CurrentInput& input, const HostViewport& host);
    // What the main, pre-pass and state programs all read of the frame: the input, the mask,
    // motion and physics fields (frame_samplers.h), maxUV, fieldTexel and beatClock.
    void BindFrameFields(ShaderProgram& program, const CurrentInput& input,
                         ScopedTextureUnits& units);
    // What the pre-pass and state programs share: the frame's fields, the kit's uniforms and
    // `resolution`.
    void BindSidePassInputs(ShaderProgram& program, const CurrentInput& input,
                            const float resolution[2], ScopedTextureUnits& units);
    // The main pass's echoes, state and pre-pass, when each has a usable target.
    void BindEffectMemory(ShaderProgram& main, ScopedTextureUnits& units);
    // Where the main pass drew: the host's framebuffer, the scaled main output (copied up
    // next) or the debris output (composited by the debris pass).
    enum class MainTarget { kHost, kScaled, kDebris };
    MainTarget RenderMainStage(const CurrentInput& input, const RenderSize& render);
    // "Material" is not "None" and "Debris" is above 0.001; the material's row.
    bool DebrisWanted() const;
    const DebrisMaterial& DebrisMaterialNow() const;
    void RenderDebris(const HostViewport& host);
    // The program for this frame's main pass, with the uniforms the kit sent the main program.
    ShaderProgram& SelectMainPassProgram();

    // The warm-up (warm_up.cpp): an understudy of this effect draws a few frames offstage
    // so that the driver finishes every program's code before the show, unless the programs
    // of this context are warm already.
    void WarmUp();
    bool offstage = false;

    std::string preSource;
    std::string stateSource;
};
