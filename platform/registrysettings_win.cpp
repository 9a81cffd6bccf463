#include "platform/registrysettings.h"

#include "platform/wintext_win.h"

#include "lexoria/core/settingskeys.h"

#include <windows.h>

#include <vector>

namespace lexoria {

namespace {

std::wstring sectionPath(std::string_view section)
{
    std::string path = "Software\\";
    path += Settings::Organization;
    path += '\\';
    path += Settings::Application;
    if (!section.empty()) {
        path += '\\';
        path += section;
    }
    return Internal::toWide(path);
}

// UTF-16 from the registry to code points; a lone surrogate is kept as the
// code point it is, so that nothing read is dropped.
Text fromUtf16(const wchar_t *s, std::size_t n)
{
    Text text;
    text.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = char32_t(s[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            text += 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

std::wstring toUtf16(const Text &text)
{
    std::wstring s;
    s.reserve(text.size());
    for (const char32_t c : text) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            s += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            s += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            s += wchar_t(c);
        }
    }
    return s;
}

class RegistrySettings final : public SettingsStore
{
public:
    std::int32_t ReadInt(
        std::string_view section, std::string_view name, std::int32_t defaultValue) override
    {
        const HKEY key = open(section, KEY_QUERY_VALUE);
        if (!key)
            return defaultValue;
        // Four raw bytes, whatever type the value carries; anything longer
        // or shorter is not an integer.
        std::uint32_t value = 0;
        DWORD size = sizeof value;
        const LSTATUS r = ::RegQueryValueExW(key, Internal::toWide(name).c_str(), nullptr, nullptr,
            reinterpret_cast<BYTE *>(&value), &size);
        ::RegCloseKey(key);
        if (r != ERROR_SUCCESS || size != sizeof value)
            return defaultValue;
        return std::int32_t(value);
    }

    bool WriteInt(std::string_view section, std::string_view name, std::int32_t value) override
    {
        const HKEY key = open(section, KEY_SET_VALUE);
        if (!key)
            return false;
        const DWORD dword = DWORD(value);
        const LSTATUS r = ::RegSetValueExW(key, Internal::toWide(name).c_str(), 0, REG_DWORD,
            reinterpret_cast<const BYTE *>(&dword), sizeof dword);
        ::RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }

    Text ReadString(
        std::string_view section, std::string_view name, const Text &defaultValue) override
    {
        const HKEY key = open(section, KEY_QUERY_VALUE);
        if (!key)
            return defaultValue;
        const std::wstring wideName = Internal::toWide(name);
        std::vector<wchar_t> buf(256);
        DWORD type = 0;
        LSTATUS r;
        for (;;) {
            DWORD size = DWORD(buf.size() * sizeof(wchar_t));
            r = ::RegQueryValueExW(
                key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buf.data()), &size);
            if (r == ERROR_MORE_DATA) {
                buf.resize(size / sizeof(wchar_t) + 1);
                continue;
            }
            if (r == ERROR_SUCCESS)
                buf.resize(size / sizeof(wchar_t));
            break;
        }
        ::RegCloseKey(key);
        if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            return defaultValue;
        // The stored size counts the terminating zero.
        std::size_t n = buf.size();
        if (n > 0 && buf[n - 1] == L'\0')
            --n;
        return fromUtf16(buf.data(), n);
    }

    bool WriteString(std::string_view section, std::string_view name, const Text &value) override
    {
        const HKEY key = open(section, KEY_SET_VALUE);
        if (!key)
            return false;
        const std::wstring wide = toUtf16(value);
        const LSTATUS r = ::RegSetValueExW(key, Internal::toWide(name).c_str(), 0, REG_SZ,
            reinterpret_cast<const BYTE *>(wide.c_str()),
            DWORD((wide.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }

    bool DeleteSection(std::string_view section) override
    {
        const LSTATUS r = ::RegDeleteTreeW(HKEY_CURRENT_USER, sectionPath(section).c_str());
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }

private:
    // Reads open what is there and create nothing, so that a program that
    // only reads (the filter) leaves the registry as it found it; writes
    // create the keys on their path.
    static HKEY open(std::string_view section, REGSAM access)
    {
        const std::wstring path = sectionPath(section);
        HKEY key = nullptr;
        const LSTATUS r = access == KEY_QUERY_VALUE
            ? ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key)
            : ::RegCreateKeyExW(
                HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr);
        return r == ERROR_SUCCESS ? key : nullptr;
    }
};

} // namespace

std::unique_ptr<SettingsStore> openRegistrySettings()
{
    return std::make_unique<RegistrySettings>();
}

} // namespace lexoria
