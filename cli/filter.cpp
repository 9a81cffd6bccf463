#include "cli/filter.h"

#include "cli/detect.h"
#include "cli/filterjob.h"
#include "cli/messages.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/translit.h"

#include "lexoria/core/codepage.h"
#include "platform/codepages.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace lexoria::Cli::Internal {

namespace {

// Converted text handed to the encoder at once (code points); a Cyrillic
// block whose Latin form would be longer is converted in smaller pieces, and
// a letter whose form alone is longer is written in parts.
constexpr std::size_t MaxPieceOutput = std::size_t(1) << 18;
// A letter's form may not be longer than this at all.
constexpr std::size_t MaxLetterOutput = std::size_t(4) << 20;

// Input, at least, before threads start: measured where they begin to gain
// over one thread.
//
// The jobs of a large input are as large as this memory allows for the
// jobs under way (two a thread, each with its input and the room for its
// longest result; read in turn, also the piece carried over), from the usual
// block
// up to 1 MiB: every job costs a hand-over between threads, a wake-up and a
// wait, that jobs of 64 KiB paid more often than the conversion itself on a
// fast route.
constexpr std::size_t JobsMemory = std::size_t(10) << 20;
constexpr std::size_t LargestJob = std::size_t(1) << 20;
constexpr std::size_t CyrillicBeforeThreads = std::size_t(8) << 20;
constexpr std::size_t LatinBeforeThreads = std::size_t(3) << 20;

} // namespace

Filter::Filter(const Converter &converter, bool toLatin, Output &out, const Reporter &report,
    unsigned threads, std::size_t jobBytes, std::size_t threadsFrom, bool threadsOnPipes,
    const TextRoute *faithful)
    : m_converter(converter)
    , m_faithful(faithful)
    , m_toLatin(toLatin)
    , m_out(out)
    , m_report(report)
    , m_threads(std::clamp(threads, 1u, MaxThreads))
    , m_jobBytes(jobBytes ? jobBytes : JobBytes)
    , m_jobBytesGiven(jobBytes != 0)
    , m_threadsFrom(threadsFrom ? threadsFrom
              : toLatin         ? CyrillicBeforeThreads
                                : LatinBeforeThreads)
    , m_threadsOnPipes(threadsOnPipes)
{
    // Not filled first: a short input touches only what it reads.
    m_block = std::make_unique_for_overwrite<char[]>(BlockSize);
}

Filter::~Filter() = default;

bool Filter::readHead(Source &src, std::size_t *got, bool *atEnd)
{
    // Enough to tell a byte-order mark, in as few reads as the input allows:
    // more is waited for only while the bytes could still begin one, so that
    // a short line typed at a terminal is converted at once.
    using namespace std::string_view_literals;
    static constexpr std::string_view Marks[]
        = { Utf8Mark, "\xFF\xFE\0\0"sv, "\0\0\xFE\xFF"sv, "\xFE\xFF"sv };
    // The bytes stay in the block, converted from there.
    const auto couldStillBeAMark = [&] {
        const std::string_view head(m_block.get(), *got);
        for (const std::string_view mark : Marks) {
            if (head.size() < mark.size() && mark.substr(0, head.size()) == head)
                return true;
        }
        return false;
    };
    *got = 0;
    *atEnd = false;
    while (couldStillBeAMark()) {
        const ByteCount n = src.read(m_block.get() + *got, BlockSize - *got);
        if (n < 0)
            return readFailed(errno);
        if (n == 0) {
            *atEnd = true;
            break;
        }
        *got += std::size_t(n);
    }
    return true;
}

