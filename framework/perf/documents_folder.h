#pragma once

// The user's documents folder, as the platform names it, without a trailing separator, and
// the separator the platform's paths use. The performance log's candidate folders start
// from it.

#include "framework/perf/outside_world.h"

#include <string>

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The documents folder, or empty when there is none.
std::string SystemDocumentsFolder();

#ifdef _WIN32
// The personal folder (CSIDL 5, flags 0) from the shell entry point `entryPoint`
// ("SHGetFolderPathW"), looked up at run time in `library` ("shell32.dll"), converted to
// UTF-8; empty when the library or the entry point is missing or the call fails.
std::string ShellDocumentsFolder(const wchar_t* library, const char* entryPoint);
#else
// The documents folder as the XDG user-dirs file names it: XDG_DOCUMENTS_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs, else in $HOME/.config/user-dirs.dirs, else
// $HOME/Documents; empty without HOME. A leading $HOME is expanded; relative paths are
// ignored, as the XDG rules ask.
std::string XdgDocumentsFolder(const VariableLookup& variable);
#endif
