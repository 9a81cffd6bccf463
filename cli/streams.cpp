#include "cli/streams.h"

#include <cerrno>

namespace lexoria::Cli::Internal {

bool Output::write(std::string_view s)
{
    if (m_errno != 0)
        return false;
    if (m_buffer.empty() && s.size() >= BlockSize) {
        // Large enough to go out as it is, without a copy.
        if (!lexoria::Internal::writeAll(m_fd, s))
            m_errno = errno;
        else
            m_written.fetch_add(static_cast<long long>(s.size()), std::memory_order_relaxed);
        return m_errno == 0;
    }
    m_buffer.append(s);
    return m_buffer.size() < BlockSize || flush();
}

bool Output::flush()
{
    std::string_view s(m_buffer);
    while (!s.empty() && m_errno == 0) {
        const ByteCount n = m_write ? m_write(m_fd, s.data(), s.size())
                                    : lexoria::Internal::writeSome(m_fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_errno = errno;
        else if (n == 0)
            m_errno = EIO;
        else {
            s.remove_prefix(std::size_t(n));
            m_written.fetch_add(n, std::memory_order_relaxed);
        }
    }
    m_buffer.clear();
    return m_errno == 0;
}

} // namespace lexoria::Cli::Internal