bool Filter::run(Source &src, std::optional<TextEncoding> encoding)
{
    m_name = src.name;
    m_encoding = encoding.value_or(TextEncoding::Utf8);
    m_carry.clear();
    m_pending.clear();
    bool atEnd = false;
    std::size_t got = 0;
    if (!readHead(src, &got, &atEnd))
        return false;
    std::string_view head(m_block.get(), got);
    if (!encoding) {
        const std::string_view wide = wideEncodingMark(head);
        if (!wide.empty()) {
            m_report.error(m_name,
                tr("the input is %1 (it starts with a %1 byte-order mark); only UTF-8, "
                   "Windows-1251, KOI8-R and IBM866 can be read",
                    { wide }));
            return false;
        }
        // Reading on from a pipe may add to the head.
        m_head.assign(head);
        if (!detectEncoding(src, m_head, &atEnd, &m_encoding, m_report))
            return false;
        head = m_head;
    }
    m_codePage.reset();
    if (m_encoding != TextEncoding::Utf8 && m_encoding != TextEncoding::Windows1251) {
        // Code pages of the system's: every byte a character, through the
        // system's table, by the route over Text.
        m_codePage = systemTextCodec(m_encoding);
        if (!m_codePage) {
            m_report.error(m_name,
                tr("this system has no table for %1", { textEncodingName(m_encoding).label }));
            return false;
        }
    }
    m_byteEncoding
        = m_encoding == TextEncoding::Utf8 ? ByteEncoding::Utf8 : ByteEncoding::Windows1251;
    m_bytes = !m_codePage && !m_faithful
        && (m_toLatin ? m_converter.cyrToLatTakesBytes(m_byteEncoding)
                      : m_converter.latToCyrTakesBytes(m_byteEncoding));
    // No more threads than the memory bound has room for at the smallest
    // jobs (on a machine with many processors and a table whose forms are
    // long), unless the caller chose the jobs' size.
    m_jobThreads = m_threads;
    if (m_bytes && !m_jobBytesGiven) {
        // Two jobs a thread, and the one that the writer converts itself.
        const std::size_t jobs = JobsMemory / (JobBytes * (1 + byteGrowth()));
        m_jobThreads
            = unsigned(std::clamp<std::size_t>(jobs > 2 ? (jobs - 1) / 2 : 1, 1, m_threads));
    }

    // A UTF-8 byte-order mark stays as it is, whatever the text after it.
    if (head.substr(0, Utf8Mark.size()) == Utf8Mark) {
        if (!write(Utf8Mark))
            return false;
        head.remove_prefix(Utf8Mark.size());
    }
    if (!convert(head, atEnd))
        return false;
    // Threads pay only for a large input: until then one thread is faster
    // (each job's buffers are new memory the first time). A regular file
    // says how much is left; other input goes to the threads once that much
    // has come.
    const bool threads = m_bytes && m_jobThreads > 1 && !atEnd;
    const std::size_t threadsFrom = m_threadsFrom;
    const long long left = threads ? lexoria::Internal::regularFileBytesLeft(src.fd) : -1;
    if (threads && left >= 0 && static_cast<unsigned long long>(left) >= threadsFrom)
        return runInJobs(src);
    std::size_t seen = 0;
    const bool mayWait = lexoria::Internal::regularFilePosition(src.fd) < 0;
    while (!atEnd) {
        // From a pipe one thread has kept up with the writer on every route
        // and threads only added their hand-overs.
        if (threads && left < 0 && m_threadsOnPipes && seen >= threadsFrom)
            return runInJobs(src);
        if (mayWait && src.paused() && !flush())
            return false;
        const ByteCount n = src.read(m_block.get(), BlockSize);
        if (n < 0)
            return readFailed(errno);
        atEnd = n == 0;
        seen += std::size_t(n);
        if (!convert(std::string_view(m_block.get(), std::size_t(n)), atEnd))
            return false;
    }
    return true;
}

std::size_t Filter::byteGrowth() const
{
    return m_toLatin ? m_converter.cyrToLatByteGrowth(m_byteEncoding)
                     : m_converter.latToCyrByteGrowth(m_byteEncoding);
}

std::size_t Filter::outputRoom(std::size_t inputBytes) const
{
    return m_toLatin ? (inputBytes + 2) * byteGrowth() + 16 : inputBytes * byteGrowth() + 4;
}

