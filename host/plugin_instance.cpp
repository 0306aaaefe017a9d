#include "host/plugin_instance.h"

#include "host/gl_context.h"
#include "host/gl_loader.h"

bool CFFGLPlugin::InstantiateGL(const ffgl::Viewport& viewport) {
    for (size_t i = 0; i < GetNumParams(); ++i) {
        GetParam(i)->SetValue(GetParam(i)->GetDefault());
    }
    // A host calling from a thread where its context is not current gets a failure before
    // any GL call: there is nothing to draw into, and drivers may not survive the calls.
    if (!LoadGlEntryPointsOnce() || CurrentGlContext() == nullptr) {
        return false;
    }
    if (InitGL(viewport) != ffgl::kSuccess) {
        DeInitGL();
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
    if (CurrentGlContext() == nullptr) {
        return ffgl::kFail;
    }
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
