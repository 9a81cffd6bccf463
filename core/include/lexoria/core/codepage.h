#pragma once

#include "lexoria/core/text.h"

#include <optional>
#include <string>
#include <string_view>

namespace lexoria {

/// Code point of a Windows-1251 byte. The one byte the code page leaves
/// undefined, 0x98, maps to U+0098 so that every byte has a distinct image.
char32_t windows1251ToUnicode(unsigned char byte);

/// The Windows-1251 byte of a code point, or -1 when the code page has none.
/// Exact inverse of windows1251ToUnicode.
int unicodeToWindows1251(char32_t codePoint);

/// Decodes Windows-1251 bytes; never fails, and encodeWindows1251 gives the
/// same bytes back.
Text decodeWindows1251(std::string_view bytes);

/// Encodes to Windows-1251. Returns nothing when a code point has no byte in
/// the code page; *badIndex (when given) then receives its position.
std::optional<std::string> encodeWindows1251(TextView text, std::size_t *badIndex = nullptr);

/// Code points that stand for bytes that were not valid UTF-8: byte b becomes
/// U+DC00 + b (b >= 0x80), a lone surrogate that valid UTF-8 can never yield.
/// encodeUtf8 writes such a code point back as the original byte.
inline constexpr char32_t RawByteBase = 0xDC00;

/// Length of the longest prefix of `bytes` that ends on a complete UTF-8
/// sequence boundary, given that more bytes may follow. Used when decoding a
/// stream in blocks.
std::size_t utf8CompletePrefix(std::string_view bytes);

/// True when `bytes` is valid UTF-8 (no overlongs, no surrogates, at most
/// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// Decodes UTF-8; invalid bytes become RawByteBase + byte, so nothing is lost.
Text decodeUtf8(std::string_view bytes);

/// Encodes to UTF-8; the raw-byte code points of decodeUtf8 become their bytes
/// again, so encodeUtf8(decodeUtf8(b)) == b for every byte string b.
std::string encodeUtf8(TextView text);

/// "U+0041" style name of a code point, for messages.
std::string codePointName(char32_t cp);

/// Plain UTF-8 to code points for literals and names that are known to be
/// valid; same as decodeUtf8.
inline Text fromUtf8(std::string_view s)
{
    return decodeUtf8(s);
}
inline std::string toUtf8(TextView s)
{
    return encodeUtf8(s);
}

} // namespace lexoria
