#include "tests/support/gl_fixture.h"

#include "hostkit/headless_context.h"

void GlTest::SetUp() {
    hostkit::ProcessContext();
    while (glGetError() != GL_NO_ERROR) {
    }
    stateAtSetUp = hostkit::GlStateSnapshot::Capture();
}

void GlTest::TearDown() {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (const std::string& change :
         hostkit::GlStateSnapshot::Capture().ChangesFrom(stateAtSetUp)) {
        // A test sets the viewport of each frame it hosts, as a host does: that one is the
        // test's to change. Bindings, switches and the rest must come back as they were.
        if (change.rfind("viewport", 0) == 0) {
            continue;
        }
        ADD_FAILURE() << "the test left GL state changed: " << change;
    }
}
