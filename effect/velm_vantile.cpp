#include "effect/velm_vantile.h"

#include "shaders/shader_sources.h"

Velm_Vantile::Velm_Vantile() {
    motionFieldEnabled = true;

    AddOptionParam("Blob_Source", {"Motion", "Bright", "Person"}, 0);
    AddRangeParam("Threshold", 0.02f, 0.98f, 0.3f);
    AddRangeParam("Max_Blobs", 1.0f, 16.0f, 8.0f);
    AddRangeParam("Blob_Smooth", 0.0f, 1.0f, 0.6f);
    AddRangeParam("Labels", 0.0f, 1.0f, 1.0f);
    AddRangeParam("Curves", 0.0f, 1.0f, 0.7f);
    AddRangeParam("Smear", 0.0f, 1.0f, 0.3f);
    AddRangeParam("Motion_Sens", 0.0f, 1.0f, 0.6f);
    AddRangeParam("Motion_Decay", 0.0f, 0.99f, 0.9f);
    AddRangeParam("Volume_3D", 0.0f, 1.0f, 0.0f);
    AddRangeParam("Mix", 0.0f, 1.0f, 1.0f);

    FinishConstruction(shaders::kLabelBody, true, 0, 2);
}
