/*
 * Bridges narrow strings to the wide-character Windows file calls, and turns a time into local
 * calendar time. PathExists and OpenFile both send their path through WidePath, which tries UTF-8
 * first and falls back to the ANSI code page when that yields nothing.
 */
#include "framework/perf/system_files.h"

#include <sys/stat.h>
#include <windows.h>

namespace {

std::wstring Widen(const std::string& text, UINT codePage, DWORD flags) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // With no buffer given, this call only measures. Because the input size is passed explicitly,
    // the count includes no terminator, so the string is sized to exactly this length.
    const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
    return wide;
}

} // namespace

std::wstring WidePath(const std::string& path) {
    // MB_ERR_INVALID_CHARS makes invalid UTF-8 fail instead of turning into U+FFFD.
    if (std::wstring wide = Widen(path, CP_UTF8, MB_ERR_INVALID_CHARS); !wide.empty()) {
        return wide;
    }
    return Widen(path, CP_ACP, 0);
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

bool PathExists(const std::string& path) {
    struct _stat64 status;
    return !path.empty() && _wstat64(WidePath(path).c_str(), &status) == 0;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    if (path.empty()) {
        return nullptr;
    }
    return _wfopen(WidePath(path).c_str(), Widen(mode, CP_ACP, 0).c_str());
}

bool ToLocalTime(std::time_t time, std::tm& local) {
    // Microsoft's localtime_s takes the result first and the time second, and returns 0 on
    // success.
    return localtime_s(&local, &time) == 0;
}
