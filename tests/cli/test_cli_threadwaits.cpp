// Threads that the machine keeps waiting: none holds up the others, and the
// bytes are still those of one thread.
#include "helper_cli.h"

#include "cli/workers.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace lexoria;
using namespace lexoria::Testing;

namespace {

std::atomic<int> g_heldFd { -1 };
std::atomic<long long> g_holdFrom { 0 };
std::atomic<long long> g_heldAt { -1 };
std::atomic<int> g_readAgain { 0 };
std::atomic<long long> g_reads { 0 };
std::atomic<bool> g_writersOwn { false };

// A thread held inside its read of a file (as one that the machine does not
// let run would be) does not hold up the run: a thread that would otherwise
// wait for it reads and converts the held block again itself, and writes it
// in its turn. The held read is let go only once its block has been read
// again (or after 20 s, and the test fails). Small jobs on three threads, so
// that the others soon run a whole ring ahead of the held block: that block
// then stands in the way of both their slots and the output.
//
// On a busy machine the first read of the block may instead be the writer's
// own, converting in turn a block whose slot a late thread still holds: the
// writer then holds up the others, as one thread would (see filterfile.cpp).
// Reads that stop everywhere for a second tell that case; it is let go and
// the case run again, a few times at most.
TEST_F(CliTest, AThreadKeptWaitingHoldsUpNoOther)
{
    Testing::RestoreFileOps restore;
    std::string cyr, lat;
    while (cyr.size() < 200000)
        cyr += "щука и жук, ";
    while (lat.size() < 200000)
        lat += "shhuka i zhuk, ";
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        const std::string &input;
    } rows[] = {
        { "UTF-8 to Latin", { "--table", "gost", "--encoding", "utf-8" }, cyr },
        { "UTF-8 to Cyrillic", { "--table", "gost", "--to-cyrillic", "--encoding", "utf-8" }, lat },
        { "Windows-1251 to Cyrillic",
            { "--table", "gost", "--to-cyrillic", "--encoding", "windows-1251" }, lat },
    };
    for (const auto &row : rows)
        // A block in the middle of the input, and its last but one (the
        // block whose read begins there holds text of the input's).
        for (const long long holdFrom :
            { 100000LL, static_cast<long long>(row.input.size()) - 2500 }) {
            SCOPED_TRACE(::testing::Message() << row.name << ", held from " << holdFrom);
            const Result one = run(row.args, row.input, nullptr, 1);
            ASSERT_EQ(one.status, 0);
            writeFile(file("in.txt"), row.input);
            for (int attempt = 0; attempt < 5; ++attempt) {
                const int in = ::open(file("in.txt").c_str(), O_RDONLY);
                const int out = ::open(file("out.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
                const int err = ::open(file("err.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
                g_heldFd = in;
                g_holdFrom = holdFrom;
                g_heldAt = -1;
                g_readAgain = 0;
                g_reads = 0;
                g_writersOwn = false;
                Internal::fileOps().pread = [](int fd, void *b, size_t n, off_t at) -> ssize_t {
                    ++g_reads;
                    // One block's read begins within a job's length.
                    if (fd == g_heldFd && at >= g_holdFrom && at < g_holdFrom + 1000) {
                        long long none = -1;
                        if (g_heldAt.compare_exchange_strong(none, at)) {
                            long long seen = g_reads;
                            int still = 0;
                            for (int i = 0; i < 2000 && g_readAgain == 0 && !g_writersOwn; ++i) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                still = g_reads == seen ? still + 1 : 0;
                                seen = g_reads;
                                g_writersOwn = still >= 100;
                            }
                        } else if (at == g_heldAt) {
                            ++g_readAgain;
                        }
                    }
                    return ::pread(fd, b, n, at);
                };
                const int status
                    = Cli::runTranslit(row.args, { in, out, err, 3, 1000, 1 }, nullptr);
                Internal::fileOps() = Internal::systemFileOps();
                for (const int fd : { in, out, err })
                    ::close(fd);
                EXPECT_NE(g_heldAt, -1);
                EXPECT_EQ(status, 0);
                EXPECT_EQ(readFile(file("err.txt")), "");
                const std::string many = readFile(file("out.txt"));
                EXPECT_TRUE(many == one.out) << many.size() << " bytes, not " << one.out.size();
                if (g_writersOwn && attempt < 4)
                    continue;
                EXPECT_GE(g_readAgain, 1) << "the held block was left to its thread";
                break;
            }
        }
}

TEST(OrderedWorkers, TheOwnerDoesQueuedJobsWhileWorkersCannotRun)
{
    // Workers that do not get to run (a machine busy with other work): the
    // owner, waiting for the oldest job, does the jobs not yet begun itself,
    // and the jobs still come back in the order given.
    struct Job
    {
        int number = 0;
        bool byOwner = false;
    };
    struct State
    {
    };
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> ownerDid { 0 };
    std::atomic<int> workersBegan { 0 };
    lexoria::Cli::Internal::OrderedWorkers<Job, State> workers(2, 6, [&](Job &job, State &) {
        job.byOwner = std::this_thread::get_id() == owner;
        if (job.byOwner) {
            ++ownerDid;
            return;
        }
        ++workersBegan;
        // Held until the owner has done the rest (or long enough to fail).
        for (int i = 0; i < 500 && ownerDid < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    for (int i = 0; i < 6; ++i) {
        Job *job = workers.freeJob();
        ASSERT_NE(job, nullptr);
        job->number = i;
        workers.submit(job);
        if (i == 1) {
            // Both workers have taken a job before the rest is given.
            for (int k = 0; k < 500 && workersBegan < 2; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int owned = 0;
    for (int i = 0; i < 6; ++i) {
        Job *job = workers.oldest(true);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->number, i);
        owned += job->byOwner;
        workers.release(job);
    }
    EXPECT_EQ(owned, 4);
    EXPECT_EQ(ownerDid, 4);
}

} // namespace
