#pragma once

// Every GL user includes GL through here so that GLEW's loader always comes first.
#include <GL/glew.h>
