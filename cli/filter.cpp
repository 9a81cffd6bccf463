#include "cli/filter.h"

#include "cli/detect.h"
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

bool isCyrLeadByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xFE) == 0xD0;
}

// Bytes a worker takes at once, by default: the filter's usual block, so
// that Latin input is cut where the one-thread route cuts it, and small
// enough that a job's bytes are still in the cache when a worker takes
// them. A Latin piece more than twice that (a long stretch without a break)
// is converted alone, with nothing else under way, so that the memory the
// matching needs is held once, not once a thread.
constexpr std::size_t JobBytes = BlockSize;
constexpr std::size_t AloneFactor = 2;
// Input, at least, before threads start: measured where they begin to gain
// over one thread.
constexpr std::size_t CyrillicBeforeThreads = std::size_t(8) << 20;
constexpr std::size_t LatinBeforeThreads = std::size_t(3) << 20;

} // namespace

/// One piece of input and its converted form. The buffers stay from job to
/// job and are never cleared: only the bytes written count.
struct Filter::Job
{
    std::unique_ptr<char[]> input;
    std::size_t inputSize = 0;
    std::size_t inputCapacity = 0;
    std::unique_ptr<char[]> output;
    std::size_t outputCapacity = 0;
    std::size_t length = 0; // npos: to be converted as Text, in order
    // Read by the worker itself (runAtPositions): the block of the file that
    // the job stands for, and what its read found.
    long long offset = -1;
    long long endOffset = -1; // just after the last byte read
    bool atEnd = false;
    int readError = 0;

