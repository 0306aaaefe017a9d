#pragma once

// One plugin instance as the host sees it: the host state the FFGL calls store (time,
// viewport, beat, connection, host info) and the three GL hooks of an instance's life.
// The kit's quick-start layer (ffglqs::Plugin) fills the hooks in.

#include "host/ffgl_abi.h"
#include "host/plugin_manager.h"

#include <string>

using FFResult = uint32_t;

class CFFGLPlugin : public CFFGLPluginManager {
  public:
    CFFGLPlugin() = default;

    // Instantiation with a GL context current (code 18): applies the parameter defaults,
    // loads the GL entry points once per process, then runs InitGL. On failure everything
    // GL is released again and false is returned; the caller destroys the instance.
    bool InstantiateGL(const ffgl::Viewport& viewport);
    // Code 19: clears the connected flag and releases every GL object of the instance.
    void DeinstantiateGL();
    // Code 17.
    FFResult ProcessFrame(const ffgl::ProcessOpenGLStruct& frame);

    void SetHostTime(double seconds) { hostTime = seconds; }
    void ResizeViewport(const ffgl::Viewport& viewport) { currentViewport = viewport; }
    void SetBeatInfo(float newBpm, float newBarPhase);
    void SetConnected(bool connected) { isConnected = connected; }
    void SetHostInfo(const char* name, const char* version);
    void SetSampleRate(uint32_t rate) { sampleRate = rate; }

    double GetHostTime() const { return hostTime; }
    const ffgl::Viewport& GetViewport() const { return currentViewport; }
    float GetBpm() const { return bpm; }
    float GetBarPhase() const { return barPhase; }
    bool IsConnected() const { return isConnected; }

  protected:
    virtual FFResult InitGL(const ffgl::Viewport& viewport) = 0;
    virtual FFResult ProcessOpenGL(const ffgl::ProcessOpenGLStruct& frame) = 0;
    virtual FFResult DeInitGL() = 0;

  private:
    double hostTime = 0.0;
    ffgl::Viewport currentViewport{0, 0, 0, 0};
    float bpm = 120.0f;
    float barPhase = 0.0f;
    bool isConnected = false;
    std::string hostName;    // stored for the host's sake, never read
    std::string hostVersion; // likewise
    uint32_t sampleRate = 0; // likewise
};