std::size_t Filter::jobBytesFor(std::size_t jobs, std::size_t buffers) const
{
    const std::size_t fits = JobsMemory / (jobs * (buffers + byteGrowth()));
    return std::clamp(fits / 4096 * 4096, JobBytes, LargestJob);
}

bool Filter::convert(std::string_view bytes, bool last)
{
    if (m_bytes)
        return convertBytes(bytes, last);
    Text text;
    if (m_encoding == TextEncoding::Utf8) {
        // The start of a sequence cut by the block's end waits for the rest;
        // one still open at the end is not UTF-8, and its bytes pass as they are.
        m_carry.append(bytes);
        const std::size_t complete = last ? m_carry.size() : utf8CompletePrefix(m_carry);
        text = decodeUtf8(std::string_view(m_carry).substr(0, complete));
        m_carry.erase(0, complete);
    } else if (m_codePage) {
        text = m_codePage->decode(bytes, false);
    } else {
        text = decodeWindows1251(bytes);
    }
    return feed(std::move(text), last);
}

bool Filter::convertBytes(std::string_view bytes, bool last)
{
    if (!m_toLatin)
        return latinBytes(bytes, last);
    const bool utf8 = m_byteEncoding == ByteEncoding::Utf8;
    char *const result
        = resultRoom((bytes.size() + 2) * m_converter.cyrToLatByteGrowth(m_byteEncoding) + 16);
    std::size_t length = 0;
    if (utf8 && !m_carry.empty() && !bytes.empty()) {
        // The lead byte held back from the block before, with its partner
        // if the block starts with one.
        const bool partner = (static_cast<unsigned char>(bytes[0]) & 0xC0) == 0x80;
        const char pair[2] = { m_carry[0], bytes[0] };
        length = m_converter.cyrToLatBytes(
            std::string_view(pair, partner ? 2 : 1), m_byteEncoding, result);
        m_carry.clear();
        if (partner)
            bytes.remove_prefix(1);
    }
    if (utf8 && !last && !bytes.empty() && isCyrLeadByte(bytes.back())) {
        m_carry.assign(1, bytes.back());
        bytes.remove_suffix(1);
    }
    if (last && !m_carry.empty()) {
        length += m_converter.cyrToLatBytes(m_carry, m_byteEncoding, result + length);
        m_carry.clear();
    }
    length += m_converter.cyrToLatBytes(bytes, m_byteEncoding, result + length);
    return write(std::string_view(result, length));
}

bool Filter::uncutStretch()
{
    m_report.error(m_name,
        tr("more than 1,048,576 characters without a place where the text "
           "may be cut (a character that no table entry contains); "
           "refusing to hold it all in memory"));
    return false;
}

char *Filter::resultRoom(std::size_t bytes)
{
    // Not filled first: only what a conversion writes is ever touched, so
    // room to spare costs nothing, and a piece a little longer than the one
    // before finds room.
    if (m_resultRoom < bytes) {
        m_resultRoom = 2 * std::max(bytes, m_resultRoom);
        m_result = std::make_unique_for_overwrite<char[]>(m_resultRoom);
    }
    return m_result.get();
}

