#include "host/shader_program.h"

#include "host/diagnostics.h"
#include "host/gl_context.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

struct SharedProgram {
    GlContextHandle context = nullptr;
    std::string sourceKey;
    GlProgram program;
    int32_t references = 0;
    bool warm = false; // drawn with in a frame's state (warm_up.h)
};

namespace {

struct ShareList {
    std::mutex mutex;
    std::vector<std::unique_ptr<SharedProgram>> entries;

    // When the module is unloaded or the process ends. Programs still listed belong to
    // instances the host never released; their names die with their contexts, and no GL call
    // may be made here, so they are let go as they are. Nothing else is kept: a host that
    // unloads and reloads the module loses nothing.
    ~ShareList() {
        for (std::unique_ptr<SharedProgram>& entry : entries) {
            static_cast<void>(entry.release());
        }
    }
};

ShareList& Shares() {
    static ShareList list;
    return list;
}

std::string SourceKey(const char* vertexText, const char* fragmentText) {
    std::string key(vertexText);
    key += "\x01\x01";
    key += fragmentText;
    key += '\x01';
    return key;
}

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), &written, log.data());
    log.resize(static_cast<size_t>(written));
    return log;
}

std::string ProgramLog(GLuint program) {
    char log[1024] = {}; // the link message is cut to 1023 characters
    GLsizei written = 0;
    glGetProgramInfoLog(program, sizeof(log), &written, log);
    return std::string(log, static_cast<size_t>(written));
}

// The compile status of a started shader, its log reported when it failed.
bool CompileSucceeded(const GlShader& shader, const char* errorPrefix) {
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.Get(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        ReportShaderError(std::string(errorPrefix) + ShaderLog(shader.Get()));
        return false;
    }
    return true;
}

} // namespace

size_t SharedProgramCount() {
    ShareList& list = Shares();
    std::lock_guard<std::mutex> lock(list.mutex);
    return list.entries.size();
}

bool ShaderProgram::Compile(const std::string& vertexText, const std::string& fragmentText) {
    return Compile(vertexText.c_str(), fragmentText.c_str());
}

bool ShaderProgram::Compile(const char* vertexText, const char* fragmentText) {
    return Start(vertexText, fragmentText) && Finish();
}

bool ShaderProgram::Share(const std::string& key) {
    const GlContextHandle context = CurrentGlContext();
    ShareList& list = Shares();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (const auto& entry : list.entries) {
        // An entry whose program was deleted behind our back stays listed but is skipped.
        if (entry->context == context && entry->sourceKey == key &&
            glIsProgram(entry->program.Get())) {
            ++entry->references;
            shared = entry.get();
            program = entry->program.Get();
            locations.clear();
            return true;
        }
    }
    return false;
}

bool ShaderProgram::Start(const char* vertexText, const char* fragmentText) {
    if (vertexText == nullptr || *vertexText == '\0' || fragmentText == nullptr ||
        *fragmentText == '\0') {
        return false;
    }
    Release();
    std::string key = SourceKey(vertexText, fragmentText);
    if (Share(key)) {
        return true;
    }
    // Nothing here asks for a status: a driver that compiles in the background goes on
    // while the next program is started.
    if (!vertexShader.Create(GLenum{GL_VERTEX_SHADER}) ||
        !fragmentShader.Create(GLenum{GL_FRAGMENT_SHADER}) || !linking.Create()) {
        Release();
        return false;
    }
    glShaderSource(vertexShader.Get(), 1, &vertexText, nullptr);
    glCompileShader(vertexShader.Get());
    glShaderSource(fragmentShader.Get(), 1, &fragmentText, nullptr);
    glCompileShader(fragmentShader.Get());
    glAttachShader(linking.Get(), vertexShader.Get());
    glAttachShader(linking.Get(), fragmentShader.Get());
    glLinkProgram(linking.Get());
    startedKey = std::move(key);
    return true;
}

bool ShaderProgram::Finish() {
    if (program != 0) {
        return true; // shared at Start
    }
    if (!linking.Exists()) {
        return false; // nothing started, or failed already
    }
    if (!CompileSucceeded(vertexShader, "Vertex Shader error: ") ||
        !CompileSucceeded(fragmentShader, "Fragment Shader error: ")) {
        Release();
        return false;
    }
    GLint ok = GL_FALSE;
    glGetProgramiv(linking.Get(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        ReportShaderError("Fragment Shader error: " + ProgramLog(linking.Get()));
        Release();
        return false;
    }
    glDetachShader(linking.Get(), vertexShader.Get());
    glDetachShader(linking.Get(), fragmentShader.Get());
    vertexShader.Release();
    fragmentShader.Release();

    std::string key = std::move(startedKey);
    startedKey.clear();
    // Another program of the same batch may have listed the same texts meanwhile: share that
    // one, and let this link go.
    if (Share(key)) {
        linking.Release();
        return true;
    }
    // The linked program stays in `linking` until nothing can throw any more, so that an
    // allocation failing here leaves it to Release.
    auto entry = std::make_unique<SharedProgram>();
    entry->context = CurrentGlContext();
    entry->sourceKey = std::move(key);
    entry->references = 1;
    ShareList& list = Shares();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.entries.reserve(list.entries.size() + 1);
    entry->program = std::move(linking);
    program = entry->program.Get();
    shared = entry.get();
    list.entries.push_back(std::move(entry));
    return true;
}

bool ShaderProgram::IsWarm() const {
    if (shared == nullptr) {
        return false;
    }
    ShareList& list = Shares();
    std::lock_guard<std::mutex> lock(list.mutex);
    return shared->warm;
}

void ShaderProgram::MarkWarm() {
    if (shared != nullptr) {
        ShareList& list = Shares();
        std::lock_guard<std::mutex> lock(list.mutex);
        shared->warm = true;
    }
}

void ProgramBatch::Add(ShaderProgram& program, const std::string& vertexText,
                       const std::string& fragmentText) {
    program.Start(vertexText.c_str(), fragmentText.c_str());
    started.push_back(&program);
}

void ProgramBatch::Finish() {
    for (ShaderProgram* program : started) {
        program->Finish();
    }
    started.clear();
}

void ShaderProgram::Release() {
    if (shared != nullptr) {
        GlProgram last; // the entry's program, when this was its last holder
        {
            ShareList& list = Shares();
            std::lock_guard<std::mutex> lock(list.mutex);
            if (shared->references-- <= 1) {
                last = std::move(shared->program);
                auto found = std::find_if(list.entries.begin(), list.entries.end(),
                                          [&](const auto& e) { return e.get() == shared; });
                if (found != list.entries.end()) {
                    list.entries.erase(found);
                }
            }
        }
        // A program deleted behind our back is no longer ours to delete.
        if (last.Exists() && !glIsProgram(last.Get())) {
            last.Forget();
        }
        last.Release();
        shared = nullptr;
    }
    program = 0;
    vertexShader.Release();
    fragmentShader.Release();
    linking.Release();
    startedKey.clear();
    locations.clear();
}

std::vector<std::string> ShaderProgram::UnresolvedUniforms() const {
    std::vector<std::string> names;
    for (const auto& [name, location] : locations) {
        if (location == -1) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShaderProgram::SourceText() const {
    return shared != nullptr ? shared->sourceKey : "";
}

GLint ShaderProgram::FindUniform(const char* name) {
    auto found = locations.find(name);
    if (found != locations.end()) {
        return found->second;
    }
    const GLint location = program != 0 ? glGetUniformLocation(program, name) : -1;
    locations.emplace(name, location);
    return location;
}
