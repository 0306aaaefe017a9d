#pragma once

// Every failure of the host kit that a host should report is a HostError whose message is
// the whole explanation, fit to print on one line.

#include <stdexcept>

namespace hostkit {

class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace hostkit
