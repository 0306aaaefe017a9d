#pragma once

// The operating system's side of the performance log's and the tracks switch's file calls.
// Paths are 8-bit texts; on Windows each is turned into UTF-16 before the call, read as UTF-8
// when its bytes are valid UTF-8 and in the system's ANSI code page otherwise.

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

// An environment variable's value; nothing when it does not exist.
std::optional<std::string> SystemVariable(const std::string& name);

// A status query on the path succeeds (any kind of file).
bool PathExists(const std::string& path);

// std::fopen with the platform's path encoding.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The local time of `time`; false when it cannot be expressed.
bool ToLocalTime(std::time_t time, std::tm& local);

#ifdef _WIN32
// The UTF-16 form of a path, as above.
std::wstring WidePath(const std::string& path);
// UTF-8 from UTF-16.
std::string Utf8FromWide(const std::wstring& text);
#endif
