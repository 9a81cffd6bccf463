// A regular file on several threads: every thread, this one included, takes
// the next block of the file, reads it at its own position and converts it;
// whichever thread finds the next block to write done writes it, and those
// after it that are done too. So a block's bytes are copied once, on the
// thread that converts them, and no thread hands work to another. One that
// the machine keeps waiting holds up no other: a thread a whole ring ahead of
// it, which would wait for its slot, converts the block in the way again
// itself and writes it, and the late thread's result is dropped. Only the
// writer, while it converts such a block (or its own, whose slot a late
// thread still holds), holds up the others as one thread would be held.
#include "cli/filter.h"

#include "cli/filterjob.h"
#include "cli/streams.h"

#include "lexoria/core/codepage.h"
#include "platform/descriptors.h"
#include "platform/waiting.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace lexoria::Cli::Internal {

namespace {

// Latin input is cut only after a break byte. Where a block of the file
// begins, the cut is the last one in this many bytes before it; the block
// before ends there, found in the same bytes, so no thread waits for another
// to know where its text begins. A stretch this long without a break at a
// block's edge sends the rest of the file to the route that reads in turn.
constexpr std::size_t LatinLookBack = 8192;

// A thread whose slot another thread is about to free looks again this many
// times (tens of microseconds) before it sleeps: the writer frees one every
// few microseconds, and every sleeper it had to wake would cost it a call to
// the system, which on a machine with many processors made the writer the
// bottleneck that kept the others asleep.
constexpr int SpinsBeforeSleep = 2000;

// A file that is synced before it replaces the old one is sent to the disk
// in steps of this much while the rest is converted, by a thread that is not
// writing, so that the sync at the end waits for little, and the writer
// starts none of it.
constexpr long long WriteBackBytes = 16LL << 20;

} // namespace

/// One block of the file: what was read of it, and its converted form. The
/// buffers stay from block to block on one thread.
struct Filter::FileJob
{
    std::unique_ptr<char[]> input;
    std::size_t inputCapacity = 0;
    std::unique_ptr<char[]> output;
    std::size_t outputCapacity = 0;
    long long from = 0; // the file offset of input[0]
    std::size_t got = 0; // bytes read
    std::size_t begin = 0, end = 0; // the text this block converts
    std::size_t length = 0; // npos: to be converted as Text, in turn
    bool atEnd = false;
    int readError = 0;
    bool noStart = false; // Latin: no cut where the block begins
    bool noEnd = false; // Latin: no cut where the next begins

    std::string_view text() const { return { input.get() + begin, end - begin }; }
};

struct Filter::FileRun
{
    explicit FileRun(std::size_t slotCount)
        : slots(std::make_unique<Slot[]>(slotCount))
        , slotCount(slotCount)
    {
        for (std::size_t i = 0; i < slotCount; ++i)
            slots[i].state.store(stateOf(i, Free));
    }

    // Where the block a slot is for stands. Left: the writer has converted
    // and written the slot's earlier block itself while the thread that took
    // it is still at it; the block named may use the slot once that thread
    // lets go.
    enum Phase : std::uint64_t { Free, Converting, Done, Left };
    static std::uint64_t stateOf(std::uint64_t block, Phase phase) { return block << 2 | phase; }
    static std::uint64_t blockOf(std::uint64_t state) { return state >> 2; }
    static Phase phaseOf(std::uint64_t state) { return Phase(state & 3); }

    // Block i is read into slot i % slotCount, once the block before it
    // there is written; while it waits for that, a thread sleeps on `word`.
    struct alignas(64) Slot
    {
        FileJob job;
        std::atomic<std::uint64_t> state { 0 };
        std::atomic<std::uint32_t> word { 0 };
        // Threads asleep on `word`: the one whose block is to come here and
        // one still waking that had waited for the block before.
        std::atomic<std::uint32_t> sleeping { 0 };
    };

