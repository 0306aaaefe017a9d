#pragma once

// Base of the kit's plugin chain: the ordered parameter list (index = position) and the
// number of inputs the plugin takes. Holds no GL state.

#include "host/params.h"

#include <memory>
#include <string>
#include <vector>

class CFFGLPluginManager {
  public:
    CFFGLPluginManager() = default;
    virtual ~CFFGLPluginManager() = default;
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    size_t GetNumParams() const { return params.size(); }
    // Null for an index past the end.
    ffglqs::Param* GetParam(size_t index) const;
    // Exact, case-sensitive name match; null when there is none.
    ffglqs::Param* FindParam(const std::string& name) const;

    unsigned GetMinInputs() const { return minInputs; }
    unsigned GetMaxInputs() const { return maxInputs; }

  protected:
    void AddParam(std::unique_ptr<ffglqs::Param> param);
    void SetMinInputs(unsigned count) { minInputs = count; }
    void SetMaxInputs(unsigned count) { maxInputs = count; }

  private:
    std::vector<std::unique_ptr<ffglqs::Param>> params;
    unsigned minInputs = 0;
    unsigned maxInputs = 0;
};
