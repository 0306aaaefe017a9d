#pragma once

// qv-render's command line: options in --name VALUE or --name=VALUE form, then [INPUT] OUTPUT.

#include "tools/qv-render/render_error.h"
#include "tools/qv-render/render_options.h"

#include <string>
#include <vector>

namespace qvrender {

// A mistake on the command line itself, answered with a pointer to --help.
class UsageError : public RenderError {
  public:
    using RenderError::RenderError;
};

RenderOptions ParseCommandLine(const std::vector<std::string>& arguments); // throws UsageError
std::string HelpText();

} // namespace qvrender
