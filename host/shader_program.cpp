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
    GLuint program = 0;
    int32_t references = 0;
};

namespace {

struct ShareList {
    std::mutex mutex;
    std::vector<std::unique_ptr<SharedProgram>> entries;
};

ShareList& Shares() {
    static ShareList* list = new ShareList; // lives until the process ends
    return *list;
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

GLuint CompileStage(GLenum stage, const char* text, const char* errorPrefix) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        return 0;
    }
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        ReportShaderError(std::string(errorPrefix) + ShaderLog(shader));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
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
    if (vertexText == nullptr || *vertexText == '\0' || fragmentText == nullptr ||
        *fragmentText == '\0') {
        return false;
    }
    Release();

    const GlContextHandle context = CurrentGlContext();
    std::string key = SourceKey(vertexText, fragmentText);
    ShareList& list = Shares();
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        for (const auto& entry : list.entries) {
            // An entry whose program was deleted behind our back stays listed but is skipped.
            if (entry->context == context && entry->sourceKey == key &&
                glIsProgram(entry->program)) {
                ++entry->references;
                shared = entry.get();
                program = entry->program;
                locations.clear();
                return true;
            }
        }
    }

    if (!CompileAndLink(vertexText, fragmentText)) {
        Release();
        return false;
    }
    auto entry = std::make_unique<SharedProgram>();
    entry->context = context;
    entry->sourceKey = std::move(key);
    entry->program = program;
    entry->references = 1;
    std::lock_guard<std::mutex> lock(list.mutex);
    shared = entry.get();
    list.entries.push_back(std::move(entry));
    return true;
}

bool ShaderProgram::CompileAndLink(const char* vertexText, const char* fragmentText) {
    vertexShader = CompileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error: ");
    if (vertexShader == 0) {
        return false;
    }
    fragmentShader = CompileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error: ");
    if (fragmentShader == 0) {
        return false;
    }
    program = glCreateProgram();
    if (program == 0) {
        return false;
    }
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        ReportShaderError("Fragment Shader error: " + ProgramLog(program));
        return false;
    }
    glDetachShader(program, vertexShader);
    glDetachShader(program, fragmentShader);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    vertexShader = 0;
    fragmentShader = 0;
    return true;
}

void ShaderProgram::Release() {
    if (shared != nullptr) {
        GLuint sharedName = 0;
        {
            ShareList& list = Shares();
            std::lock_guard<std::mutex> lock(list.mutex);
            if (shared->references-- <= 1) {
                sharedName = shared->program;
                auto found = std::find_if(list.entries.begin(), list.entries.end(),
                                          [&](const auto& e) { return e.get() == shared; });
                if (found != list.entries.end()) {
                    list.entries.erase(found);
                }
            }
        }
        if (sharedName != 0 && glIsProgram(sharedName)) {
            glDeleteProgram(sharedName);
        }
        shared = nullptr;
        program = 0; // the shared entry owned it
    }
    if (vertexShader != 0) {
        glDeleteShader(vertexShader);
        vertexShader = 0;
    }
    if (fragmentShader != 0) {
        glDeleteShader(fragmentShader);
        fragmentShader = 0;
    }
    if (program != 0) {
        glDeleteProgram(program);
        program = 0;
    }
    locations.clear();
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
