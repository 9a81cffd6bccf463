#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace lexoria::Cli::Internal {

/// Bytes read from an input, and written to the output, at once.
inline constexpr std::size_t BlockSize = 64 * 1024;

/// read(2), retried after a signal.
ssize_t readSome(int fd, char *buf, std::size_t size);

/// Writes all of `s`; false with errno set when that failed.
bool writeFd(int fd, std::string_view s);

/// Buffered writes to a descriptor; the first failure is kept and every later
/// write is refused, so that nothing after a lost block can look complete.
class Output
{
public:
    using WriteFunction = ssize_t (*)(int fd, const void *buf, size_t count);
    /// `write` puts the bytes on `fd`; by default the system call.
    Output(int fd, std::string name, WriteFunction write = nullptr)
        : m_fd(fd)
        , m_name(std::move(name))
        , m_write(write)
    {
    }
    const std::string &name() const { return m_name; }
    int error() const { return m_errno; }

    bool write(std::string_view s);
    bool flush();

private:
    int m_fd;
    std::string m_name;
    WriteFunction m_write;
    std::string m_buffer;
    int m_errno = 0;
};

/// True when `fd` is an open descriptor.
bool descriptorOpen(int fd);

/// While it lives, standard input, output and error that were closed when it
/// was made are held by /dev/null, so that no file opened meanwhile takes
/// their number (and a spool or output file is not mistaken for them).
class StandardDescriptorGuard
{
public:
    StandardDescriptorGuard();
    ~StandardDescriptorGuard();
    StandardDescriptorGuard(const StandardDescriptorGuard &) = delete;
    StandardDescriptorGuard &operator=(const StandardDescriptorGuard &) = delete;

private:
    int m_held[3] = { -1, -1, -1 };
};

/// An input: its descriptor and the name messages give it.
struct Source
{
    int fd = -1;
    std::string name;

    ssize_t read(char *buf, std::size_t size) { return readSome(fd, buf, size); }
};

} // namespace lexoria::Cli::Internal
