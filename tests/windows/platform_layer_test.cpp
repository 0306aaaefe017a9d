// The Windows platform layer: the documents folder from the shell, paths in UTF-8 and the
// ANSI code page turned into UTF-16, the log folder candidates with backslashes, the
// performance log switched on through a folder with a non-ASCII name, and the context key.

#include "framework/perf/documents_folder.h"
#include "framework/perf/log_folder.h"
#include "framework/perf/outside_world.h"
#include "framework/perf/system_files.h"
#include "host/diagnostics.h"
#include "host/gl_context.h"
#include "hostkit/headless_context.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <io.h>
#include <sstream>
#include <string>
#include <thread>
#include <windows.h>

namespace {

// "Dokumente-Übersicht-ĉiuj" in UTF-8 and in UTF-16.
const std::string kUtf8Name = "Dokumente-\xC3\x9C"
                              "bersicht-\xC4\x89iuj";
const std::wstring kWideName = L"Dokumente-\u00DCbersicht-\u0109iuj";

// A fresh folder under the temporary folder, removed with what it holds at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1] = L"";
        GetTempPathW(MAX_PATH, temp);
        wide = std::wstring(temp) + L"qv-platform-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(wide.c_str(), nullptr);
        utf8 = Utf8FromWide(wide);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(wide), ignored);
    }
    std::wstring wide;
    std::string utf8;
};

bool WideFileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(DocumentsFolder, ComesFromTheShell) {
    const std::string documents = SystemDocumentsFolder();
    ASSERT_FALSE(documents.empty());
    EXPECT_TRUE(PathExists(documents)) << documents;
    EXPECT_NE(documents.back(), '\\');
    EXPECT_EQ(documents, ShellDocumentsFolder(L"shell32.dll", "SHGetFolderPathW"));
}

// A documents folder whose name is not ASCII comes back as UTF-8, and the log's candidate
// built from it reaches the folder.
TEST(DocumentsFolder, NonAsciiNameComesBackAsUtf8) {
    ScratchFolder scratch;
    const std::wstring documents = scratch.wide + L"\\" + kWideName;
    ASSERT_TRUE(CreateDirectoryW(documents.c_str(), nullptr));
    const wchar_t* key =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY folders = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &folders),
              ERROR_SUCCESS);
    wchar_t kept[MAX_PATH + 1] = L"";
    DWORD keptSize = sizeof kept;
    DWORD keptType = REG_EXPAND_SZ;
    const bool hadValue =
        RegQueryValueExW(folders, L"Personal", nullptr, &keptType, reinterpret_cast<BYTE*>(kept),
                         &keptSize) == ERROR_SUCCESS;
    const auto bytes = static_cast<DWORD>((documents.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetValueExW(folders, L"Personal", 0, REG_EXPAND_SZ,
                             reinterpret_cast<const BYTE*>(documents.c_str()), bytes),
              ERROR_SUCCESS);

    const std::string found = ShellDocumentsFolder(L"shell32.dll", "SHGetFolderPathW");

    if (hadValue) {
        RegSetValueExW(folders, L"Personal", 0, keptType, reinterpret_cast<const BYTE*>(kept),
                       keptSize);
    } else {
        RegDeleteValueW(folders, L"Personal");
    }
    RegCloseKey(folders);
    EXPECT_EQ(found, scratch.utf8 + "\\" + kUtf8Name);
    EXPECT_TRUE(PathExists(found));
    EXPECT_EQ(BuildLogFolderCandidates(
                  found, [](const std::string&) { return std::optional<std::string>(); })
                  .front(),
              found + "\\QuorFX\\");
}

TEST(DocumentsFolder, MissingLibraryOrEntryPointGivesNone) {
    EXPECT_EQ(ShellDocumentsFolder(L"shell32.dll", "SHGetFolderPathNoSuchEntry"), "");
    EXPECT_EQ(ShellDocumentsFolder(L"qv-no-such-library.dll", "SHGetFolderPathW"), "");
}

TEST(LogFolder, CandidatesUseBackslashes) {
    const auto variables = [](const std::string& name) -> std::optional<std::string> {
        if (name == "OneDrive")
            return std::string("C:\\Users\\vj\\OneDrive");
        if (name == "PUBLIC")
            return std::string("C:\\Users\\Public");
        return std::nullopt;
    };
    EXPECT_EQ(BuildLogFolderCandidates("C:\\Users\\vj\\Documents", variables),
              (std::vector<std::string>{"C:\\Users\\vj\\Documents\\QuorFX\\",
                                        "C:\\Users\\vj\\OneDrive\\Documents\\QuorFX\\",
                                        "C:\\Users\\Public\\Documents\\QuorFX\\"}));
    ResetPerfLogState();
    const std::vector<std::string>& system = LogFolderCandidates();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.front(), SystemDocumentsFolder() + "\\QuorFX\\");
}