    void wake(Slot &slot)
    {
        if (slot.sleeping.load() != 0) {
            slot.word.fetch_add(1);
            lexoria::Internal::wakeAll(slot.word);
        }
    }
    void stopAll()
    {
        stop.store(true);
        for (std::size_t i = 0; i < slotCount; ++i)
            wake(slots[i]);
    }
    // The thread that converted `block` into `slot` is done with it: the
    // block waits to be written, or, if the writer has written it already,
    // the slot is free for the next.
    void converted(Slot &slot, std::uint64_t block)
    {
        std::uint64_t s = stateOf(block, Converting);
        if (slot.state.compare_exchange_strong(s, stateOf(block, Done)))
            return;
        while (!slot.state.compare_exchange_weak(s, stateOf(blockOf(s), Free))) { }
        wake(slot);
    }
    // The writer has written `block` itself: the slot is for the next block,
    // at once or once the thread still at this one lets go.
    void writtenFromSpare(Slot &slot, std::uint64_t block)
    {
        std::uint64_t s = slot.state.load();
        for (;;) {
            const Phase p = phaseOf(s);
            const Phase next = p == Free || p == Done ? Free : Left;
            if (slot.state.compare_exchange_weak(s, stateOf(block + slotCount, next)))
                break;
        }
        wake(slot);
    }

    int fd = -1;
    long long start = 0; // where block 0 begins
    std::size_t jobBytes = 0;
    std::size_t lookBack = 0;
    alignas(64) std::atomic<std::uint64_t> next { 0 }; // the block to take next
    alignas(64) std::atomic<bool> writing { false }; // a thread writes blocks
    std::atomic<long long> writtenBack { 0 }; // output bytes sent to the disk
    std::atomic<std::uint64_t> turn { 0 }; // the block to write next
    std::atomic<bool> stop { false };
    std::unique_ptr<Slot[]> slots;
    std::size_t slotCount;

    // Kept by the thread that writes; read once the threads are joined.
    FileJob spare; // for a block the writer converts itself
    enum class Ending { Finished, Failed, ReadInTurn };
    Ending ending = Ending::Failed;
    long long written = 0; // input converted and written, up to this offset
    long long endOffset = -1; // where the file ended
};

bool Filter::runAtPositions(Source &src, long long start, bool *stretch)
{
    *stretch = false;
    FileRun run(std::size_t(2) * m_jobThreads);
    run.fd = src.fd;
    run.start = start;
    run.written = start;
    run.jobBytes = m_jobBytes;
    run.lookBack = m_toLatin ? 0 : std::min(LatinLookBack, m_jobBytes);
    std::vector<std::thread> workers;
    workers.reserve(m_jobThreads - 1);
    for (unsigned i = 1; i < m_jobThreads; ++i) {
        workers.emplace_back([this, &run] {
            ConversionScratch scratch;
            runBlocks(run, scratch);
        });
    }
    runBlocks(run, m_scratch);
    for (std::thread &t : workers)
        t.join();
    switch (run.ending) {
    case FileRun::Ending::Failed:
        return false;
    case FileRun::Ending::Finished:
        // The input is left read to its end, as reading it in turn leaves it.
        lexoria::Internal::setPosition(src.fd, run.endOffset);
        return true;
    case FileRun::Ending::ReadInTurn:
        break;
    }
    lexoria::Internal::setPosition(src.fd, run.written);
    *stretch = true;
    return true;
}

void Filter::runBlocks(FileRun &run, ConversionScratch &scratch)
{
    while (!run.stop.load(std::memory_order_acquire)) {
        const std::uint64_t block = run.next.fetch_add(1, std::memory_order_relaxed);
        if (!takeSlot(run, block, scratch))
            continue;
        FileRun::Slot &slot = run.slots[block % run.slotCount];
        readBlock(run, slot.job, block);
        convertBlock(slot.job, scratch);
        run.converted(slot, block);
        writeBackBehind(run);
        writeTurns(run, nullptr, scratch);
    }
}

void Filter::writeBackBehind(FileRun &run) const
{
    if (!m_out.syncedAtEnd())
        return;
    const long long written = m_out.written();
    long long from = run.writtenBack.load(std::memory_order_relaxed);
    if (written - from >= WriteBackBytes && run.writtenBack.compare_exchange_strong(from, written))
        lexoria::Internal::startWritingBack(m_out.fd(), from, written - from);
}

