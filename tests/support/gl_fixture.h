#pragma once

// The fixture of every test that calls GL: the process's headless context is made current
// before the test, and after it no GL error may be left behind and the GL state must be as
// the test found it (the state the host kit's frame call checks, but the viewport, which a
// test sets for each frame it hosts), so that a binding leaked by one test fails that test
// and not a later one.

#include "host/gl_headers.h"
#include "hostkit/gl_state.h"

#include <gtest/gtest.h>

class GlTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    hostkit::GlStateSnapshot stateAtSetUp;
};
