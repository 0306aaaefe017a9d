#include "tests/support/gl_fixture.h"

#include "hostkit/headless_context.h"

void GlTest::SetUp() {
    hostkit::ProcessContext();
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GlTest::TearDown() {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