bool Filter::latinBytes(std::string_view bytes, bool last)
{
    const auto isBreak = [&](char c) {
        return m_converter.isLatBreakByte(static_cast<unsigned char>(c), m_byteEncoding);
    };
    const bool utf8 = m_byteEncoding == ByteEncoding::Utf8;
    // A block that holds a break byte: only the bytes after the last one
    // wait for the next block, and what waited is converted with the bytes up
    // to the first break (ASCII in UTF-8, so that each part is whole text);
    // the rest is converted where it was read. Copying each block behind what
    // waited would touch as much memory again.
    if (!last && bytes.size() >= 4) {
        // Only a block's last three bytes can begin a sequence it cuts.
        std::size_t cut = utf8 ? utf8CompletePrefix(bytes) : bytes.size();
        while (cut > 0 && !isBreak(bytes[cut - 1]))
            --cut;
        const auto wholeBefore
            = [&](char c) { return isBreak(c) && (!utf8 || static_cast<unsigned char>(c) < 0x80); };
        std::size_t first = 0;
        while (first < cut && !wholeBefore(bytes[first]))
            ++first;
        if (first < cut) {
            m_carry.append(bytes.substr(0, first + 1));
            const bool ok = latinPieces(m_carry, bytes.substr(first + 1, cut - first - 1));
            m_carry.assign(bytes.substr(cut));
            return ok;
        }
    }
    m_carry.append(bytes);
    // Cut only after a byte that no match can contain. In UTF-8 the bytes of
    // a sequence that the block has cut count with the text after the cut,
    // as they would once decoded.
    const std::size_t complete = utf8 && !last ? utf8CompletePrefix(m_carry) : m_carry.size();
    std::size_t cut = complete;
    if (!last) {
        while (cut > 0 && !isBreak(m_carry[cut - 1]))
            --cut;
        if (complete - cut > MaxUncutStretch)
            return uncutStretch();
    }
    const bool ok = latinPieces(std::string_view(m_carry).substr(0, cut), {});
    m_carry.erase(0, cut);
    return ok;
}

bool Filter::latinPieces(std::string_view first, std::string_view second)
{
    const std::size_t growth = m_converter.latToCyrByteGrowth(m_byteEncoding);
    char *const result = resultRoom((first.size() + second.size()) * growth + 8);
    std::size_t length = m_converter.latToCyrBytes(first, m_byteEncoding, result, m_scratch);
    if (length == std::string_view::npos) {
        if (!latinAsText(first))
            return false;
        length = 0;
    }
    const std::size_t more
        = m_converter.latToCyrBytes(second, m_byteEncoding, result + length, m_scratch);
    if (more == std::string_view::npos)
        return write(std::string_view(result, length)) && latinAsText(second);
    return write(std::string_view(result, length + more));
}

bool Filter::latinAsText(std::string_view piece)
{
    // Too many occurrences to keep: the same conversion as Text.
    Text text = m_byteEncoding == ByteEncoding::Utf8 ? decodeUtf8(piece) : decodeWindows1251(piece);
    if (m_converter.latToCyr(text) != ConvertStatus::Done) {
        m_report.error(m_name, tr("the converted text would be too large"));
        return false;
    }
    return emit(text);
}

bool Filter::feed(Text text, bool last)
{
    if (m_toLatin && !m_faithful)
        return convertToLatin(text);
    const std::size_t waited = m_pending.size();
    m_pending += text;
    std::size_t cut = m_pending.size();
    if (m_toLatin) {
        // The form of a capital may depend on the letter after it, and with
        // a context table a letter's on the one before it too: the last
        // character waits for the next block, and so do those before it
        // back to a place where the text may be cut (or, past any sensible
        // word, the last character alone). What waited from the blocks
        // before starts at such a place and holds none (it was looked
        // through then), so a word that comes in several blocks waits whole.
        if (!last && cut > 0) {
            --cut;
            std::size_t at = cut;
            const std::size_t lookedThrough = std::max<std::size_t>(waited, 1);
            while (at >= lookedThrough && cut - at < MaxUncutStretch
                && !m_faithful->mayCutCyrillic(m_pending[at - 1], m_pending[at]))
                --at;
            if (at < lookedThrough)
                at = 0;
            if (cut - at < MaxUncutStretch)
                cut = at;
        }
        Text piece = m_pending.substr(0, cut);
        m_pending.erase(0, cut);
        return convertToLatin(piece);
    }
    if (!last) {
        // Only after a character that no match can contain (with the
        // faithful reading, one that ends every word).
        while (cut > 0
            && !(m_faithful ? m_faithful->isLatBreak(m_pending[cut - 1])
                            : m_converter.isLatBreak(m_pending[cut - 1])))
            --cut;
        if (m_pending.size() - cut > MaxUncutStretch)
            return uncutStretch();
    }
    Text piece = m_pending.substr(0, cut);
    m_pending.erase(0, cut);
    const ConvertStatus status
        = m_faithful ? m_faithful->latToCyr(piece) : m_converter.latToCyr(piece);
    if (status != ConvertStatus::Done) {
        m_report.error(m_name, tr("the converted text would be too large"));
        return false;
    }
    return emit(piece);
}