bool Filter::takeSlot(FileRun &run, std::uint64_t block, ConversionScratch &scratch)
{
    using F = FileRun;
    F::Slot &slot = run.slots[block % run.slotCount];
    for (;;) {
        std::uint64_t s = slot.state.load(std::memory_order_acquire);
        if (F::blockOf(s) > block)
            return false; // the writer has converted and written it meanwhile
        if (s == F::stateOf(block, F::Free)) {
            if (slot.state.compare_exchange_strong(s, F::stateOf(block, F::Converting)))
                return true;
            continue;
        }
        if (run.stop.load())
            return false;
        // The block before in this slot is not written yet, or the thread
        // that took it is still at it: a thread kept waiting by the machine,
        // most likely. This one writes what is done meanwhile and converts
        // the block in turn itself, so that none waits for a thread that does
        // not get to run.
        if (writeTurns(run, &block, scratch))
            continue;
        // Another thread writes meanwhile.
        int spins = SpinsBeforeSleep;
        while (spins-- > 0 && slot.state.load(std::memory_order_relaxed) == s)
            lexoria::Internal::relaxWhileSpinning();
        if (spins >= 0)
            continue;
        slot.sleeping.fetch_add(1);
        const std::uint32_t seen = slot.word.load();
        if (slot.state.load() == s && !run.stop.load())
            lexoria::Internal::waitWhileEqual(slot.word, seen);
        slot.sleeping.fetch_sub(1);
    }
}

bool Filter::writeTurns(FileRun &run, const std::uint64_t *waitingFor, ConversionScratch &scratch)
{
    // Whichever thread finds the next block done writes it, and every one
    // after it that is done too; the others go on converting meanwhile. A
    // block that is done while this thread lets go is seen by the one that
    // made it done, or by this one looking again. A thread waiting for its
    // slot (`waitingFor`) also converts and writes the blocks in turn before
    // its own that are not done.
    using F = FileRun;
    for (;;) {
        if (run.writing.exchange(true))
            return false;
        std::uint64_t turn = run.turn.load();
        while (!run.stop.load()) {
            F::Slot &slot = run.slots[turn % run.slotCount];
            const std::uint64_t s = slot.state.load(std::memory_order_acquire);
            if (s == F::stateOf(turn, F::Done)) {
                if (!writeBlock(run, slot.job)) {
                    run.stopAll();
                    break;
                }
                slot.state.store(F::stateOf(turn + run.slotCount, F::Free));
                run.wake(slot);
            } else if (waitingFor
                && (turn < *waitingFor || (turn == *waitingFor && F::phaseOf(s) == F::Left))) {
                readBlock(run, run.spare, turn);
                convertBlock(run.spare, scratch);
                const bool more = writeBlock(run, run.spare);
                run.writtenFromSpare(slot, turn);
                if (!more) {
                    run.stopAll();
                    break;
                }
            } else {
                break;
            }
            run.turn.store(++turn);
        }
        run.writing.store(false);
        if (run.stop.load()
            || run.slots[turn % run.slotCount].state.load() != F::stateOf(turn, F::Done))
            return true;
    }
}

