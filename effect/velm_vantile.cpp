/*
 * Sets up the effect entirely in its constructor: it turns on the motion and presence fields,
 * registers the parameters, then passes the label shader body to FinishConstruction.
 */
#include "effect/velm_vantile.h"

#include "effect/effect_param_names.h"
#include "shaders/shader_sources.h"

Velm_Vantile::Velm_Vantile() {
    motionFieldEnabled = true;
    presenceFieldEnabled = true;

    // New options go at the end: saved presets hold the option's index.
    AddOptionParam(param::kBlobSource, {"Motion", "Bright", "Person", "Presence"}, 0);
    // Each row gives two bounds and a starting value between them; the threshold's bounds stop
    // short of both 0 and 1.
    AddRangeParam(param::kThreshold, 0.02f, 0.98f, 0.3f);
    AddRangeParam(param::kMaxBlobs, 1.0f, 16.0f, 8.0f);
    AddRangeParam(param::kBlobSmooth, 0.0f, 1.0f, 0.6f);
    AddRangeParam(param::kLabels, 0.0f, 1.0f, 1.0f);
    AddRangeParam(param::kCurves, 0.0f, 1.0f, 0.7f);
    AddRangeParam(param::kSmear, 0.0f, 1.0f, 0.3f);
    AddRangeParam(param::kMotionSens, 0.0f, 1.0f, 0.6f);
    AddRangeParam(param::kMotionDecay, 0.0f, 0.99f, 0.9f);
    AddRangeParam(param::kVolume3D, 0.0f, 1.0f, 0.0f);
    AddRangeParam(param::kMix, 0.0f, 1.0f, 1.0f);

    FinishConstruction(shaders::kLabelBody, true, 0, 2);
}
