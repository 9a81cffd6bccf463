#pragma once

#include "lexoria/core/text.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lexoria {

/// The encodings a text file may be read and written in.
enum class TextEncoding {
    Windows1251,
    Utf8,
    Koi8R,
    Ibm866,
};

/// How an encoding is named on the command line ("koi8-r") and to a person
/// ("KOI8-R").
struct TextEncodingName
{
    TextEncoding encoding;
    std::string_view name;
    std::string_view label;
};

/// Every encoding, in the order they are offered.
std::span<const TextEncodingName> textEncodings();
/// The encoding of a command-line name, letter case ignored ("cp866" and
/// "dos" are taken for IBM866, "cp1251" for Windows-1251).
std::optional<TextEncoding> textEncodingByName(std::string_view name);
const TextEncodingName &textEncodingName(TextEncoding encoding);

/// A single-byte code page that maps all 256 bytes onto distinct code points,
/// so that decoding and encoding again gives every byte back.
class CodePage
{
public:
    /// Fails when two bytes share a code point.
    static std::optional<CodePage> fromTable(const std::array<char32_t, 256> &toUnicode);
    /// Windows-1251 with 0x98 as U+0098, as codepage.h defines it.
    static const CodePage &windows1251();

    char32_t decode(unsigned char byte) const { return m_toUnicode[byte]; }
    /// The byte of a code point, or -1 when the code page has none.
    int encode(char32_t cp) const;

    Text decode(std::string_view bytes) const;
    /// Nothing when a code point has no byte; *badIndex then names it.
    std::optional<std::string> encode(TextView text, std::size_t *badIndex = nullptr) const;

private:
    CodePage() = default;
    std::array<char32_t, 256> m_toUnicode {};
    // Code points sorted, with their bytes, for the way back.
    std::array<std::pair<char32_t, unsigned char>, 256> m_fromUnicode {};
};

/// The line end a text uses: the first one it holds.
enum class LineEnding {
    CrLf,
    Lf,
    Cr,
};

/// The line end a typed line break gets in a text that has none yet: the
/// system's own.
#ifdef _WIN32
inline constexpr LineEnding SystemLineEnding = LineEnding::CrLf;
#else
inline constexpr LineEnding SystemLineEnding = LineEnding::Lf;
#endif

/// The first line end of `text`, or nothing when it has none.
std::optional<LineEnding> firstLineEnd(TextView text);
std::string_view lineEndingLabel(LineEnding lineEnd); ///< "CRLF", "LF", "CR"

/// What a file's bytes are taken to be when nobody says: a file that starts
/// with the UTF-8 byte-order mark, or whose bytes are valid UTF-8 and hold
/// something beyond ASCII, is UTF-8; any other file is Windows-1251.
struct DetectedEncoding
{
    TextEncoding encoding = TextEncoding::Windows1251;
    bool byteOrderMark = false;
};
DetectedEncoding detectTextEncoding(std::string_view bytes);

/// An encoding ready to use: UTF-8, or a single-byte code page. Windows-1251
/// is the core's own; the system provides the tables of the others.
class TextCodec
{
public:
    static TextCodec utf8();
    static TextCodec windows1251();
    static TextCodec singleByte(TextEncoding encoding, const CodePage &page);

    TextEncoding encoding() const { return m_encoding; }

    /// Decodes a file's bytes; never fails. UTF-8 drops a leading byte-order
    /// mark when byteOrderMark is set and keeps invalid bytes as raw-byte code
    /// points, so encoding again gives the same bytes.
    Text decode(std::string_view bytes, bool byteOrderMark) const;
    /// Encodes text for a file, with the byte-order mark when asked (UTF-8
    /// only). Nothing when a code point cannot be written in the encoding;
    /// *badIndex then names its position.
    std::optional<std::string> encode(
        TextView text, bool byteOrderMark, std::size_t *badIndex = nullptr) const;

private:
    TextCodec(TextEncoding encoding, const CodePage *page);
    TextEncoding m_encoding;
    std::optional<CodePage> m_page;
};

} // namespace lexoria
