// Program sharing, release and diagnostics against a real headless context.

#include "host/shader_program.h"
#include "hostkit/headless_context.h"
#include "tests/support/gl_test.h"

#include <gtest/gtest.h>

namespace {

// level goes to the red channel, where DrawnLevel reads it back. It has to affect the output, or
// the linker may drop it and FindUniform would find nothing.
const char* const kFragment = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform float level;
void main() { fragColor = vec4(level, uv, 1.0); }
)";

// Has no level uniform, which RecompileClearsTheLocationCache depends on.
const char* const kOtherFragment = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(0.25); }
)";

using ShaderProgramTest = GlTest;

// Draws with the given level and returns the red value of the first pixel, which shows that the
// program still links and runs, not just that its name exists.
float DrawnLevel(ShaderProgram& program, float level) {
    FloatCanvas canvas(2, 2);
    canvas.Draw(program, [&] { glUniform1f(program.FindUniform("level"), level); });
    return canvas.Read()[0];
}

TEST_F(ShaderProgramTest, SameTextsInOneContextShareOneProgram) {
    // Counts are compared with this starting value because programs held elsewhere in the process
    // count too.
    const size_t before = SharedProgramCount();
    ShaderProgram first;
    ShaderProgram second;
    ASSERT_TRUE(first.Compile(kTestVertexShader, kFragment));
    ASSERT_TRUE(second.Compile(kTestVertexShader, kFragment));
    EXPECT_EQ(first.GetGLID(), second.GetGLID());
    EXPECT_EQ(SharedProgramCount(), before + 1);

    // Saved first, because Release sets the object's own name to 0 while the GL program lives on
    // for the second holder.
    const GLuint name = first.GetGLID();
    first.Release();
    EXPECT_EQ(first.GetGLID(), 0u);
    EXPECT_TRUE(glIsProgram(name));
    EXPECT_FLOAT_EQ(DrawnLevel(second, 0.75f), 0.75f);

    second.Release();
    // The last holder's Release deletes the program. OpenGL keeps a deleted program alive while it
    // is in use, so this also shows that it is no longer current.
    EXPECT_FALSE(glIsProgram(name));
    EXPECT_EQ(SharedProgramCount(), before);
    second.Release(); // harmless twice
}

TEST_F(ShaderProgramTest, DeletedProgramIsSkippedAndStaysListed) {
    const size_t before = SharedProgramCount();
    ShaderProgram first;
    ASSERT_TRUE(first.Compile(kTestVertexShader, kFragment));
    // The list entry survives this call although its program is gone. The second Compile must
    // notice that and link anew, which gives two entries instead of one shared.
    glDeleteProgram(first.GetGLID()); // behind the list's back
    ShaderProgram second;
    ASSERT_TRUE(second.Compile(kTestVertexShader, kFragment));
    EXPECT_TRUE(glIsProgram(second.GetGLID()));
    EXPECT_EQ(SharedProgramCount(), before + 2);
    EXPECT_FLOAT_EQ(DrawnLevel(second, 0.5f), 0.5f);
    first.Release();
    second.Release();
    EXPECT_EQ(SharedProgramCount(), before);
}

TEST_F(ShaderProgramTest, AnotherContextLinksItsOwn) {
    const size_t before = SharedProgramCount();
    ShaderProgram here;
    ASSERT_TRUE(here.Compile(kTestVertexShader, kFragment));

    // The texts are the same as before, but a program name means nothing in a separate context, so
    // sharing has to stop at the context.
    hostkit::HeadlessContext other; // current from here
    {
        ShaderProgram there;
        ASSERT_TRUE(there.Compile(kTestVertexShader, kFragment));
        EXPECT_EQ(SharedProgramCount(), before + 2);
        EXPECT_FLOAT_EQ(DrawnLevel(there, 0.25f), 0.25f);
        // Released while its own context is still current, because the deletion goes to whichever
        // context that is.
        there.Release();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Makes the first context current again; without it, glIsProgram and the last Release would
    // address the other one.
    hostkit::ProcessContext();
    EXPECT_TRUE(glIsProgram(here.GetGLID()));
    EXPECT_EQ(SharedProgramCount(), before + 1);
    here.Release();
}

TEST_F(ShaderProgramTest, RecompileClearsTheLocationCache) {
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(kTestVertexShader, kOtherFragment));
    // This miss may be cached as -1, so the next Compile on the same object has to forget it for
    // level to be found.
    EXPECT_EQ(program.FindUniform("level"), -1);
    ASSERT_TRUE(program.Compile(kTestVertexShader, kFragment));
    EXPECT_GE(program.FindUniform("level"), 0);
    program.Release();
    EXPECT_EQ(program.FindUniform("level"), -1);
}

TEST_F(ShaderProgramTest, FailuresReportTheirStageAndHoldNothing) {
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        const char* message;
    };
    // The link case compiles, since missing() is declared, but has no body to link to; its message
    // still starts with the fragment prefix.
    const Case cases[] = {
        {"vertex compile", "#version 410 core\nvoid main() { nonsense; }\n", kFragment,
         "Vertex Shader error: "},
        {"fragment compile", kTestVertexShader, "#version 410 core\nvoid main() { x }\n",
         "Fragment Shader error: "},
        {"link", kTestVertexShader,
         "#version 410 core\nout vec4 c;\nfloat missing();\n"
         "void main() { c = vec4(missing()); }\n",
         "Fragment Shader error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = SharedProgramCount();
        ShaderProgram program;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(program.Compile(c.vertex, c.fragment));
        const std::string printed = testing::internal::GetCapturedStdout();
        // rfind from position 0 can match only at the start, so this tests that the output begins
        // with the message.
        EXPECT_EQ(printed.rfind(c.message, 0), 0u) << printed;
        EXPECT_EQ(program.GetGLID(), 0u);
        EXPECT_EQ(SharedProgramCount(), before);
    }
    // An empty text and a null pointer are both refused with false.
    ShaderProgram empty;
    EXPECT_FALSE(empty.Compile("", kFragment));
    EXPECT_FALSE(empty.Compile(kTestVertexShader, nullptr));
}

} // namespace