bool Filter::convertToLatin(Text &text)
{
    if (text.empty())
        return true;
    const std::size_t length
        = m_faithful ? m_faithful->cyrToLatLength(text) : m_converter.cyrToLatLength(text);
    if (length > MaxPieceOutput) {
        // A letter alone is written in parts where its form is the pass
        // order's; a context table's form for it (a word of one letter) is no
        // longer than its table file.
        if (text.size() == 1
            && (!m_faithful || m_faithful->writesLoneLettersAsPassOrder()
                || length > MaxLetterOutput))
            return letterInParts(text[0]);
        if (text.size() == 1)
            return convertWhole(text);
        // Cut where the forms do not depend on the cut, nearest the middle;
        // a stretch with no such place is cut in the middle.
        std::size_t half = text.size() / 2;
        if (m_faithful) {
            for (std::size_t d = 0; d < text.size(); ++d) {
                if (half + d < text.size()
                    && m_faithful->mayCutCyrillic(text[half + d - 1], text[half + d])) {
                    half += d;
                    break;
                }
                if (half > d + 1
                    && m_faithful->mayCutCyrillic(text[half - d - 2], text[half - d - 1])) {
                    half -= d + 1;
                    break;
                }
            }
        }
        Text second = text.substr(half);
        text.resize(half);
        return convertToLatin(text) && convertToLatin(second);
    }
    return convertWhole(text);
}

bool Filter::convertWhole(Text &text)
{
    const ConvertStatus status
        = m_faithful ? m_faithful->cyrToLat(text) : m_converter.cyrToLat(text);
    if (status != ConvertStatus::Done) {
        m_report.error(m_name, tr("the converted text would be too large"));
        return false;
    }
    return emit(text);
}

bool Filter::letterInParts(char32_t letter)
{
    const std::size_t length = m_converter.cyrToLatLength(TextView(&letter, 1));
    if (length > MaxLetterOutput) {
        m_report.error(m_name,
            tr("the table turns the letter %1 into more than 4,194,304 characters",
                { encodeUtf8(TextView(&letter, 1)) }));
        return false;
    }
    Text part;
    for (std::size_t from = 0; from < length; from += MaxPieceOutput) {
        part.clear();
        m_converter.cyrToLatPart(letter, from, MaxPieceOutput, part);
        if (!emit(part))
            return false;
    }
    return true;
}

bool Filter::emit(const Text &text)
{
    if (m_encoding == TextEncoding::Utf8)
        return write(encodeUtf8(text));
    std::size_t bad = 0;
    const auto encoded
        = m_codePage ? m_codePage->encode(text, false, &bad) : encodeWindows1251(text, &bad);
    if (!encoded) {
        const std::string_view label = m_codePage ? textEncodingName(m_codePage->encoding()).label
                                                  : std::string_view("Windows-1251");
        m_report.error(m_name,
            tr("the result holds %1, which %2 cannot encode (the table has characters outside "
               "that code page)",
                { codePointName(text[bad]), label }));
        return false;
    }
    return write(*encoded);
}

bool Filter::flush()
{
    if (!m_out.flush()) {
        m_report.error(m_out.name(), errnoText(m_out.error()));
        return false;
    }
    return true;
}

bool Filter::readFailed(int error)
{
    // What was converted before the failure goes out first, on every route.
    m_out.flush();
    m_report.error(m_name, errnoText(error));
    return false;
}

bool Filter::write(std::string_view bytes)
{
    if (!m_out.write(bytes)) {
        m_report.outputFailed(m_out.name(), m_out.error());
        return false;
    }
    return true;
}

} // namespace lexoria::Cli::Internal
