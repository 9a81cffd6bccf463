#pragma once

#include "cli/options.h"

#include <string>
#include <string_view>

namespace lexoria::Cli::Internal {

class Reporter;
struct Source;

/// True when `bytes` is valid UTF-8; the same answer as isValidUtf8, faster on
/// ASCII and on the two-byte sequences of Cyrillic.
bool validUtf8(std::string_view bytes);

/// Feeds UTF-8 bytes through the validity check one block at a time: a
/// sequence cut by the block's end is judged when the rest has arrived.
class Utf8Check
{
public:
    void feed(std::string_view block);
    bool valid() const { return m_valid; }
    bool validAtEnd() const { return m_valid && m_carry.empty(); }

private:
    std::string m_carry;
    bool m_valid = true;
};

/// The UTF-8 byte-order mark, which passes through unchanged.
inline constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

/// "UTF-16" or "UTF-32" when `head` (at least four bytes, or the whole input)
/// starts with that encoding's byte-order mark; otherwise empty.
std::string_view wideEncodingMark(std::string_view head);

/// Bytes read, at most, to decide the encoding of an input that cannot be
/// rewound; it is decided from the first block of BlockSize bytes that holds
/// a byte above 0x7F, or from this many bytes if none does.
inline constexpr std::size_t MaxDetectionHead = std::size_t(1) << 20;

/// Decides between UTF-8 and Windows-1251. `head` holds the bytes read from
/// `src` so far and may be extended. A regular file is read to the end (or to
/// the first byte that is not UTF-8) and then set back to just after `head`;
/// anything else is decided from a bounded start kept in `head` (see
/// MaxDetectionHead). `*atEnd` says whether `head` holds the whole input,
/// before and after. Returns false with the error reported.
bool detectEncoding(
    Source &src, std::string &head, bool *atEnd, TextEncoding *encoding, const Reporter &report);

} // namespace lexoria::Cli::Internal