void Filter::readBlock(const FileRun &run, FileJob &job, std::uint64_t block) const
{
    const bool utf8 = m_byteEncoding == ByteEncoding::Utf8;
    const long long nominal = run.start + static_cast<long long>(block * run.jobBytes);
    // In UTF-8 the byte before a block of Cyrillic too: a lead byte there was
    // held back by the block before, and belongs to this one.
    const std::size_t before = block == 0 ? 0 : m_toLatin ? (utf8 ? 1 : 0) : run.lookBack;
    const std::size_t want = before + run.jobBytes;
    if (job.inputCapacity < want) {
        job.input = std::make_unique_for_overwrite<char[]>(want);
        job.inputCapacity = want;
    }
    const std::size_t room = outputRoom(want);
    if (job.outputCapacity < room) {
        // Not filled first: only what is written is ever touched.
        job.output = std::make_unique_for_overwrite<char[]>(room);
        job.outputCapacity = room;
    }
    job.from = nominal - static_cast<long long>(before);
    job.readError = 0;
    std::size_t got = 0;
    while (got < want) {
        const ByteCount n = lexoria::Internal::readAt(
            run.fd, job.input.get() + got, want - got, job.from + static_cast<long long>(got));
        if (n < 0) {
            job.readError = errno;
            break;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    job.got = got;
    job.atEnd = job.readError == 0 && got < want;
    job.noStart = job.noEnd = false;
    const char *in = job.input.get();
    if (m_toLatin) {
        job.begin = before > 0 && got > 0 && !isCyrLeadByte(in[0]) ? 1 : 0;
        job.end = got;
        // A Cyrillic letter's first byte at the end goes with the next
        // block; before a failed read, as on one thread, it goes nowhere.
        if (utf8 && !job.atEnd && job.end > job.begin && isCyrLeadByte(in[job.end - 1]))
            --job.end;
        job.begin = std::min(job.begin, job.end);
        return;
    }
    // A cut that both blocks around it find alike: after a break byte, in
    // UTF-8 an ASCII one, so that the text on either side is whole.
    const auto cutAfter = [&](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (!utf8 || b < 0x80) && m_converter.isLatBreakByte(b, m_byteEncoding);
    };
    job.begin = 0;
    if (before > 0) {
        job.begin = got < before ? 0 : before;
        while (job.begin > 0 && !cutAfter(in[job.begin - 1]))
            --job.begin;
        job.noStart = job.begin == 0;
    }
    job.end = got;
    if (job.readError != 0) {
        // What one thread converts before a failed read: up to the last
        // break byte of the whole text read.
        const std::size_t from = std::min(job.begin, got);
        std::size_t cut
            = utf8 ? from + utf8CompletePrefix(std::string_view(in + from, got - from)) : got;
        while (cut > from
            && !m_converter.isLatBreakByte(static_cast<unsigned char>(in[cut - 1]), m_byteEncoding))
            --cut;
        job.end = cut;
    } else if (!job.atEnd) {
        const std::size_t last = want - run.lookBack;
        while (job.end > last && !cutAfter(in[job.end - 1]))
            --job.end;
        job.noEnd = job.end == last;
    }
    job.end = job.noStart ? job.begin : std::max(job.end, job.begin);
}

void Filter::convertBlock(FileJob &job, ConversionScratch &scratch) const
{
    job.length = 0;
    if (job.noStart || job.noEnd || job.end == job.begin)
        return;
    const std::string_view in = job.text();
    job.length = m_toLatin
        ? m_converter.cyrToLatBytes(in, m_byteEncoding, job.output.get())
        : m_converter.latToCyrBytes(in, m_byteEncoding, job.output.get(), scratch);
}

bool Filter::writeBlock(FileRun &run, FileJob &job)
{
    if (job.noStart && job.readError == 0) {
        // Only where the block before had no end either, which has ended the
        // run already: a file that changed while it was read.
        run.ending = FileRun::Ending::ReadInTurn;
        return false;
    }
    if (job.noEnd) {
        run.ending = FileRun::Ending::ReadInTurn;
        run.written = job.from + static_cast<long long>(job.begin);
        return false;
    }
    if (job.end > job.begin) {
        const bool ok = job.length == std::string_view::npos
            ? latinAsText(job.text())
            : write(std::string_view(job.output.get(), job.length));
        if (!ok) {
            run.ending = FileRun::Ending::Failed;
            return false;
        }
    }
    run.written = job.from + static_cast<long long>(job.end);
    if (job.readError != 0) {
        readFailed(job.readError);
        run.ending = FileRun::Ending::Failed;
        return false;
    }
    if (job.atEnd) {
        run.ending = FileRun::Ending::Finished;
        run.endOffset = job.from + static_cast<long long>(job.got);
        return false;
    }
    return true;
}

} // namespace lexoria::Cli::Internal
