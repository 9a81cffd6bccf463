#include "platform/loadablemodule.h"

#include "platform/wintext_win.h"

#include <windows.h>

namespace lexoria {

std::unique_ptr<LoadableModule> LoadableModule::load(
    const std::string &path, std::string *why, bool *missing)
{
    const std::wstring wide = Internal::toWide(path);
    if (missing) {
        const DWORD e = ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES
            ? ::GetLastError()
            : ERROR_SUCCESS;
        *missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    // A path with a folder in it is taken as it is: neither the working
    // folder nor PATH comes into it, and the library's own dependencies are
    // looked for beside it.
    if (path.find_first_of("/\\") == std::string::npos) {
        *why = "not a path to a file";
        return nullptr;
    }
    HMODULE h = ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!h) {
        *why = Internal::windowsErrorText(::GetLastError());
        return nullptr;
    }
    return std::unique_ptr<LoadableModule>(new LoadableModule(reinterpret_cast<void *>(h)));
}

LoadableModule::~LoadableModule()
{
    ::FreeLibrary(reinterpret_cast<HMODULE>(m_handle));
}

void *LoadableModule::function(const char *name, std::string *why) const
{
    const FARPROC f = ::GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name);
    if (!f)
        *why = std::string("no function ") + name;
    return reinterpret_cast<void *>(f);
}

std::string executableFolder(std::string *why)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) {
            *why = Internal::windowsErrorText(::GetLastError());
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) {
            *why = "the path is too long";
            return {};
        }
        path.resize(path.size() * 2);
    }
    // Links resolved, as the kernel's record gives them elsewhere.
    const HANDLE h
        = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        std::wstring final(32768, L'\0');
        const DWORD n = ::GetFinalPathNameByHandleW(
            h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        ::CloseHandle(h);
        if (n > 0 && n < final.size()) {
            final.resize(n);
            if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
                final = L"\\\\" + final.substr(8);
            else if (final.rfind(L"\\\\?\\", 0) == 0)
                final = final.substr(4);
            path = final;
        }
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        *why = "the system gives no folder";
        return {};
    }
    return Internal::fromWide(path.substr(0, slash));
}

const char *loadableModuleSuffix()
{
    return ".dll";
}

std::optional<std::string> moduleNote(
    const std::string &, const char *, std::string *why, bool *missing)
{
    if (missing)
        *missing = false;
    // A PE file has no notes of the kind; the module says its version once
    // loaded.
    *why = "this system's libraries carry no notes";
    return std::nullopt;
}

bool moduleNotesSupported()
{
    return false;
}

} // namespace lexoria
