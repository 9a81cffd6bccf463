#include "cli/streams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace lexoria::Cli::Internal {

ssize_t readSome(int fd, char *buf, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool writeFd(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        s.remove_prefix(std::size_t(n));
    }
    return true;
}

bool descriptorOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

StandardDescriptorGuard::StandardDescriptorGuard()
{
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

bool Output::write(std::string_view s)
{
    if (m_errno != 0)
        return false;
    if (m_buffer.empty() && s.size() >= BlockSize) {
        // Large enough to go out as it is, without a copy.
        if (!writeFd(m_fd, s))
            m_errno = errno;
        return m_errno == 0;
    }
    m_buffer.append(s);
    return m_buffer.size() < BlockSize || flush();
}

bool Output::flush()
{
    std::string_view s(m_buffer);
    while (!s.empty() && m_errno == 0) {
        const ssize_t n
            = m_write ? m_write(m_fd, s.data(), s.size()) : ::write(m_fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_errno = errno;
        else if (n == 0)
            m_errno = EIO;
        else
            s.remove_prefix(std::size_t(n));
    }
    m_buffer.clear();
    return m_errno == 0;
}

} // namespace lexoria::Cli::Internal
