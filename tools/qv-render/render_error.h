#pragma once

// Every failure a user should read becomes a RenderError whose message is the whole
// explanation: main prints it once, on one line, and exits non-zero.

#include <stdexcept>

namespace qvrender {

class RenderError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace qvrender