    std::string_view bytes() const { return { input.get(), inputSize }; }
    // Room for `size` input bytes, keeping those there are.
    void reserveInput(std::size_t size)
    {
        if (size <= inputCapacity)
            return;
        const std::size_t capacity = std::max(size, inputCapacity + inputCapacity / 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        std::copy_n(input.get(), inputSize, bigger.get());
        input = std::move(bigger);
        inputCapacity = capacity;
    }
};

Filter::Filter(const Converter &converter, bool toLatin, Output &out, const Reporter &report,
    unsigned threads, std::size_t jobBytes, std::size_t threadsFrom)
    : m_converter(converter)
    , m_toLatin(toLatin)
    , m_out(out)
    , m_report(report)
    , m_threads(std::clamp(threads, 1u, MaxThreads))
    , m_jobBytes(jobBytes ? jobBytes : JobBytes)
    , m_threadsFrom(threadsFrom ? threadsFrom
              : toLatin         ? CyrillicBeforeThreads
                                : LatinBeforeThreads)
{
    m_block.resize(BlockSize);
}

Filter::~Filter() = default;

bool Filter::readHead(Source &src, bool *atEnd)
{
    // Enough to tell a byte-order mark, in as few reads as the input allows:
    // more is waited for only while the bytes could still begin one, so that
    // a short line typed at a terminal is converted at once.
    using namespace std::string_view_literals;
    static constexpr std::string_view Marks[]
        = { Utf8Mark, "\xFF\xFE\0\0"sv, "\0\0\xFE\xFF"sv, "\xFE\xFF"sv };
    const auto couldStillBeAMark = [&] {
        for (const std::string_view mark : Marks) {
            if (m_head.size() < mark.size() && mark.substr(0, m_head.size()) == m_head)
                return true;
        }
        return false;
    };
    m_head.clear();
    *atEnd = false;
    while (couldStillBeAMark()) {
        const ByteCount n = src.read(m_block.data(), BlockSize - m_head.size());
        if (n < 0) {
            m_report.error(m_name, errnoText(errno));
            return false;
        }
        if (n == 0) {
            *atEnd = true;
            break;
        }
        m_head.append(m_block.data(), std::size_t(n));
    }
    return true;
}

bool Filter::run(Source &src, Encoding encoding)
{
    m_name = src.name;
    m_encoding = encoding;
    m_carry.clear();
    m_pending.clear();
    bool atEnd = false;
    if (!readHead(src, &atEnd))
        return false;
    if (encoding == Encoding::Auto) {
        const std::string_view wide = wideEncodingMark(m_head);
        if (!wide.empty()) {
            m_report.error(m_name,
                tr("the input is %1 (it starts with a %1 byte-order mark); only UTF-8 and "
                   "Windows-1251 can be read",
                    { wide }));
            return false;
        }
        if (!detectEncoding(src, m_head, &atEnd, &m_encoding, m_report))
            return false;
    }
    m_codePage.reset();
    if (m_encoding == Encoding::Koi8R || m_encoding == Encoding::Ibm866) {
        // Code pages of their own: every byte a character, through the
        // system's table, by the route over Text.
        const TextEncoding named
            = m_encoding == Encoding::Koi8R ? TextEncoding::Koi8R : TextEncoding::Ibm866;
        m_codePage = systemTextCodec(named);
        if (!m_codePage) {
            m_report.error(
                m_name, tr("this system has no table for %1", { textEncodingName(named).label }));
            return false;
        }
    }
    m_byteEncoding = m_encoding == Encoding::Utf8 ? ByteEncoding::Utf8 : ByteEncoding::Windows1251;
    m_bytes = !m_codePage
        && (m_toLatin ? m_converter.cyrToLatTakesBytes(m_byteEncoding)
                      : m_converter.latToCyrTakesBytes(m_byteEncoding));

    // A UTF-8 byte-order mark stays as it is, whatever the text after it.
    std::string_view head(m_head);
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
    const bool threads = m_bytes && m_threads > 1 && !atEnd;
    const std::size_t threadsFrom = m_threadsFrom;
    const long long left = threads ? lexoria::Internal::regularFileBytesLeft(src.fd) : -1;
    if (threads && left >= 0 && static_cast<unsigned long long>(left) >= threadsFrom)
        return runInJobs(src);
    std::size_t seen = 0;
    const bool mayWait = lexoria::Internal::regularFilePosition(src.fd) < 0;
    while (!atEnd) {
        if (threads && left < 0 && seen >= threadsFrom)
            return runInJobs(src);
        if (mayWait && src.paused() && !flush())
            return false;
        const ByteCount n = src.read(m_block.data(), BlockSize);
        if (n < 0) {
            m_report.error(m_name, errnoText(errno));
            return false;
        }
        atEnd = n == 0;
        seen += std::size_t(n);
        if (!convert(std::string_view(m_block.data(), std::size_t(n)), atEnd))
            return false;
    }
    return true;
}

bool Filter::convert(std::string_view bytes, bool last)
{
    if (m_bytes)
        return convertBytes(bytes, last);
    Text text;
    if (m_encoding == Encoding::Utf8) {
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
    const std::size_t room
        = (bytes.size() + 2) * m_converter.cyrToLatByteGrowth(m_byteEncoding) + 16;
    if (m_result.size() < room)
        m_result.resize(room);
    std::size_t length = 0;
    if (utf8 && !m_carry.empty() && !bytes.empty()) {
        // The lead byte held back from the block before, with its partner
        // if the block starts with one.
        const bool partner = (static_cast<unsigned char>(bytes[0]) & 0xC0) == 0x80;
        const char pair[2] = { m_carry[0], bytes[0] };
        length = m_converter.cyrToLatBytes(
            std::string_view(pair, partner ? 2 : 1), m_byteEncoding, m_result.data());
        m_carry.clear();
        if (partner)
            bytes.remove_prefix(1);
    }
    if (utf8 && !last && !bytes.empty() && isCyrLeadByte(bytes.back())) {
        m_carry.assign(1, bytes.back());
        bytes.remove_suffix(1);
    }
    if (last && !m_carry.empty()) {
        length += m_converter.cyrToLatBytes(m_carry, m_byteEncoding, m_result.data() + length);
        m_carry.clear();
    }
    length += m_converter.cyrToLatBytes(bytes, m_byteEncoding, m_result.data() + length);
    return write(std::string_view(m_result.data(), length));
}

bool Filter::uncutStretch()
{
    m_report.error(m_name,
        tr("more than 1,048,576 characters without a place where the text "
           "may be cut (a character that no table entry contains); "
           "refusing to hold it all in memory"));
    return false;
}

bool Filter::latinBytes(std::string_view bytes, bool last)
{
    m_carry.append(bytes);
    // Cut only after a byte that no match can contain. In UTF-8 the bytes of
    // a sequence that the block has cut count with the text after the cut,
    // as they would once decoded.
    const std::size_t complete = m_byteEncoding == ByteEncoding::Utf8 && !last
        ? utf8CompletePrefix(m_carry)
        : m_carry.size();
    std::size_t cut = complete;
    if (!last) {
        while (cut > 0
            && !m_converter.isLatBreakByte(
                static_cast<unsigned char>(m_carry[cut - 1]), m_byteEncoding))
            --cut;
        if (complete - cut > MaxUncutStretch)
            return uncutStretch();
    }
    const std::string_view piece = std::string_view(m_carry).substr(0, cut);
    const std::size_t room = piece.size() * m_converter.latToCyrByteGrowth(m_byteEncoding) + 4;
    if (m_result.size() < room)
        m_result.resize(room);
    const std::size_t length
        = m_converter.latToCyrBytes(piece, m_byteEncoding, m_result.data(), m_scratch);
    const bool ok = length != std::string_view::npos
        ? write(std::string_view(m_result.data(), length))
        : latinAsText(piece);
    m_carry.erase(0, cut);
    return ok;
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

// The byte route over several threads. This thread reads the input in jobs,
// cuts each where the one-thread route would let a block end (in UTF-8 never
// inside a Cyrillic letter's two bytes; Latin only after a break byte) and
// carries the rest over into the next job; the workers convert; this thread
// writes the results in the order read. At most two jobs a thread are under
// way. Before a read that would wait (a pipe with nothing in it yet),
// everything converted so far is written, so that output keeps pace with a
// slow writer. Results, messages and where a failure stops the output are
// those of the one-thread route.
bool Filter::runInJobs(Source &src)
{
    const long long position = lexoria::Internal::regularFilePosition(src.fd);
    if (m_toLatin && position >= 0) {
        // The byte held back is the one just before the position.
        const long long start = position - static_cast<long long>(m_carry.size());
        m_carry.clear();
        return runAtPositions(src, start);
    }
    const bool mayWait = position < 0;
    if (!m_ownJob)
        m_ownJob = std::make_unique<Job>();
    bool first = true;
    bool atEnd = false;
    while (!atEnd) {
        Job *job = m_ownJob.get();
        if (!first) {
            if (!m_workers) {
                m_workers = std::make_unique<Workers>(m_threads, std::size_t(2) * m_threads,
                    [this](Job &j, ConversionScratch &scratch) { convertJob(j, scratch); });
            }
            // What is done already goes out now.
            while (Job *done = m_workers->oldest(false)) {
                const bool ok = finishJob(*done);
                m_workers->release(done);
                if (!ok)
                    return false;
            }
            // A writer that pauses gets what is converted after a moment;
            // one that keeps up does not make the jobs wait for each other.
            if (mayWait && src.paused() && (!finishAll(m_workers.get()) || !flush()))
                return false;
            job = m_workers->freeJob();
            if (!job) {
                Job *done = m_workers->oldest(true);
                const bool ok = finishJob(*done);
                m_workers->release(done);
                if (!ok)
                    return false;
                job = m_workers->freeJob();
            }
        }
        job->offset = -1; // read here, not by the worker
        job->inputSize = 0;
        job->reserveInput(m_carry.size() + m_jobBytes);
        std::copy(m_carry.begin(), m_carry.end(), job->input.get());
        job->inputSize = m_carry.size();
        m_carry.clear();
        const ByteCount n = src.read(job->input.get() + job->inputSize, m_jobBytes);
        if (n < 0) {
            const int e = errno;
            if (m_workers) {
                if (job != m_ownJob.get())
                    m_workers->release(job);
                if (!finishAll(m_workers.get()))
                    return false;
            }
            m_report.error(m_name, errnoText(e));
            return false;
        }
        job->inputSize += std::size_t(n);
        atEnd = n == 0;
        const bool cut = cutJob(*job, atEnd);
        const bool alone = !m_toLatin && job->inputSize > AloneFactor * m_jobBytes;
        if (cut && job->inputSize == 0) {
            // Nothing to convert before the next break yet.
            if (job != m_ownJob.get())
                m_workers->release(job);
            continue;
        }
        if (!cut || alone || first) {
            // Converted here: after everything before it, and for a long
            // piece with the workers' memory given back first.
            if (m_workers) {
                if (job != m_ownJob.get()) {
                    std::swap(m_ownJob->input, job->input);
                    std::swap(m_ownJob->inputSize, job->inputSize);
                    std::swap(m_ownJob->inputCapacity, job->inputCapacity);
                    m_workers->release(job);
                    job = m_ownJob.get();
                }
                if (!finishAll(m_workers.get()))
                    return false;
                if (alone)
                    m_workers->resetStates();
            }
            if (!cut)
                return uncutStretch();
            if (alone) {
                ConversionScratch scratch;
                convertJob(*job, scratch);
            } else {
                convertJob(*job, m_scratch);
            }
            if (!finishJob(*job))
                return false;
            if (alone) {
                job->output.reset();
                job->outputCapacity = 0;
            }
            first = false;
            continue;
        }
        prepareJob(*job, job->inputSize);
        m_workers->submit(job);
    }
    return !m_workers || finishAll(m_workers.get());
}

// Cyrillic from a regular file: each worker reads its own block with
// readAt, so that the bytes are copied once, on the thread that converts
// them, and this thread only hands out blocks and writes results. Where a
// block ends is known without the block before: in UTF-8 a lead byte at its
// end goes with the next block, as on one thread. A block that reaches the
// end of the file is the last one; blocks handed out after it are dropped.
bool Filter::runAtPositions(Source &src, long long start)
{
    m_positionalFd = src.fd;
    m_start = start;
    if (!m_ownJob)
        m_ownJob = std::make_unique<Job>();
    long long next = start;
    long long end = -1; // where the file ended
    bool failed = false;
    const auto take = [&](Job &job) {
        // In the order handed out: nothing after a failure or the end.
        if (failed || end >= 0)
            return;
        if (job.readError != 0) {
            m_report.error(m_name, errnoText(job.readError));
            failed = true;
        } else if (!finishJob(job)) {
            failed = true;
        } else if (job.atEnd) {
            end = job.endOffset;
        }
    };
    // The first block on this thread: an input of one block needs no workers.
    Job &own = *m_ownJob;
    own.offset = next;
    next += static_cast<long long>(m_jobBytes);
    convertJob(own, m_scratch);
    take(own);
    while (!failed && end < 0) {
        if (!m_workers) {
            m_workers = std::make_unique<Workers>(m_threads, std::size_t(2) * m_threads,
                [this](Job &j, ConversionScratch &scratch) { convertJob(j, scratch); });
        }
        Job *job = m_workers->freeJob();
        if (!job) {
            Job *done = m_workers->oldest(true);
            take(*done);
            m_workers->release(done);
            continue;
        }
        job->offset = next;
        next += static_cast<long long>(m_jobBytes);
        prepareJob(*job, m_jobBytes + 1);
        m_workers->submit(job);
    }
    if (m_workers) {
        while (Job *done = m_workers->oldest(true)) {
            take(*done);
            m_workers->release(done);
        }
    }
    m_positionalFd = -1;
    if (failed)
        return false;
    // The input is left read to its end, as reading it in turn leaves it.
    lexoria::Internal::setPosition(src.fd, end);
    return true;
}

bool Filter::cutJob(Job &job, bool last)
{
    const std::string_view bytes = job.bytes();
    std::size_t keep = bytes.size();
    if (m_toLatin) {
        // A Cyrillic letter's first byte at the end waits for its second.
        if (m_byteEncoding == ByteEncoding::Utf8 && !last && !bytes.empty()
            && isCyrLeadByte(bytes.back()))
            keep = bytes.size() - 1;
    } else {
        const std::size_t complete
            = m_byteEncoding == ByteEncoding::Utf8 && !last ? utf8CompletePrefix(bytes) : keep;
        keep = complete;
        if (!last) {
            while (keep > 0
                && !m_converter.isLatBreakByte(
                    static_cast<unsigned char>(bytes[keep - 1]), m_byteEncoding))
                --keep;
            if (complete - keep > MaxUncutStretch)
                return false;
        }
    }
    m_carry.assign(bytes.substr(keep));
    job.inputSize = keep;
    return true;
}

void Filter::readJob(Job &job) const
{
    // In UTF-8 the byte before the block too: a lead byte there was held
    // back by the block before, and belongs to this one.
    const std::size_t before
        = m_byteEncoding == ByteEncoding::Utf8 && job.offset != m_start ? 1 : 0;
    const std::size_t want = m_jobBytes + before;
    const long long from = job.offset - static_cast<long long>(before);
    job.reserveInput(want);
    job.inputSize = 0;
    job.readError = 0;
    std::size_t got = 0;
    while (got < want) {
        const ByteCount n = lexoria::Internal::readAt(
            m_positionalFd, job.input.get() + got, want - got, from + static_cast<long long>(got));
        if (n < 0) {
            job.readError = errno;
            return;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    job.atEnd = got < want;
    job.endOffset = from + static_cast<long long>(got);
    const std::size_t first = before > 0 && got > 0 && !isCyrLeadByte(job.input[0]) ? 1 : 0;
    std::size_t last = got;
    if (before + m_jobBytes == got && m_byteEncoding == ByteEncoding::Utf8 && last > first
        && isCyrLeadByte(job.input[last - 1]))
        --last; // goes with the next block
    if (first > 0)
        std::copy(job.input.get() + first, job.input.get() + last, job.input.get());
    job.inputSize = last - first;
}

void Filter::prepareJob(Job &job, std::size_t inputBytes) const
{
    // Allocated here rather than on the workers: allocations of their own
    // would change the process's memory map while they run, and every
    // thread's page faults wait for that.
    job.reserveInput(inputBytes);
    const std::size_t room = m_toLatin
        ? (inputBytes + 2) * m_converter.cyrToLatByteGrowth(m_byteEncoding) + 16
        : inputBytes * m_converter.latToCyrByteGrowth(m_byteEncoding) + 4;
    if (job.outputCapacity < room) {
        // Not filled first: only what is written is ever touched.
        job.output = std::make_unique_for_overwrite<char[]>(room);
        job.outputCapacity = room;
    }
}

void Filter::convertJob(Job &job, ConversionScratch &scratch) const
{
    if (job.offset >= 0) {
        readJob(job);
        if (job.readError != 0)
            return;
    }
    const std::string_view in = job.bytes();
    prepareJob(job, in.size()); // done already for a job a worker takes
    job.length = m_toLatin
        ? m_converter.cyrToLatBytes(in, m_byteEncoding, job.output.get())
        : m_converter.latToCyrBytes(in, m_byteEncoding, job.output.get(), scratch);
}

bool Filter::finishJob(Job &job)
{
    if (job.length == std::string_view::npos)
        return latinAsText(job.bytes());
    return write(std::string_view(job.output.get(), job.length));
}

bool Filter::finishAll(Workers *workers)
{
    while (Job *done = workers->oldest(true)) {
        const bool ok = finishJob(*done);
        workers->release(done);
        if (!ok)
            return false;
    }
    return true;
}

bool Filter::feed(Text text, bool last)
{
    if (m_toLatin)
        return convertToLatin(text);
    m_pending += text;
    std::size_t cut = m_pending.size();
    if (!last) {
        // Only after a character that no match can contain.
        while (cut > 0 && !m_converter.isLatBreak(m_pending[cut - 1]))
            --cut;
        if (m_pending.size() - cut > MaxUncutStretch)
            return uncutStretch();
    }
    Text piece = m_pending.substr(0, cut);
    m_pending.erase(0, cut);
    if (m_converter.latToCyr(piece) != ConvertStatus::Done) {
        m_report.error(m_name, tr("the converted text would be too large"));
        return false;
    }
    return emit(piece);
}

bool Filter::convertToLatin(Text &text)
{
    if (text.empty())
        return true;
    if (m_converter.cyrToLatLength(text) > MaxPieceOutput) {
        if (text.size() == 1)
            return letterInParts(text[0]);
        Text second = text.substr(text.size() / 2);
        text.resize(text.size() / 2);
        return convertToLatin(text) && convertToLatin(second);
    }
    if (m_converter.cyrToLat(text) != ConvertStatus::Done) {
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
    if (m_encoding == Encoding::Utf8)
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

bool Filter::write(std::string_view bytes)
{
    if (!m_out.write(bytes)) {
        m_report.outputFailed(m_out.name(), m_out.error());
        return false;
    }
    return true;
}

} // namespace lexoria::Cli::Internal
