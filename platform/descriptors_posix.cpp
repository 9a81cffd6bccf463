/*
 * Moves bytes through POSIX descriptors, reports where a regular file stands, and settles how
 * closed standard streams and vanished readers are treated. Reads go through the replaceable calls
 * of fileOps(), while writes call the system directly. The two guard classes change state of the
 * whole process, the descriptor numbers 0 to 2 and the handling of SIGPIPE, and undo it in their
 * destructors.
 */
#include "platform/descriptors.h"

#include "platform/fileio.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexoria::Internal {

// The functions hand the system's counts on as they are.
static_assert(sizeof(ByteCount) == sizeof(ssize_t));

ByteCount readSome(int fd, char *buf, std::size_t size)
{
    for (;;) {
        const ssize_t n = fileOps().read(fd, buf, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

ByteCount writeSome(int fd, const void *buf, std::size_t count)
{
    return ::write(fd, buf, count);
}

bool writeAll(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A count of 0 sets no errno and would repeat for ever if retried, so it becomes a failure
        // with EIO.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        s.remove_prefix(std::size_t(n));
    }
    return true;
}

void writeAllIgnoringErrors(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        s.remove_prefix(std::size_t(n));
    }
}

std::string errorText(int error)
{
    return std::strerror(error);
}

bool descriptorOpen(int fd)
{
    // Only EBADF means closed; a failure for another reason still counts as open.
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

ByteCount readAt(int fd, char *buf, std::size_t size, long long offset)
{
    for (;;) {
        const ssize_t n = fileOps().pread(fd, buf, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool inputWouldWait(int fd, int milliseconds)
{
    pollfd p { fd, POLLIN, 0 };
    int n;
    do
        n = ::poll(&p, 1, milliseconds);
    while (n < 0 && errno == EINTR);
    // Only a timeout gives 0. A hang-up makes poll return 1, and an error -1, so neither counts as
    // waiting and the caller's next read meets it.
    return n == 0;
}

int openForReading(const std::string &path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

void closeDescriptor(int fd)
{
    ::close(fd);
}

long long regularFilePosition(int fd)
{
    struct stat st;
    // The seek by 0 moves nothing and fails on a pipe; fstat then rules out other things that
    // accept a seek.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return here;
    return -1;
}

void startWritingBack(int fd, long long from, long long length)
{
#if defined(__linux__)
    // Only the writing starts here; fsync still waits for it to end. A
    // descriptor that is no file's refuses, and that is all.
    (void)::sync_file_range(fd, off_t(from), off_t(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)from, (void)length;
#endif
}

long long regularFileBytesLeft(int fd)
{
    struct stat st;
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    // A position past the end leaves 0, not a negative count: size 100 at position 120 gives 0.
    if (here >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return st.st_size > here ? static_cast<long long>(st.st_size - here) : 0;
    return -1;
}

bool setPosition(int fd, long long position)
{
    return ::lseek(fd, off_t(position), SEEK_SET) == off_t(position);
}

StandardDescriptorGuard::StandardDescriptorGuard()
{
    // Upwards, because open gives the lowest free number: the lower ones have to be taken before
    // this one is tried.
    for (int fd = 0; fd <= 2; ++fd) {
        if (descriptorOpen(fd))
            continue;
        // The lowest free number is this one.
        const int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (held == fd)
            m_held[fd] = held;
        else if (held >= 0)
            ::close(held);
    }
}

StandardDescriptorGuard::~StandardDescriptorGuard()
{
    for (const int fd : m_held) {
        if (fd >= 0)
            ::close(fd);
    }
}

BrokenPipeAsError::BrokenPipeAsError()
{
    m_old = std::signal(SIGPIPE, SIG_IGN);
}

BrokenPipeAsError::~BrokenPipeAsError()
{
    // SIG_ERR means the constructor changed nothing, so there is nothing to put back.
    if (m_old != SIG_ERR)
        std::signal(SIGPIPE, m_old);
}

int readerGoneStatus()
{
    return 128 + SIGPIPE;
}

void endAsReaderGone()
{
    // The order matters: an ignored or blocked SIGPIPE would not end the process, so the default
    // action comes back and the signal is unblocked before it is raised. _exit is reached only if
    // the process survives that.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
    _exit(readerGoneStatus());
}

unsigned usableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
#endif
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace lexoria::Internal
