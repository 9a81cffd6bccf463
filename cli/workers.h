#pragma once

#include "platform/waiting.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace lexoria::Cli::Internal {

/// Jobs done on worker threads and taken back in the order they were given,
/// with a fixed number of them under way at once (which bounds the memory
/// they hold). Each worker has a state of its own (`State`), kept from job
/// to job; `work` is called as work(job, state) on the worker's thread.
///
/// The thread that owns the object hands jobs out and takes them back; `work`
/// runs on the workers and, while it waits for the oldest job, on the owner
/// too (with a state of its own); a job is touched by one thread at a time.
///
/// Threads wait through platform/waiting.h, not on mutexes and condition
/// variables: on Windows (and under Wine) those of MinGW's thread library
/// cost a call to a kernel object at every hand-over.
template<typename Job, typename State>
class OrderedWorkers
{
public:
    using Work = std::function<void(Job &, State &)>;

    OrderedWorkers(unsigned threads, std::size_t depth, Work work)
        : m_work(std::move(work))
        , m_given(std::make_unique<Given[]>(depth))
        , m_depth(std::uint32_t(depth))
    {
        for (unsigned i = 0; i < threads; ++i)
            m_states.push_back(std::make_unique<State>());
        m_ownState = std::make_unique<State>();
        for (std::size_t i = 0; i < depth; ++i) {
            m_all.push_back(std::make_unique<Job>());
            m_free.push_back(m_all.back().get());
        }
        m_threads.reserve(threads);
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i] { serve(i); });
    }
    ~OrderedWorkers()
    {
        m_stop.store(true);
        signal(m_toWorkers, m_workersAsleep);
        // A worker ends the job it is doing first; jobs not begun are left.
        for (std::thread &t : m_threads)
            t.join();
    }
    OrderedWorkers(const OrderedWorkers &) = delete;
    OrderedWorkers &operator=(const OrderedWorkers &) = delete;

    /// A job to fill, its buffers kept from an earlier one; null when every
    /// job is under way or not yet taken back.
    Job *freeJob()
    {
        if (m_free.empty())
            return nullptr;
        Job *job = m_free.back();
        m_free.pop_back();
        return job;
    }
    /// Hands a job from freeJob to the workers.
    void submit(Job *job)
    {
        const std::uint32_t n = m_submitted.load(std::memory_order_relaxed);
        Given &g = m_given[n % m_depth];
        g.job = job;
        g.done.store(false, std::memory_order_relaxed);
        m_submitted.store(n + 1); // publishes the job
        signal(m_toWorkers, m_workersAsleep);
    }
    /// True when no job is under way or waiting to be taken back.
    bool idle() const { return m_oldest == m_submitted.load(std::memory_order_relaxed); }
    /// The oldest job given, once it is done: waited for when `wait`, or else
    /// null while it is not done yet (and when there is none). While it
    /// waits, the calling thread does jobs not yet begun itself, so that a
    /// machine whose processors are busy with other work does not leave it
    /// idle behind workers that do not get to run: it is then never much
    /// slower than one thread.
    Job *oldest(bool wait)
    {
        if (idle())
            return nullptr;
        Given &g = m_given[m_oldest % m_depth];
        while (!g.done.load(std::memory_order_acquire)) {
            if (!wait)
                return nullptr;
            if (doOne(m_ownState))
                continue;
            m_ownerAsleep.store(true);
            const std::uint32_t seen = m_toOwner.load();
            if (!g.done.load() && !queued())
                lexoria::Internal::waitWhileEqual(m_toOwner, seen);
            m_ownerAsleep.store(false);
        }
        ++m_oldest;
        return g.job;
    }
    /// Gives a job taken back with oldest() out again for freeJob.
    void release(Job *job) { m_free.push_back(job); }
    /// Each worker's state made anew, its memory given back; only while
    /// idle() (no worker touches its state then).
    void resetStates()
    {
        for (std::unique_ptr<State> &s : m_states)
            s = std::make_unique<State>();
        m_ownState = std::make_unique<State>();
    }

private:
    struct Given
    {
        Job *job = nullptr;
        std::atomic<bool> done { false };
    };

    // Bumps `word` and wakes those asleep on it, if any.
    template<typename Asleep>
    static void signal(std::atomic<std::uint32_t> &word, Asleep &asleep)
    {
        word.fetch_add(1);
        if (asleep.load())
            lexoria::Internal::wakeAll(word);
    }

    bool queued() const { return m_taken.load() != m_submitted.load(); }

    // Takes the first job given and not yet begun, if any, and does it with
    // `state` (looked at only then: resetStates may change it meanwhile).
    bool doOne(const std::unique_ptr<State> &state)
    {
        std::uint32_t n = m_taken.load();
        do {
            if (n == m_submitted.load())
                return false;
        } while (!m_taken.compare_exchange_weak(n, n + 1));
        Given &g = m_given[n % m_depth];
        m_work(*g.job, *state);
        g.done.store(true, std::memory_order_release);
        signal(m_toOwner, m_ownerAsleep);
        return true;
    }

    void serve(unsigned index)
    {
        while (!m_stop.load()) {
            if (doOne(m_states[index]))
                continue;
            m_workersAsleep.fetch_add(1);
            const std::uint32_t seen = m_toWorkers.load();
            if (!m_stop.load() && !queued())
                lexoria::Internal::waitWhileEqual(m_toWorkers, seen);
            m_workersAsleep.fetch_sub(1);
        }
    }

    Work m_work;
    std::vector<std::unique_ptr<State>> m_states; // one a worker
    std::unique_ptr<State> m_ownState; // the calling thread's, for jobs it does
    std::vector<std::unique_ptr<Job>> m_all;
    std::vector<Job *> m_free; // neither given nor being filled (the owner's)
    // Jobs given, by number: m_given[n % depth]. Those from m_oldest (the
    // owner's) to m_submitted are not taken back yet; from m_taken on, not
    // begun. No more than `depth` are given and not taken back at once.
    std::unique_ptr<Given[]> m_given;
    std::uint32_t m_depth;
    std::uint32_t m_oldest = 0;
    std::atomic<std::uint32_t> m_submitted { 0 };
    std::atomic<std::uint32_t> m_taken { 0 };
    // Words to sleep on: bumped when a job is given or the workers are to
    // stop, and when a job is done.
    std::atomic<std::uint32_t> m_toWorkers { 0 };
    std::atomic<std::uint32_t> m_toOwner { 0 };
    std::atomic<std::uint32_t> m_workersAsleep { 0 };
    std::atomic<bool> m_ownerAsleep { false };
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

} // namespace lexoria::Cli::Internal
