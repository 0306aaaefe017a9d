// QuorVantile.dll as Windows loads it: what its image exports and what it imports.

#include "tests/support/plugin_module.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The loaded image of the module, found from one of its exports.
const BYTE* ModuleBase() {
    // Stays null if the lookup fails, which the tests check before they read the image.
    HMODULE handle = nullptr;
    // With these flags the third argument is an address inside the module, not a name, and the
    // reference count stays as it is, so no FreeLibrary is owed. A module handle is the address
    // its image is loaded at.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(PluginModule().Symbol("plugMain")), &handle);
    return reinterpret_cast<const BYTE*>(handle);
}

// Follows the headers from the start of the image: the DOS header holds the offset of the NT
// headers, whose optional header holds the table. `base` must not be null.
const IMAGE_DATA_DIRECTORY& Directory(const BYTE* base, int which) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[which];
}

std::string Lower(std::string text) {
    // Import tables spell library names in any case. The lambda takes an unsigned char because
    // tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(ModuleImage, ExportsExactlyTheTwoEntryPoints) {
    const BYTE* base = ModuleBase();
    ASSERT_NE(base, nullptr);
    const IMAGE_DATA_DIRECTORY& directory = Directory(base, IMAGE_DIRECTORY_ENTRY_EXPORT);
    // A module without exports has zero here, and base + 0 would be read as an export table.
    ASSERT_NE(directory.VirtualAddress, 0u);
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    // The table holds offsets from the image's base, not pointers, so `base` is added again for
    // each name.
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::vector<std::string> exported;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        exported.emplace_back(reinterpret_cast<const char*>(base + names[i]));
    }
    // The name table is sorted by byte value, capitals before small letters, so the order is
    // fixed.
    EXPECT_EQ(exported, (std::vector<std::string>{"SetLogCallback", "plugMain"}));
    // Counts nameless exports too, which the loop over the names cannot see.
    EXPECT_EQ(exports->NumberOfFunctions, 2u) << "no export by ordinal alone";
}

// Only libraries every Windows has: the compiler's runtime is inside the DLL.
TEST(ModuleImage, ImportsOnlySystemLibraries) {
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                          "advapi32.dll", "msvcrt.dll", "opengl32.dll",
                                          "ws2_32.dll",   "shell32.dll"};
    const BYTE* base = ModuleBase();
    ASSERT_NE(base, nullptr);
    const IMAGE_DATA_DIRECTORY& directory = Directory(base, IMAGE_DIRECTORY_ENTRY_IMPORT);
    std::set<std::string> imported;
    // The array carries no count; a descriptor filled with zeros ends it.
    for (const auto* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
        imported.insert(Lower(reinterpret_cast<const char*>(base + entry->Name)));
    }
    // Also shows that the walk found entries: with an empty set the loop below would pass without
    // checking anything.
    EXPECT_TRUE(imported.count("opengl32.dll"));
    for (const std::string& library : imported) {
        EXPECT_TRUE(system.count(library)) << library << " is not a system library";
    }
    // The shell is looked up at run time, so that the module loads where it is missing.
    EXPECT_FALSE(imported.count("shell32.dll"));
}

} // namespace
