#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
template<typename Job, typename State>
class OrderedWorkers
{
public:
    using Work = std::function<void(Job &, State &)>;

    OrderedWorkers(unsigned threads, std::size_t depth, Work work)
        : m_work(std::move(work))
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
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_toWorkers.notify_all();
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
        {
            const std::lock_guard lock(m_mutex);
            m_queued.push_back(job);
            m_order.push_back({ job, false });
        }
        m_toWorkers.notify_one();
    }
    /// True when no job is under way or waiting to be taken back.
    bool idle()
    {
        const std::lock_guard lock(m_mutex);
        return m_order.empty();
    }
    /// The oldest job given, once it is done: waited for when `wait`, or else
    /// null while it is not done yet (and when there is none). While it
    /// waits, the calling thread does jobs not yet begun itself, so that a
    /// machine whose processors are busy with other work does not leave it
    /// idle behind workers that do not get to run: it is then never much
    /// slower than one thread.
    Job *oldest(bool wait)
    {
        std::unique_lock lock(m_mutex);
        if (m_order.empty())
            return nullptr;
        while (!m_order.front().done) {
            if (!wait)
                return nullptr;
            if (m_queued.empty()) {
                m_toOwner.wait(lock, [this] { return m_order.front().done || !m_queued.empty(); });
                continue;
            }
            Job *job = m_queued.front();
            m_queued.pop_front();
            lock.unlock();
            m_work(*job, *m_ownState);
            lock.lock();
            markDone(job);
        }
        Job *job = m_order.front().job;
        m_order.pop_front();
        return job;
    }
    /// Gives a job taken back with oldest() out again for freeJob.
    void release(Job *job) { m_free.push_back(job); }
    /// Each worker's state made anew, its memory given back; only while
    /// idle().
    void resetStates()
    {
        const std::lock_guard lock(m_mutex);
        for (std::unique_ptr<State> &s : m_states)
            s = std::make_unique<State>();
        m_ownState = std::make_unique<State>();
    }

private:
    struct Given
    {
        Job *job;
        bool done;
    };

    void serve(unsigned index)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_toWorkers.wait(lock, [this] { return m_stop || !m_queued.empty(); });
            if (m_stop)
                return;
            Job *job = m_queued.front();
            m_queued.pop_front();
            lock.unlock();
            m_work(*job, *m_states[index]);
            lock.lock();
            markDone(job);
            m_toOwner.notify_one();
        }
    }

    void markDone(Job *job)
    {
        for (Given &g : m_order) {
            if (g.job == job) {
                g.done = true;
                break;
            }
        }
    }

    Work m_work;
    std::vector<std::unique_ptr<State>> m_states; // one a worker
    std::unique_ptr<State> m_ownState; // the calling thread's, for jobs it does
    std::vector<std::unique_ptr<Job>> m_all;
    std::vector<Job *> m_free; // neither given nor being filled
    std::mutex m_mutex;
    std::condition_variable m_toWorkers;
    std::condition_variable m_toOwner;
    std::deque<Job *> m_queued; // given, not yet begun
    std::deque<Given> m_order; // given, not yet taken back, oldest first
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

} // namespace lexoria::Cli::Internal
