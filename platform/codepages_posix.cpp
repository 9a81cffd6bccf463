/*
 * Builds the 256-entry table of a single-byte encoding by asking iconv for one byte at a time. The
 * system name of the encoding opens one converter, and the bytes 0 to 255 go through it in turn.
 * The first byte refused ends the loop, so an incomplete table never reaches CodePage::fromTable.
 */
#include "platform/codepages.h"

#include <string>

#include <iconv.h>

#include <cerrno>

namespace lexoria {

namespace {

// One byte through iconv to UTF-32LE; nothing when iconv refuses it.
std::optional<char32_t> convertByte(iconv_t cd, unsigned char byte)
{
    char in[1] = { static_cast<char>(byte) };
    unsigned char out[8] = {};
    char *inPtr = in;
    char *outPtr = reinterpret_cast<char *>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    // Puts the converter back in its initial state, so that nothing carries over from the byte
    // before.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1) || inLeft != 0
        || sizeof out - outLeft != 4)
        return std::nullopt;
    // Assembled by hand, so the machine's byte order does not matter: 10 04 00 00 gives 0x0410.
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16
        | char32_t(out[3]) << 24;
}

std::optional<CodePage> iconvCodePage(const char *name)
{
    const iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::array<char32_t, 256> table;
    bool complete = true;
    for (int b = 0; b < 256 && complete; ++b) {
        const std::optional<char32_t> cp = convertByte(cd, static_cast<unsigned char>(b));
        complete = cp.has_value();
        if (cp)
            table[b] = *cp;
    }
    iconv_close(cd);
    if (!complete)
        return std::nullopt;
    return CodePage::fromTable(table);
}

} // namespace

std::optional<CodePage> Internal::systemCodePage(TextEncoding encoding)
{
    return iconvCodePage(std::string(textEncodingName(encoding).systemName).c_str());
}

} // namespace lexoria
