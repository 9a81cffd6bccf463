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

/// One encoding, in one row: how the command line names it ("koi8-r", and
/// other names it takes), how a person reads it ("KOI8-R"), how the window's
/// Encoding menu offers it, and where the system finds its table. The window's
/// menus and commands, the filter's --encoding and the system code pages are
/// all driven by these rows: a new encoding is its enumerator and its row.
struct TextEncodingName
{
    TextEncoding encoding;
    std::string_view name; ///< on the command line, letter case ignored
    std::string_view label; ///< to a person: in messages, prompts and the status bar
    std::string_view shortLabel; ///< a button's tip
    std::string_view aliases; ///< other names the command line takes, blank-separated
    /// The window's commands: CMD_REOPEN_<commandName> and CMD_SAVE_<commandName>,
    /// their menu texts after "Открыть заново в " and "Сохранять в " (with the
    /// access key's &).
    std::string_view commandName;
    std::string_view reopenMenuLabel;
    std::string_view saveMenuLabel;
    /// A single-byte code page from the system's converter: its name for
    /// iconv and its Windows code page; empty and 0 for the core's own codecs.
    std::string_view systemName;
    unsigned windowsCodePage;
};

// clang-format off
inline constexpr TextEncodingName TextEncodingRows[] = {
    { TextEncoding::Windows1251, "windows-1251", "Windows-1251", "Windows-1251", "cp1251", "WINDOWS_1251", "&Windows-1251", "W&indows-1251", "", 0 },
    { TextEncoding::Utf8, "utf-8", "UTF-8", "UTF-8", "utf8", "UTF8", "&UTF-8", "U&TF-8", "", 0 },
    { TextEncoding::Koi8R, "koi8-r", "KOI8-R", "KOI8-R", "koi8r", "KOI8_R", "&KOI8-R", "K&OI8-R", "KOI8-R", 20866 },
    // CP866 is the name under which both glibc and musl (the C library of the
    // browser build) know IBM866; their tables agree byte for byte.
    { TextEncoding::Ibm866, "ibm866", "IBM866 (DOS)", "IBM866", "cp866 dos", "IBM866", "&IBM866 (DOS)", "IBM&866 (DOS)", "CP866", 866 },
};
// clang-format on

/// Every encoding, in the order they are offered.
std::span<const TextEncodingName> textEncodings();
/// The encoding of a command-line name or one of its aliases, letter case
/// ignored ("cp866" and "dos" are taken for IBM866, "cp1251" for
/// Windows-1251).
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
