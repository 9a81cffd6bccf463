#pragma once

#include "cli/options.h"
#include "cli/workers.h"

#include "lexoria/core/engine.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/text.h"
#include "lexoria/core/textformat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lexoria::Cli::Internal {

class Output;
class Reporter;
struct Source;

/// Converts inputs one after the other and writes them to one output.
///
/// Where the table allows it the bytes are converted as bytes (see
/// Converter::cyrToLatBytes), through buffers kept from block to block;
/// otherwise each block is decoded, converted as Text and encoded again. Both
/// routes give the same bytes.
class Filter
{
public:
    /// `threads`, `jobBytes` and `threadsFrom` as in Streams. Input that is
    /// not a regular file goes to the threads only when `threadsOnPipes`.
    /// With `faithful` the text is converted the faithful way, as Text.
    Filter(const Converter &converter, bool toLatin, Output &out, const Reporter &report,
        unsigned threads = 1, std::size_t jobBytes = 0, std::size_t threadsFrom = 0,
        bool threadsOnPipes = true, const TextRoute *faithful = nullptr);
    ~Filter();

    /// Converts and writes one input; false with the failure reported.
    bool run(Source &src, std::optional<TextEncoding> encoding);

private:
    // Reads the first bytes of an input into the block; `*got` of them.
    bool readHead(Source &src, std::size_t *got, bool *atEnd);
    // Writes out what is converted and reports a failed read; false.
    bool readFailed(int error);
    bool convert(std::string_view bytes, bool last);
    bool convertBytes(std::string_view bytes, bool last);
    bool latinBytes(std::string_view bytes, bool last);
    // Converts and writes `first`, then `second`, each cut after a break.
    bool latinPieces(std::string_view first, std::string_view second);
    // Room for a converted piece of `bytes`.
    char *resultRoom(std::size_t bytes);
    bool feed(Text text, bool last);
    bool convertToLatin(Text &text);
    bool convertWhole(Text &text);
    bool letterInParts(char32_t letter);
    bool emit(const Text &text);
    bool write(std::string_view bytes);
    /// Everything written so far goes out now.
    bool flush();
    bool uncutStretch();
    bool latinAsText(std::string_view piece);

    // Large inputs on the byte route: read in jobs that worker threads
    // convert, written in order (see filter.cpp).
    struct Job;
    using Workers = OrderedWorkers<Job, ConversionScratch>;
    bool runInJobs(Source &src);
    // Reads in turn to the end, or (a regular file) about `bytes` more, to
    // a cut; `*atEnd` tells which.
    bool readInTurn(Source &src, std::size_t bytes = std::size_t(-1), bool *atEnd = nullptr);
    bool cutJob(Job &job, bool last);
    void prepareJob(Job &job, std::size_t inputBytes) const;
    void convertJob(Job &job, ConversionScratch &scratch) const;
    bool finishJob(Job &job);
    bool finishAll(Workers *workers);
    // The bytes of a job when `jobs` of them are under way at once, each
    // with `buffers` of its size besides the room for its result.
    std::size_t jobBytesFor(std::size_t jobs, std::size_t buffers) const;
    // Most bytes the byte route writes for one it reads.
    std::size_t byteGrowth() const;
    // The room a job's result needs for `inputBytes` read: the growth, and
    // what a held-back character and the route's own look-ahead may add.
    std::size_t outputRoom(std::size_t inputBytes) const;

    // A regular file: blocks read at their positions (see filterfile.cpp).
    struct FileRun;
    struct FileJob;
    // True with `*stretch` when a stretch without a break at a block's edge
    // leaves the input to be read in turn from where it stands.
    bool runAtPositions(Source &src, long long start, bool *stretch);
    void runBlocks(FileRun &run, ConversionScratch &scratch);
    // Starts the disk writing what the writer has written since this was
    // last done, once that is enough to be worth a call.
    void writeBackBehind(FileRun &run) const;
    // Waits until `block` may use its slot, helping meanwhile; false when it
    // needs converting no more (written already, or the run has ended).
    bool takeSlot(FileRun &run, std::uint64_t block, ConversionScratch &scratch);
    // Writes the blocks in turn that are done; false when another thread
    // does. With `waitingFor`, also converts those before it itself.
    bool writeTurns(FileRun &run, const std::uint64_t *waitingFor, ConversionScratch &scratch);
    void readBlock(const FileRun &run, FileJob &job, std::uint64_t block) const;
    void convertBlock(FileJob &job, ConversionScratch &scratch) const;
    bool writeBlock(FileRun &run, FileJob &job);

    const Converter &m_converter;
    const TextRoute *m_faithful;
    bool m_toLatin;
    Output &m_out;
    const Reporter &m_report;
    std::string m_name;
    TextEncoding m_encoding = TextEncoding::Utf8;
    std::optional<TextCodec> m_codePage; // KOI8-R and IBM866: the system's table
    ByteEncoding m_byteEncoding = ByteEncoding::Utf8;
    bool m_bytes = false; // this input goes the byte route
    std::unique_ptr<char[]> m_block; // one block read
    std::string m_head; // the first bytes of an input, while its encoding is told
    std::string m_carry; // bytes held back for the next block
    std::unique_ptr<char[]> m_result; // room for a converted block
    std::size_t m_resultRoom = 0;
    Text m_pending; // Latin text after the last safe cut (Text route)
    ConversionScratch m_scratch;
    unsigned m_threads;
    unsigned m_jobThreads = 1; // this input's: as many as the memory bound allows
    unsigned m_workersThreads = 0; // m_workers'
    std::size_t m_jobBytes;
    bool m_jobBytesGiven;
    std::size_t m_threadsFrom;
    bool m_threadsOnPipes;
    std::unique_ptr<Job> m_ownJob; // a job converted on the calling thread
    std::unique_ptr<Workers> m_workers; // started once an input needs them
};

} // namespace lexoria::Cli::Internal
