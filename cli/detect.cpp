#include "cli/detect.h"

#include "cli/report.h"
#include "cli/streams.h"

#include "lexoria/core/codepage.h"

#include <cerrno>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace lexoria::Cli::Internal {

namespace {

// Sixteen bytes from p are valid UTF-8 of ASCII and two-byte sequences alone,
// p being a character's start: every continuation byte follows a lead byte
// C2 .. DF and every such lead is followed by one, the last one's at p[16].
// Returns the bytes taken (16 or 17), or 0 when the bytes hold anything else
// (longer sequences, faults), which the byte-by-byte check then decides.
#if defined(__SSE2__) || defined(_M_X64)
std::size_t twoByteSixteen(const unsigned char *p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Signed comparisons: continuation bytes 80 .. BF lie below C0, leads
    // C2 .. DF between C1 and E0.
    const __m128i cont = _mm_cmplt_epi8(x, _mm_set1_epi8(char(0xC0)));
    const __m128i lead = _mm_and_si128(
        _mm_cmpgt_epi8(x, _mm_set1_epi8(char(0xC1))), _mm_cmplt_epi8(x, _mm_set1_epi8(char(0xE0))));
    const __m128i ascii = _mm_cmpgt_epi8(x, _mm_set1_epi8(-1));
    const unsigned all = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(cont, lead), ascii)));
    if (all != 0xFFFF)
        return 0;
    const unsigned leads = unsigned(_mm_movemask_epi8(lead));
    const unsigned conts = unsigned(_mm_movemask_epi8(cont));
    if (conts != ((leads << 1) & 0xFFFF))
        return 0;
    if ((leads & 0x8000) == 0)
        return 16;
    return (p[16] & 0xC0) == 0x80 ? 17 : 0;
}
#else
std::size_t twoByteSixteen(const unsigned char *)
{
    return 0;
}
#endif

} // namespace

bool validUtf8(std::string_view s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 17 <= n) {
            // Russian text: ASCII and two-byte letters, sixteen bytes at once.
            const std::size_t taken = twoByteSixteen(p + i);
            if (taken != 0) {
                i += taken;
                continue;
            }
        }
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
        } else {
            // Longer sequences and every fault: the core's check decides.
            const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (i + len > n || !isValidUtf8(s.substr(i, len)))
                return false;
            i += len;
        }
    }
    return true;
}

void Utf8Check::feed(std::string_view block)
{
    if (!m_valid)
        return;
    if (m_carry.empty()) {
        const std::size_t n = utf8CompletePrefix(block);
        m_valid = validUtf8(block.substr(0, n));
        m_carry.assign(block.substr(n));
        return;
    }
    m_carry.append(block);
    const std::size_t n = utf8CompletePrefix(m_carry);
    m_valid = validUtf8(std::string_view(m_carry).substr(0, n));
    m_carry.erase(0, n);
}

std::string_view wideEncodingMark(std::string_view head)
{
    using namespace std::string_view_literals;
    if (head.substr(0, 4) == "\xFF\xFE\0\0"sv || head.substr(0, 4) == "\0\0\xFE\xFF"sv)
        return "UTF-32";
    if (head.substr(0, 2) == "\xFF\xFE"sv || head.substr(0, 2) == "\xFE\xFF"sv)
        return "UTF-16";
    return {};
}

namespace {

bool anyAbove7F(std::string_view s)
{
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

bool detectEncoding(
    Source &src, std::string &head, bool *headAtEnd, TextEncoding *encoding, const Reporter &report)
{
    const bool headHoldsAll = *headAtEnd;
    const long long here = lexoria::Internal::regularFilePosition(src.fd);
    const bool seekable = here >= 0;
    if (seekable) {
        // The whole file decides; it is read once more for the conversion.
        Utf8Check check;
        check.feed(head);
        bool atEnd = headHoldsAll;
        std::string buf(BlockSize, '\0');
        while (!atEnd && check.valid()) {
            const ByteCount n = readSome(src.fd, buf.data(), buf.size());
            if (n < 0) {
                report.error(src.name, errnoText(errno));
                return false;
            }
            atEnd = n == 0;
            check.feed(std::string_view(buf.data(), std::size_t(n)));
        }
        *encoding = check.validAtEnd() ? TextEncoding::Utf8 : TextEncoding::Windows1251;
        if (!headHoldsAll && !lexoria::Internal::setPosition(src.fd, here)) {
            report.error(src.name, errnoText(errno));
            return false;
        }
        return true;
    }

    // A pipe or terminal: read on to the end of the first block (counted from
    // the start of the input) that holds a byte above 0x7F, so that the
    // decision does not depend on how the bytes happened to arrive; unless
    // the writer pauses first: then what came decides, so that it goes out
    // converted while the writer waits (a line typed, a log followed).
    bool atEnd = headHoldsAll;
    std::size_t checked = 0; // whole blocks of `head` known to be ASCII
    for (;;) {
        while (checked + BlockSize <= head.size()) {
            if (anyAbove7F(std::string_view(head).substr(checked, BlockSize)))
                break;
            checked += BlockSize;
        }
        const bool decided = checked + BlockSize <= head.size() || checked >= MaxDetectionHead;
        if (decided || atEnd || src.paused())
            break;
        const std::size_t want = checked + BlockSize - head.size();
        const std::size_t old = head.size();
        head.resize(old + want);
        const ByteCount n = readSome(src.fd, head.data() + old, want);
        if (n < 0) {
            head.resize(old);
            report.error(src.name, errnoText(errno));
            return false;
        }
        head.resize(old + std::size_t(n));
        atEnd = n == 0;
    }
    // `head` now ends with the decisive block (or the input). A sequence cut
    // at its end still counts as UTF-8 when more input follows.
    const std::size_t complete = utf8CompletePrefix(head);
    const bool valid = validUtf8(std::string_view(head).substr(0, complete))
        && (complete == head.size() || !atEnd);
    *encoding = valid ? TextEncoding::Utf8 : TextEncoding::Windows1251;
    *headAtEnd = atEnd;
    return true;
}

} // namespace lexoria::Cli::Internal
