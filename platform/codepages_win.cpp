#include "platform/codepages.h"

#include <windows.h>

// The system's own code pages here, by the number each encoding's row gives.

namespace lexoria {

namespace {

std::optional<CodePage> windowsCodePage(UINT codePage)
{
    std::array<char32_t, 256> table;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        wchar_t wide[2] = {};
        // Refused rather than guessed: a byte the code page does not define
        // must not turn into a question mark.
        const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, wide, 2);
        if (n != 1 || (wide[0] >= 0xD800 && wide[0] < 0xE000))
            return std::nullopt;
        table[b] = char32_t(wide[0]);
    }
    return CodePage::fromTable(table);
}

} // namespace

std::optional<CodePage> Internal::systemCodePage(TextEncoding encoding)
{
    return windowsCodePage(UINT(textEncodingName(encoding).windowsCodePage));
}

} // namespace lexoria
