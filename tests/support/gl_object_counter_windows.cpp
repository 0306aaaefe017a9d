// Counting through the module's import table: opengl32's texture entry points directly, the
// rest as the module's GLEW asks wglGetProcAddress for them.

#include "tests/support/gl_object_counter.h"
#include "tests/support/gl_object_counting.h"

#include <cstring>
#include <windows.h>

using namespace glcounting;

namespace {

using GetProcAddressEntry = PROC(WINAPI*)(LPCSTR);
using S = CountedSingles;

// InterceptModuleGlCalls fills this with the import it replaced; the module's later lookups go
// through it.
GetProcAddressEntry realGetProcAddress;

// Keeps the real entry point `found` in `real` and answers the counting one instead.
template <typename Function> PROC Counted(PROC found, Function& real, Function counting) {
    if (found == nullptr) {
        return nullptr;
    }
    real = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
    return reinterpret_cast<PROC>(reinterpret_cast<void*>(counting));
}

template <typename Pair> PROC CountedGen(PROC found) {
    return Counted<GenNames>(found, Pair::realGen, &Pair::Generate);
}
template <typename Pair> PROC CountedDelete(PROC found) {
    return Counted<DeleteNames>(found, Pair::realDelete, &Pair::Free);
}

// The entry points counted, and what stands in for each when the module looks it up.
struct CountedEntry {
    const char* name;
    PROC (*replace)(PROC found);
};
const CountedEntry kCountedEntries[] = {
    {"glGenFramebuffers", CountedGen<Framebuffers>},
    {"glDeleteFramebuffers", CountedDelete<Framebuffers>},
    {"glGenRenderbuffers", CountedGen<Renderbuffers>},
    {"glDeleteRenderbuffers", CountedDelete<Renderbuffers>},
    {"glGenBuffers", CountedGen<Buffers>},
    {"glDeleteBuffers", CountedDelete<Buffers>},
    {"glGenVertexArrays", CountedGen<VertexArrays>},
    {"glDeleteVertexArrays", CountedDelete<VertexArrays>},
    {"glGenQueries", CountedGen<Queries>},
    {"glDeleteQueries", CountedDelete<Queries>},
    {"glGenSamplers", CountedGen<Samplers>},
    {"glDeleteSamplers", CountedDelete<Samplers>},
    {"glCreateProgram",
     [](PROC found) { return Counted(found, S::realCreateProgram, &S::CreateProgram); }},
    {"glDeleteProgram",
     [](PROC found) { return Counted(found, S::realDeleteProgram, &S::DeleteProgram); }},
    {"glCreateShader",
     [](PROC found) { return Counted(found, S::realCreateShader, &S::CreateShader); }},
    {"glDeleteShader",
     [](PROC found) { return Counted(found, S::realDeleteShader, &S::DeleteShader); }},
    {"glFenceSync", [](PROC found) { return Counted(found, S::realFenceSync, &S::FenceSync); }},
    {"glDeleteSync", [](PROC found) { return Counted(found, S::realDeleteSync, &S::DeleteSync); }},
};

PROC WINAPI CountingGetProcAddress(LPCSTR name) {
    const PROC found = realGetProcAddress(name);
    for (const CountedEntry& entry : kCountedEntries) {
        if (name != nullptr && std::strcmp(name, entry.name) == 0) {
            return entry.replace(found);
        }
    }
    return found;
}

// Replaces the module's import of `function` from `library`; the import it replaced, or null
// when the module does not import it.
void* ReplaceImport(HMODULE module, const char* library, const char* function, void* replacement) {
    // A module handle is the address its image is mapped at, and the headers store offsets from
    // there, so each offset below becomes a pointer by adding the base.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return nullptr;
    }
    // The descriptors, one for each imported library, carry no count: an entry of zeros ends them.
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        // Library names are compared without regard to case, as Windows treats them, so
        // OPENGL32.dll matches too; function names below are case-sensitive.
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0) {
            continue;
        }
        // Two parallel arrays describe the imports: the first keeps the names, and the loader has
        // overwritten the second with the addresses that calls go through. They advance together,
        // so the slot at the index of a matching name is the one to replace.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to compare, and its value is not an offset to one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) {
                continue;
            }
            DWORD protection = 0;
            // The import table is normally read-only once the module is loaded, so its page is
            // made writable for this one store and then given its former protection back. The
            // second call needs somewhere to write the protection it replaces, and reuses the
            // variable for that.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                           &protection);
            void* replaced = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return replaced;
        }
    }
    return nullptr;
}

} // namespace

void glcounting::InstallCountingEntryPoints() {}
void glcounting::RemoveCountingEntryPoints() {}

void InterceptModuleGlCalls(const hostkit::EffectModule& module) {
    HMODULE handle = nullptr;
    // The module is found by an address inside it, that of plugMain, so its file name does not
    // matter. Its reference count is left as it was, so there is no handle to free.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(module.Symbol("plugMain")), &handle)) {
        return;
    }
    Textures::realGen = reinterpret_cast<GenNames>(ReplaceImport(
        handle, "opengl32.dll", "glGenTextures", reinterpret_cast<void*>(&Textures::Generate)));
    Textures::realDelete = reinterpret_cast<DeleteNames>(ReplaceImport(
        handle, "opengl32.dll", "glDeleteTextures", reinterpret_cast<void*>(&Textures::Free)));
    // This has to be in place before the module's GLEW looks its functions up: pointers it had
    // already fetched would bypass the counting.
    realGetProcAddress = reinterpret_cast<GetProcAddressEntry>(
        ReplaceImport(handle, "opengl32.dll", "wglGetProcAddress",
                      reinterpret_cast<void*>(&CountingGetProcAddress)));
}
