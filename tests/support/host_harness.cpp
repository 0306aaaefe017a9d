#include "tests/support/host_harness.h"

#include <cstdio>
#include <sstream>
#include <zlib.h>

HostGlState HostGlState::Capture() {
    HostGlState s{};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    for (int unit = 0; unit < 16; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures[unit]);
    }
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.pixelPackBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.pixelUnpackBuffer);
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &s.uniformBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
    return s;
}

std::string HostGlState::DifferencesFrom(const HostGlState& o) const {
    std::ostringstream out;
    auto check = [&](const char* name, double a, double b) {
        if (a != b) {
            out << name << " " << b << " -> " << a << "; ";
        }
    };
    check("draw framebuffer", drawFramebuffer, o.drawFramebuffer);
    check("read framebuffer", readFramebuffer, o.readFramebuffer);
    for (int i = 0; i < 4; ++i) {
        check("viewport", viewport[i], o.viewport[i]);
        check("clear colour", clearColor[i], o.clearColor[i]);
        check("colour mask", colorMask[i], o.colorMask[i]);
    }
    check("program", program, o.program);
    check("active texture", activeTexture, o.activeTexture);
    check("vertex array", vertexArray, o.vertexArray);
    for (int unit = 0; unit < 16; ++unit) {
        check(("texture on unit " + std::to_string(unit)).c_str(), textures[unit],
              o.textures[unit]);
    }
    check("array buffer", arrayBuffer, o.arrayBuffer);
    check("element buffer", elementBuffer, o.elementBuffer);
    check("pixel pack buffer", pixelPackBuffer, o.pixelPackBuffer);
    check("pixel unpack buffer", pixelUnpackBuffer, o.pixelUnpackBuffer);
    check("uniform buffer", uniformBuffer, o.uniformBuffer);
    check("pack alignment", packAlignment, o.packAlignment);
    check("unpack alignment", unpackAlignment, o.unpackAlignment);
    check("blend", blend, o.blend);
    check("depth test", depthTest, o.depthTest);
    check("cull face", cullFace, o.cullFace);
    check("scissor test", scissorTest, o.scissorTest);
    return out.str();
}

HostSurface::HostSurface(int outputWidth_, int outputHeight_, int pictureWidth_, int pictureHeight_,
                         int allocatedWidth_, int allocatedHeight_)
    : outputWidth(outputWidth_), outputHeight(outputHeight_), pictureWidth(pictureWidth_),
      pictureHeight(pictureHeight_),
      allocatedWidth(allocatedWidth_ > 0 ? allocatedWidth_ : pictureWidth_),
      allocatedHeight(allocatedHeight_ > 0 ? allocatedHeight_ : pictureHeight_) {
    glGenTextures(1, &inputTexture);
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, allocatedWidth, allocatedHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, outputWidth, outputHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

HostSurface::~HostSurface() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colourTexture);
    glDeleteTextures(1, &inputTexture);
}

bool HostHarness::Instantiate() {
    const PluginModule& module = PluginModule::Get();
    paramNames.clear();
    const uint32_t count = module.CallResult(ffgl::kGetNumParameters);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name =
            static_cast<const char*>(module.CallValue(ffgl::kGetParameterName, i).PointerValue);
        paramNames.push_back(name != nullptr ? name : "");
    }
    ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(OutputWidth()),
                            static_cast<uint32_t>(OutputHeight())};
    void* created = module.Call(ffgl::kInstantiateGL, &viewport).PointerValue;
    if (created == nullptr || reinterpret_cast<uintptr_t>(created) == uintptr_t{ffgl::kFail}) {
        return false;
    }
    instance = created;
    return true;
}

void HostHarness::Deinstantiate() {
    if (instance != nullptr) {
        PluginModule::Get().Call(ffgl::kDeinstantiateGL, nullptr, instance);
        instance = nullptr;
    }
}

void HostSurface::SetPicture(const std::vector<uint8_t>& straight) {
    std::vector<uint8_t> premultiplied(straight.size());
    for (size_t i = 0; i + 3 < straight.size(); i += 4) {
        const unsigned a = straight[i + 3];
        for (int k = 0; k < 3; ++k) {
            premultiplied[i + k] = static_cast<uint8_t>((straight[i + k] * a + 127) / 255);
        }
        premultiplied[i + 3] = static_cast<uint8_t>(a);
    }
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pictureWidth, pictureHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    premultiplied.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

uint32_t HostHarness::SetParam(const std::string& name, float value) {
    for (uint32_t i = 0; i < paramNames.size(); ++i) {
        if (paramNames[i] == name) {
            ffgl::SetParameterStruct set{};
            set.ParameterNumber = i;
            set.NewParameterValue.PointerValue = nullptr;
            set.NewParameterValue.UIntValue = BitsFromFloat(value);
            return PluginModule::Get().CallResult(ffgl::kSetParameter, &set, instance);
        }
    }
    return ffgl::kFail;
}

uint32_t HostHarness::Frame(double seconds, float barPhase) {
    const PluginModule& module = PluginModule::Get();
    module.CallResult(ffgl::kSetTime, &seconds, instance);
    ffgl::BeatInfo beat{120.0f, barPhase};
    module.CallResult(ffgl::kSetBeatInfo, &beat, instance);

    BindForFrame();
    ffgl::ProcessOpenGLStruct* frame = FrameRecord();
    while (glGetError() != GL_NO_ERROR) {
    }
    const HostGlState before = HostGlState::Capture();
    const uint32_t result = module.CallResult(ffgl::kProcessOpenGL, frame, instance);
    frameError = glGetError();
    stateChanges = HostGlState::Capture().DifferencesFrom(before);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

void HostSurface::BindForFrame() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, outputWidth, outputHeight);
}

ffgl::ProcessOpenGLStruct* HostSurface::FrameRecord() {
    texture = {static_cast<uint32_t>(pictureWidth), static_cast<uint32_t>(pictureHeight),
               static_cast<uint32_t>(allocatedWidth), static_cast<uint32_t>(allocatedHeight),
               inputTexture};
    frame = {1, textures, framebuffer};
    return &frame;
}

std::vector<uint8_t> HostSurface::ReadOutput() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(outputWidth) * outputHeight * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, outputWidth, outputHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixels;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (width * 4 + 1));
    for (int y = height - 1; y >= 0; --y) { // PNG rows run top down
        raw.push_back(0);
        const uint8_t* row = rgba.data() + static_cast<size_t>(y) * width * 4;
        raw.insert(raw.end(), row, row + width * 4);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    auto put32 = [&](std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> out;
        put32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4)));
        put32(out, crc);
        std::fwrite(out.data(), 1, out.size(), file);
    };
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::fwrite(signature, 1, sizeof signature, file);
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return std::fclose(file) == 0;
}
