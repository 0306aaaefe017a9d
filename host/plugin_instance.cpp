#include "host/plugin_instance.h"

#include "host/gl_loader.h"

bool CFFGLPlugin::InstantiateGL(const ffgl::Viewport& viewport) {
    for (size_t i = 0; i < GetNumParams(); ++i) {
        GetParam(i)->SetValue(GetParam(i)->GetDefault());
    }
    if (!LoadGlEntryPointsOnce() || InitGL(viewport) != ffgl::kSuccess) {
        if (LoadGlEntryPointsOnce()) {
            DeInitGL();
        }
        return false;
    }
    currentViewport = viewport;
    return true;
}

void CFFGLPlugin::DeinstantiateGL() {
    isConnected = false;
    DeInitGL();
}

FFResult CFFGLPlugin::ProcessFrame(const ffgl::ProcessOpenGLStruct& frame) {
    isConnected = true;
    return ProcessOpenGL(frame);
}

void CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
    bpm = newBpm;
    barPhase = newBarPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    hostName = name != nullptr ? name : "";
    hostVersion = version != nullptr ? version : "";
}
