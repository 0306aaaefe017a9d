/*
 * Loads modules through LoadLibraryW after converting the path to UTF-16, then looks up symbols
 * and unloads by the same handle.
 */
#include "hostkit/module_library.h"

#include <windows.h>

namespace hostkit {

void* OpenModuleLibrary(const std::string& path, std::string& whyNot) {
    const int size = static_cast<int>(path.size());
    // This first call has no buffer and only measures. Given the byte count instead of -1, it
    // counts no terminator; wstring supplies one.
    std::wstring wide(
        static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), size, wide.data(), static_cast<int>(wide.size()));
    if (wide.empty()) {
        whyNot = "the path is empty or not UTF-8";
        return nullptr;
    }
    HMODULE library = LoadLibraryW(wide.c_str());
    if (library == nullptr) {
        whyNot = "Windows error " + std::to_string(static_cast<unsigned long>(GetLastError()));
    }
    return library;
}

void* ModuleSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseModuleLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace hostkit
