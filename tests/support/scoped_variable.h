#pragma once

// An environment variable set for a scope and put back as it was after it, for tests of
// switches the plugin reads at instantiation.

#include <cstdlib>
#include <optional>
#include <string>

class ScopedVariable {
  public:
    ScopedVariable(std::string name_, const char* value) : name(std::move(name_)) {
        if (const char* old = std::getenv(name.c_str())) {
            previous = old;
        }
        if (value != nullptr) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    ~ScopedVariable() {
        if (previous) {
            setenv(name.c_str(), previous->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string name;
    std::optional<std::string> previous;
};

// The plugin's shader warm-up on or off for the scope (CTest switches it off for most tests).
class ScopedWarmUp : public ScopedVariable {
  public:
    explicit ScopedWarmUp(bool on) : ScopedVariable("FX_WARMUP", on ? "1" : "0") {}
};
