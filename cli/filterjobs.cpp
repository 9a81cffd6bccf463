// The byte route on several threads: jobs read, converted by workers and
// written in order.
#include "cli/filter.h"

#include "cli/detect.h"
#include "cli/filterjob.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/translit.h"

#include "lexoria/core/codepage.h"
#include "platform/codepages.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace lexoria::Cli::Internal {

// The byte route over several threads: a regular file is read at positions
// (filterfile.cpp), anything else in turn. Past a stretch of Latin without a
// break where a block of the file would begin, the file is read in turn for
// a while (more than the longest stretch allowed), then at positions again.
bool Filter::runInJobs(Source &src)
{
    long long position = lexoria::Internal::regularFilePosition(src.fd);
    if (position < 0)
        return readInTurn(src);
    for (;;) {
        // The bytes held back are those just before the position.
        const long long start = position - static_cast<long long>(m_carry.size());
        m_carry.clear();
        if (!m_jobBytesGiven)
            m_jobBytes = jobBytesFor(std::size_t(2) * m_jobThreads + 1, 1);
        bool stretch = false;
        if (!runAtPositions(src, start, &stretch))
            return false;
        if (!stretch)
            return true;
        if (!m_jobBytesGiven)
            m_jobBytes = jobBytesFor(std::size_t(2) * m_jobThreads, 2);
        bool atEnd = false;
        if (!readInTurn(src, MaxUncutStretch + 2 * m_jobBytes, &atEnd))
            return false;
        if (atEnd)
            return true;
        // Their memory given back first: the blocks at positions take as much.
        m_workers.reset();
        m_ownJob.reset();
        position = lexoria::Internal::regularFilePosition(src.fd);
    }
}

// Input read in turn on several threads. This thread reads the input in jobs,
// cuts each where the one-thread route would let a block end (in UTF-8 never
// inside a Cyrillic letter's two bytes; Latin only after a break byte) and
// carries the rest over into the next job; the workers convert; this thread
// writes the results in the order read. At most two jobs a thread are under
// way. Before a read that would wait (a pipe with nothing in it yet),
// everything converted so far is written, so that output keeps pace with a
// slow writer. Results, messages and where a failure stops the output are
// those of the one-thread route.
bool Filter::readInTurn(Source &src, std::size_t bytes, bool *endReached)
{
    const bool mayWait = lexoria::Internal::regularFilePosition(src.fd) < 0;
    if (!m_ownJob)
        m_ownJob = std::make_unique<Job>();
    bool first = true;
    bool atEnd = false;
    std::size_t read = 0;
    if (endReached)
        *endReached = false;
    while (!atEnd && read < bytes) {
        Job *job = m_ownJob.get();
        if (!first) {
            if (!m_workers || m_workersThreads != m_jobThreads) {
                m_workers.reset();
                m_workers = std::make_unique<Workers>(m_jobThreads, std::size_t(2) * m_jobThreads,
                    [this](Job &j, ConversionScratch &scratch) { convertJob(j, scratch); });
                m_workersThreads = m_jobThreads;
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
            return readFailed(e);
        }
        job->inputSize += std::size_t(n);
        read += std::size_t(n);
        atEnd = n == 0;
        if (endReached)
            *endReached = atEnd;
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

void Filter::prepareJob(Job &job, std::size_t inputBytes) const
{
    // Allocated here rather than on the workers: allocations of their own
    // would change the process's memory map while they run, and every
    // thread's page faults wait for that.
    job.reserveInput(inputBytes);
    const std::size_t room = outputRoom(inputBytes);
    if (job.outputCapacity < room) {
        // Not filled first: only what is written is ever touched.
        job.output = std::make_unique_for_overwrite<char[]>(room);
        job.outputCapacity = room;
    }
}

void Filter::convertJob(Job &job, ConversionScratch &scratch) const
{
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
} // namespace lexoria::Cli::Internal
