#pragma once

// The fixture of every test that calls GL: the process's headless context is made current
// before the test, and no GL error may be left behind after it.

#include "host/gl_headers.h"

#include <gtest/gtest.h>

class GlTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
