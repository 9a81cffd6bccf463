#pragma once

#include "platform/descriptors.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace lexoria::Cli::Internal {

using lexoria::Internal::ByteCount;
using lexoria::Internal::descriptorOpen;
using lexoria::Internal::readSome;
using lexoria::Internal::StandardDescriptorGuard;

/// Bytes read from an input, and written to the output, at once.
inline constexpr std::size_t BlockSize = 64 * 1024;
/// How long a pipe or a terminal may stay empty before what is converted so
/// far is written out.
inline constexpr int PauseMilliseconds = 2;

/// Buffered writes to a descriptor; the first failure is kept and every later
/// write is refused, so that nothing after a lost block can look complete.
class Output
{
public:
    using WriteFunction = ByteCount (*)(int fd, const void *buf, std::size_t count);
    /// `write` puts the bytes on `fd`; by default writeSome.
    Output(int fd, std::string name, WriteFunction write = nullptr)
        : m_fd(fd)
        , m_name(std::move(name))
        , m_write(write)
    {
    }
    const std::string &name() const { return m_name; }
    int error() const { return m_errno; }
    int fd() const { return m_fd; }
    /// Bytes that have reached the descriptor; read on other threads too.
    long long written() const { return m_written.load(std::memory_order_relaxed); }
    /// The descriptor is a file that is synced before it is kept (-o), whose
    /// bytes are best sent to the disk while the rest is being converted.
    void setSyncedAtEnd() { m_syncedAtEnd = true; }
    bool syncedAtEnd() const { return m_syncedAtEnd; }

    bool write(std::string_view s);
    bool flush();

private:
    int m_fd;
    std::string m_name;
    WriteFunction m_write;
    std::string m_buffer;
    int m_errno = 0;
    std::atomic<long long> m_written { 0 };
    bool m_syncedAtEnd = false;
};

/// An input: its descriptor and the name messages give it.
struct Source
{
    int fd = -1;
    std::string name;

    ByteCount read(char *buf, std::size_t size) { return readSome(fd, buf, size); }
    /// True when the input is a pipe or a terminal that has stayed empty for
    /// PauseMilliseconds: its writer paused, and what came should go out.
    /// Once there is more (or the end), false at once; always false for a
    /// regular file.
    bool paused() const { return lexoria::Internal::inputWouldWait(fd, PauseMilliseconds); }
};

} // namespace lexoria::Cli::Internal