TEST(FilePaths, Utf8NamesReachTheirUtf16Files) {
    ScratchFolder scratch;
    const std::wstring wideFolder = scratch.wide + L"\\" + kWideName;
    ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr));
    const std::string path = scratch.utf8 + "\\" + kUtf8Name + "\\perf.log";
    EXPECT_EQ(WidePath(path), wideFolder + L"\\perf.log");

    const OutsideWorld& system = CurrentOutsideWorld();
    EXPECT_FALSE(system.exists(path));
    ASSERT_TRUE(system.appendText(path, "first line\n"));
    ASSERT_TRUE(system.appendText(path, "second\n"));
    EXPECT_TRUE(system.exists(path));
    EXPECT_TRUE(WideFileExists(wideFolder + L"\\perf.log"));
    EXPECT_EQ(system.firstLine(path), std::optional<std::string>("first line"));
    // Appended in binary: bare line feeds, 18 bytes in all.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(GetFileAttributesExW((wideFolder + L"\\perf.log").c_str(), GetFileExInfoStandard,
                                     &attributes));
    EXPECT_EQ(attributes.nFileSizeLow, 18u);
    // A folder that is not there is not created.
    EXPECT_FALSE(system.appendText(scratch.utf8 + "\\missing\\perf.log", "x\n"));
}

// Bytes that are not UTF-8 are read in the ANSI code page, as the shell's 8-bit calls read them.
TEST(FilePaths, OtherBytesAreReadInTheAnsiCodePage) {
    const std::string latin = "caf\xE9";
    wchar_t expected[16] = L"";
    MultiByteToWideChar(CP_ACP, 0, latin.c_str(), -1, expected, 16);
    EXPECT_EQ(WidePath(latin), std::wstring(expected));
    EXPECT_EQ(WidePath(""), L"");
}

// "perf_on" in a candidate folder whose name is not ASCII switches the log on, and the log's
// lines go there.
TEST(LogFolder, MarkerInANonAsciiFolderSwitchesTheLogOn) {
    ScratchFolder scratch;
    const std::wstring profile = scratch.wide + L"\\" + kWideName;
    const std::wstring quorFx = profile + L"\\Documents\\QuorFX";
    ASSERT_TRUE(CreateDirectoryW(profile.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((profile + L"\\Documents").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(quorFx.c_str(), nullptr));
    const std::string oneDrive = scratch.utf8 + "\\" + kUtf8Name;
    ASSERT_EQ(_putenv_s("OneDrive", oneDrive.c_str()), 0);
    ResetPerfLogState();
    EXPECT_FALSE(RefreshPerfLogSwitch(1.0).on);

    HANDLE marker = CreateFileW((quorFx + L"\\perf_on").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(marker, INVALID_HANDLE_VALUE);
    CloseHandle(marker);
    const PerfLogSwitch& on = RefreshPerfLogSwitch(5.0);
    EXPECT_TRUE(on.on);
    EXPECT_EQ(on.folder, oneDrive + "\\Documents\\QuorFX\\");
    ASSERT_TRUE(CurrentOutsideWorld().appendText(on.folder + "perf.log", "line\n"));
    EXPECT_TRUE(WideFileExists(quorFx + L"\\perf.log"));

    _putenv_s("OneDrive", "");
    ResetPerfLogState();
}

TEST(ContextKey, IsTheCurrentWglContext) {
    hostkit::ProcessContext();
    EXPECT_NE(CurrentGlContext(), nullptr);
    EXPECT_EQ(CurrentGlContext(), static_cast<GlContextHandle>(wglGetCurrentContext()));
    GlContextHandle elsewhere = reinterpret_cast<GlContextHandle>(1);
    std::thread([&] { elsewhere = CurrentGlContext(); }).join();
    EXPECT_EQ(elsewhere, nullptr);
}

// A shader error goes to the debugger output and, as one line, to standard output.
TEST(Diagnostics, ShaderErrorsReachStandardOutput) {
    ScratchFolder scratch;
    const std::string path = scratch.utf8 + "\\stdout.txt";
    std::fflush(stdout);
    const int kept = _dup(_fileno(stdout));
    ASSERT_NE(std::freopen(path.c_str(), "wb", stdout), nullptr);
    ReportShaderError("Fragment Shader error: 0:3(1): error: syntax error\n");
    std::fflush(stdout);
    _dup2(kept, _fileno(stdout));
    _close(kept);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "Fragment Shader error: 0:3(1): error: syntax error\n");
}

} // namespace
