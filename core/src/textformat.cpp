#include "lexoria/core/textformat.h"

#include "lexoria/core/codepage.h"

#include <algorithm>
#include <cctype>

namespace lexoria {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

constexpr std::span<const TextEncodingName> Names = TextEncodingRows;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x))
            == std::tolower(static_cast<unsigned char>(y));
    });
}

// A code point UTF-8 can carry: a scalar value, or a raw byte kept from a file
// that was not valid UTF-8, which goes back as that byte.
bool fitsUtf8(char32_t cp)
{
    if (cp >= RawByteBase + 0x80 && cp <= RawByteBase + 0xFF)
        return true;
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

} // namespace

std::span<const TextEncodingName> textEncodings()
{
    return Names;
}

std::optional<TextEncoding> textEncodingByName(std::string_view name)
{
    for (const TextEncodingName &n : Names) {
        if (equalsIgnoringCase(name, n.name))
            return n.encoding;
    }
    for (const TextEncodingName &n : Names) {
        std::string_view rest = n.aliases;
        while (!rest.empty()) {
            const std::size_t blank = rest.find(' ');
            if (equalsIgnoringCase(name, rest.substr(0, blank)))
                return n.encoding;
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
    }
    return std::nullopt;
}

const TextEncodingName &textEncodingName(TextEncoding encoding)
{
    for (const TextEncodingName &n : Names) {
        if (n.encoding == encoding)
            return n;
    }
    return Names[0];
}

std::optional<CodePage> CodePage::fromTable(const std::array<char32_t, 256> &toUnicode)
{
    CodePage page;
    page.m_toUnicode = toUnicode;
    for (int b = 0; b < 256; ++b)
        page.m_fromUnicode[b] = { toUnicode[b], static_cast<unsigned char>(b) };
    std::sort(page.m_fromUnicode.begin(), page.m_fromUnicode.end());
    const auto same = [](const auto &x, const auto &y) { return x.first == y.first; };
    if (std::adjacent_find(page.m_fromUnicode.begin(), page.m_fromUnicode.end(), same)
        != page.m_fromUnicode.end())
        return std::nullopt;
    return page;
}

const CodePage &CodePage::windows1251()
{
    static const CodePage page = [] {
        std::array<char32_t, 256> table;
        for (int b = 0; b < 256; ++b)
            table[b] = windows1251ToUnicode(static_cast<unsigned char>(b));
        return *fromTable(table);
    }();
    return page;
}

int CodePage::encode(char32_t cp) const
{
    const auto it = std::lower_bound(
        m_fromUnicode.begin(), m_fromUnicode.end(), std::pair<char32_t, unsigned char>(cp, 0));
    return it != m_fromUnicode.end() && it->first == cp ? it->second : -1;
}

Text CodePage::decode(std::string_view bytes) const
{
    Text out(bytes.size(), U'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = m_toUnicode[static_cast<unsigned char>(bytes[i])];
    return out;
}

std::optional<std::string> CodePage::encode(TextView text, std::size_t *badIndex) const
{
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // ASCII is the same in every code page offered here; most text is.
        const int b
            = text[i] < 0x80 && m_toUnicode[text[i]] == text[i] ? int(text[i]) : encode(text[i]);
        if (b < 0) {
            if (badIndex)
                *badIndex = i;
            return std::nullopt;
        }
        out[i] = static_cast<char>(b);
    }
    return out;
}

std::optional<LineEnding> firstLineEnd(TextView text)
{
    const std::size_t i = text.find_first_of(U"\r\n");
    if (i == TextView::npos)
        return std::nullopt;
    if (text[i] == U'\n')
        return LineEnding::Lf;
    return i + 1 < text.size() && text[i + 1] == U'\n' ? LineEnding::CrLf : LineEnding::Cr;
}

std::string_view lineEndingLabel(LineEnding lineEnd)
{
    switch (lineEnd) {
    case LineEnding::CrLf:
        return "CRLF";
    case LineEnding::Lf:
        return "LF";
    case LineEnding::Cr:
        return "CR";
    }
    return "CRLF";
}

DetectedEncoding detectTextEncoding(std::string_view bytes)
{
    if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom)
        return { TextEncoding::Utf8, true };
    const bool ascii = std::all_of(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && isValidUtf8(bytes))
        return { TextEncoding::Utf8, false };
    return { TextEncoding::Windows1251, false };
}

TextCodec::TextCodec(TextEncoding encoding, const CodePage *page)
    : m_encoding(encoding)
{
    if (page)
        m_page = *page;
}

TextCodec TextCodec::utf8()
{
    return TextCodec(TextEncoding::Utf8, nullptr);
}

TextCodec TextCodec::windows1251()
{
    return TextCodec(TextEncoding::Windows1251, &CodePage::windows1251());
}

TextCodec TextCodec::singleByte(TextEncoding encoding, const CodePage &page)
{
    return TextCodec(encoding, &page);
}

Text TextCodec::decode(std::string_view bytes, bool byteOrderMark) const
{
    if (m_encoding == TextEncoding::Windows1251)
        return decodeWindows1251(bytes);
    if (m_page)
        return m_page->decode(bytes);
    if (byteOrderMark && bytes.substr(0, Utf8Bom.size()) == Utf8Bom)
        bytes.remove_prefix(Utf8Bom.size());
    return decodeUtf8(bytes);
}

std::optional<std::string> TextCodec::encode(
    TextView text, bool byteOrderMark, std::size_t *badIndex) const
{
    if (m_encoding == TextEncoding::Windows1251)
        return encodeWindows1251(text, badIndex);
    if (m_page)
        return m_page->encode(text, badIndex);
    const auto bad = std::find_if_not(text.begin(), text.end(), fitsUtf8);
    if (bad != text.end()) {
        if (badIndex)
            *badIndex = std::size_t(bad - text.begin());
        return std::nullopt;
    }
    std::string out = byteOrderMark ? std::string(Utf8Bom) : std::string();
    out += encodeUtf8(text);
    return out;
}

} // namespace lexoria
