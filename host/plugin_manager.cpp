/*
 * Finds parameters by index or by a front-to-back name scan, and adds new ones at the end so that
 * existing indices keep their meaning.
 */
#include "host/plugin_manager.h"

ffglqs::Param* CFFGLPluginManager::GetParam(size_t index) const {
    return index < params.size() ? params[index].get() : nullptr;
}

ffglqs::Param* CFFGLPluginManager::FindParam(const std::string& name) const {
    // With duplicate names, the first one added wins.
    for (const auto& param : params) {
        if (param->GetName() == name) {
            return param.get();
        }
    }
    return nullptr;
}

void CFFGLPluginManager::AddParam(std::unique_ptr<ffglqs::Param> param) {
    params.push_back(std::move(param));
}
