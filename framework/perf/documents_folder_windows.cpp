#include "framework/perf/documents_folder.h"

#include "framework/perf/system_files.h"

#include <windows.h>

namespace {

// SHGetFolderPathW's signature, and the two constants of its call here.
using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
constexpr int kPersonalFolder = 5; // CSIDL_PERSONAL: "Documents"
constexpr DWORD kCurrentPath = 0;  // SHGFP_TYPE_CURRENT

} // namespace

std::string ShellDocumentsFolder(const wchar_t* library, const char* entryPoint) {
    // Looked up at run time so that the module loads in hosts without the shell's DLL.
    HMODULE shell = LoadLibraryW(library);
    if (shell == nullptr) {
        return {};
    }
    std::string folder;
    const auto getFolderPath =
        reinterpret_cast<GetFolderPath>(reinterpret_cast<void*>(GetProcAddress(shell, entryPoint)));
    wchar_t path[MAX_PATH + 1] = L"";
    if (getFolderPath != nullptr &&
        SUCCEEDED(getFolderPath(nullptr, kPersonalFolder, nullptr, kCurrentPath, path))) {
        path[MAX_PATH] = L'\0';
        folder = Utf8FromWide(path);
    }
    FreeLibrary(shell);
    return folder;
}

std::string SystemDocumentsFolder() {
    return ShellDocumentsFolder(L"shell32.dll", "SHGetFolderPathW");
}
