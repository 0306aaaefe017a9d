/*
 * Drives one plugin instance for a test. Instantiate fetches the shared module and its
 * description, SetParam uses that description to turn a name into an index, and Frame sets time
 * and beat before it processes. Without an instance, SetParam and Frame answer failure.
 */
#include "tests/support/host_harness.h"

#include "hostkit/host_error.h"
#ifndef _WIN32
#include "hostkit/png_file.h"
#endif
#include "tests/support/plugin_module.h"

#include <cstdlib>

HostHarness::~HostHarness() {
    // Runs before the base surface is destroyed, so the instance goes first.
    Deinstantiate();
}

bool HostHarness::Instantiate() {
    const hostkit::EffectModule& module = PluginModule();
    // Stays outside the try: an error while describing the module reaches the caller, and only a
    // HostError from making the instance becomes false.
    description = hostkit::DescribeEffect(module);
    try {
        instance = std::make_unique<hostkit::EffectInstance>(module, OutputWidth(), OutputHeight());
    } catch (const hostkit::HostError&) {
        return false;
    }
    return true;
}

void HostHarness::Deinstantiate() {
    instance.reset();
}

void* HostHarness::Instance() const {
    return instance ? instance->Handle() : nullptr;
}

uint32_t HostHarness::SetParam(const std::string& name, float value) {
    const hostkit::ParameterDescription* param = description.FindParameter(name);
    if (instance == nullptr || param == nullptr) {
        return ffgl::kFail;
    }
    return instance->SetValue(param->index, value) ? ffgl::kSuccess : ffgl::kFail;
}

uint32_t HostHarness::Frame(double seconds, float barPhase, hostkit::FrameCheck check) {
    if (instance == nullptr) {
        return ffgl::kFail;
    }
    instance->SetTime(seconds);
    instance->SetBeat(120.0f, barPhase);
    const uint32_t result = instance->Process(InputRecord(), Output(), check);
    // Leaves no framebuffer object bound for the caller; skipped when Process throws.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

void KeepImage(const hostkit::HostSurface& surface, const std::string& name) {
#ifdef _WIN32
    // The Windows kit has no PNG writer: the Linux run of the same test keeps the picture.
    (void)surface;
    (void)name;
#else
    if (const char* folder = std::getenv("QV_TEST_IMAGES")) {
        hostkit::WritePngFile(surface.ReadPicture(), std::string(folder) + "/" + name + ".png");
    }
#endif
}
