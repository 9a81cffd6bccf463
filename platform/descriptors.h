#pragma once

// Bytes in and out of descriptors that are already open: standard input,
// output and error, and the files the filter opens. The filter reaches the
// system only through these and through the file-I/O module, so that it
// holds no system code of its own. Standard library and POSIX only; a back
// end for another system provides the same functions on its own handles
// (descriptors_win.cpp: the C runtime's descriptors over Windows handles).

#include <cstddef>
#include <string>
#include <string_view>

namespace lexoria::Internal {

/// A count of bytes moved, or -1 for a failure; the system's own signed size
/// type where it has one of that width.
using ByteCount = std::ptrdiff_t;

/// Reads at most `size` bytes, retried after a signal: the count read, 0 at
/// the end, or -1 with errno set.
ByteCount readSome(int fd, char *buf, std::size_t size);

/// Reads at most `size` bytes at `offset` of a regular file, retried after a
/// signal: the count read, 0 at the end, or -1 with errno set. Safe on
/// several threads at once. Where the reading position stands afterwards is
/// the system's affair (POSIX leaves it, Windows moves it): a caller that
/// reads on in turn sets it first (setPosition).
ByteCount readAt(int fd, char *buf, std::size_t size, long long offset);

/// One write of at most `count` bytes, as the system does it (no retry): the
/// count written or -1 with errno set.
ByteCount writeSome(int fd, const void *buf, std::size_t count);

/// Writes all of `s`, resuming after signals and short writes; false with
/// errno set when that failed (EIO when nothing could be written).
bool writeAll(int fd, std::string_view s);

/// Asks the system to start writing bytes [from, from + length) of the file
/// `fd` to its disk, without waiting for them: a sync of the file later has
/// that much less to wait for. Nothing where the system has no such call.
void startWritingBack(int fd, long long from, long long length);

/// Writes all of `s`, giving up silently: for messages, which have nowhere
/// else to go.
void writeAllIgnoringErrors(int fd, std::string_view s);

/// The text of an errno value that these functions or the file-I/O module
/// set, as this system words it.
std::string errorText(int error);

/// True when `fd` is an open descriptor.
bool descriptorOpen(int fd);

/// True when a read of `fd` would still wait for more to arrive after
/// `milliseconds` (a pipe or a terminal with nothing in it by then); false
/// as soon as bytes or the end are there, and for a regular file.
bool inputWouldWait(int fd, int milliseconds);

/// Opens `path` for reading: the descriptor, or -1 with errno set.
int openForReading(const std::string &path);

/// Closes a descriptor that openForReading gave.
void closeDescriptor(int fd);

/// Where reading `fd` stands, when it is a regular file that can be set back
/// there with setPosition; -1 for a pipe, a terminal or anything else.
long long regularFilePosition(int fd);

/// Bytes from where reading `fd` stands to its end, when it is a regular
/// file; -1 for anything else.
long long regularFileBytesLeft(int fd);

/// Sets the reading position of `fd`; false with errno set when that failed.
bool setPosition(int fd, long long position);

/// While it lives, standard input, output and error that were closed when it
/// was made are held by the null device, so that no file opened meanwhile
/// takes their number (and a spool or output file is not mistaken for them).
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

/// While it lives, a reader that has gone away makes a write fail with EPIPE
/// instead of ending the process; the earlier handling comes back after.
class BrokenPipeAsError
{
public:
    BrokenPipeAsError();
    ~BrokenPipeAsError();
    BrokenPipeAsError(const BrokenPipeAsError &) = delete;
    BrokenPipeAsError &operator=(const BrokenPipeAsError &) = delete;

private:
    void (*m_old)(int);
};

/// The exit status of a process that a reader going away ended (as the shell
/// reports one killed by SIGPIPE).
int readerGoneStatus();

/// Ends the process the way a program without handling of its own for a
/// reader that went away ends: killed by SIGPIPE, which is what a shell
/// pipeline and its status expect of `cat` and the other filters.
[[noreturn]] void endAsReaderGone();

/// Processors this process may run on (at least 1): on Linux those its
/// affinity allows, so that `taskset` bounds the threads too; elsewhere all
/// the machine has.
unsigned usableProcessors();

} // namespace lexoria::Internal
