#include "lexoria/core/codepage.h"

#include <array>

namespace lexoria {

namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F and 0x00..0x7F are ASCII.
constexpr std::array<char16_t, 64> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

} // namespace

char32_t windows1251ToUnicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return char32_t(0x0410 + (byte - 0xC0));
    return HighHalf[byte - 0x80];
}

int unicodeToWindows1251(char32_t cp)
{
    if (cp < 0x80)
        return int(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return int(0xC0 + (cp - 0x0410));
    for (int i = 0; i < 64; ++i) {
        if (HighHalf[i] == cp)
            return 0x80 + i;
    }
    return -1;
}

Text decodeWindows1251(std::string_view bytes)
{
    Text out;
    out.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = windows1251ToUnicode(static_cast<unsigned char>(bytes[i]));
    return out;
}

std::optional<std::string> encodeWindows1251(TextView text, std::size_t *badIndex)
{
    std::string out;
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t cp = text[i];
        int b;
        if (cp < 0x80)
            b = int(cp);
        else if (cp >= 0x0410 && cp <= 0x044F)
            b = int(0xC0 + (cp - 0x0410));
        else
            b = unicodeToWindows1251(cp);
        if (b < 0) {
            if (badIndex)
                *badIndex = i;
            return std::nullopt;
        }
        out[i] = static_cast<char>(b);
    }
    return out;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none.
// `complete` is false when the bytes end before the sequence does.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i, char32_t *cp, bool *truncated)
{
    *truncated = false;
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t value;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        value = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        value = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        value = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            *truncated = true;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (b & 0x3F);
        // Reject overlongs, surrogates and values past U+10FFFF as soon as the
        // second byte tells, so that a truncated tail is judged like a whole one.
        if (k == 1) {
            if (len == 3 && b0 == 0xE0 && b < 0xA0)
                return 0;
            if (len == 3 && b0 == 0xED && b >= 0xA0)
                return 0;
            if (len == 4 && b0 == 0xF0 && b < 0x90)
                return 0;
            if (len == 4 && b0 == 0xF4 && b >= 0x90)
                return 0;
        }
    }
    if (value < min)
        return 0;
    *cp = value;
    return len;
}

} // namespace

std::size_t utf8CompletePrefix(std::string_view bytes)
{
    // Only the last three bytes can belong to an unfinished sequence.
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const std::size_t i = n - back;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        if (b < 0x80)
            return n;
        char32_t cp;
        bool truncated;
        utf8SequenceAt(bytes, i, &cp, &truncated);
        return truncated ? i : n;
    }
    return n;
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        bool truncated;
        const std::size_t len = utf8SequenceAt(s, i, &cp, &truncated);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

Text decodeUtf8(std::string_view s)
{
    Text out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        char32_t cp;
        bool truncated;
        const std::size_t len = utf8SequenceAt(s, i, &cp, &truncated);
        if (len == 0) {
            out.push_back(RawByteBase + b);
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}

std::string encodeUtf8(TextView text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp >= RawByteBase + 0x80 && cp <= RawByteBase + 0xFF) {
            out.push_back(static_cast<char>(cp - RawByteBase));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            const char32_t c = cp > 0x10FFFF ? 0xFFFD : cp;
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string codePointName(char32_t cp)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "U+";
    const int width = cp > 0xFFFF ? 6 : 4;
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        s.push_back(digits[(cp >> shift) & 0xF]);
    return s;
}

} // namespace lexoria
