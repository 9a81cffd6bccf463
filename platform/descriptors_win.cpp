#include "platform/descriptors.h"

#include "platform/fileio.h"
#include "platform/wintext_win.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// The C runtime's descriptors stand for Windows handles here, so that the
// callers keep their numbers; every transfer goes to the handle itself, in
// binary, and the system's failures become errno values.

namespace lexoria::Internal {

namespace {

HANDLE handleOf(int fd)
{
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    const intptr_t h = ::_get_osfhandle(fd);
    // -2: a standard stream that the program was started without.
    if (h == -1 || h == -2 || h == 0)
        return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(h);
}

// One transfer takes at most this much, well inside what a DWORD counts.
constexpr std::size_t MaxTransfer = std::size_t(1) << 30;

bool isConsole(HANDLE h)
{
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

bool isRegularFile(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileInformationByHandle(h, &info)
        && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Messages are UTF-8; a console shows them in its own code page unless they
// reach it as UTF-16.
bool writeConsole(HANDLE h, std::string_view s)
{
    std::wstring wide = toWide(s);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
        DWORD done = 0;
        const DWORD want = DWORD(std::min<std::size_t>(rest.size(), 8192));
        if (!::WriteConsoleW(h, rest.data(), want, &done, nullptr) || done == 0)
            return false;
        rest.remove_prefix(done);
    }
    return true;
}

} // namespace

long long handleRead(int fd, void *buf, std::size_t size)
{
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD got = 0;
    if (!::ReadFile(h, buf, DWORD(std::min(size, MaxTransfer)), &got, nullptr)) {
        const DWORD e = ::GetLastError();
        // The writer of a pipe has gone: that is the end of the input.
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF)
            return 0;
        errno = errnoFromWindows(e);
        return -1;
    }
    return got;
}

long long handleReadAt(int fd, void *buf, std::size_t size, long long offset)
{
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // Not put back: that took a lock round every read, and the reads of
    // several threads one after the other.
    OVERLAPPED at {};
    at.Offset = DWORD(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    const bool ok = ::ReadFile(h, buf, DWORD(std::min(size, MaxTransfer)), &got, &at);
    const DWORD e = ok ? 0 : ::GetLastError();
    if (!ok) {
        if (e == ERROR_HANDLE_EOF)
            return 0;
        errno = errnoFromWindows(e);
        return -1;
    }
    return got;
}

// Through the file-I/O module's seam, as on POSIX, so that tests can make a
// read fail.
ByteCount readSome(int fd, char *buf, std::size_t size)
{
    return fileOps().read(fd, buf, size);
}

ByteCount readAt(int fd, char *buf, std::size_t size, long long offset)
{
    return fileOps().pread(fd, buf, size, off_t(offset));
}

ByteCount writeSome(int fd, const void *buf, std::size_t count)
{
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD done = 0;
    if (!::WriteFile(h, buf, DWORD(std::min(count, MaxTransfer)), &done, nullptr)) {
        setErrnoFromLastError();
        return -1;
    }
    return ByteCount(done);
}

bool writeAll(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ByteCount n = writeSome(fd, s.data(), s.size());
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
    const HANDLE h = handleOf(fd);
    if (isConsole(h) && writeConsole(h, s))
        return;
    while (!s.empty()) {
        const ByteCount n = writeSome(fd, s.data(), s.size());
        if (n <= 0)
            return;
        s.remove_prefix(std::size_t(n));
    }
}

std::string errorText(int error)
{
    // The one errno value that stands for a Windows error of its own: the
    // file is held open by another program.
    if (error == ETXTBSY)
        return windowsErrorText(ERROR_SHARING_VIOLATION);
    return std::strerror(error);
}

bool descriptorOpen(int fd)
{
    return handleOf(fd) != INVALID_HANDLE_VALUE;
}

bool inputWouldWait(int fd, int milliseconds)
{
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    switch (::GetFileType(h)) {
    case FILE_TYPE_PIPE: {
        // A pipe cannot be waited on: it is looked at until bytes are there,
        // its writer has gone, or the time is up. One that cannot be looked
        // at (Wine's view of a POSIX pipe) counts as waiting, so that what is
        // converted goes out before the next read rather than after it.
        const auto until
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            DWORD available = 0;
            if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) {
                const DWORD e = ::GetLastError();
                return e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION;
            }
            if (available > 0)
                return false;
            if (std::chrono::steady_clock::now() >= until)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    case FILE_TYPE_CHAR:
        return isConsole(h) && ::WaitForSingleObject(h, DWORD(milliseconds)) == WAIT_TIMEOUT;
    default:
        return false;
    }
}

int openForReading(const std::string &path)
{
    const std::wstring wide = toWide(path);
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        // A folder cannot be opened as a file: say what it is, as elsewhere.
        if (e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
        else
            errno = errnoFromWindows(e);
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

void closeDescriptor(int fd)
{
    ::_close(fd);
}

long long regularFilePosition(int fd)
{
    const HANDLE h = handleOf(fd);
    LARGE_INTEGER zero {}, here {};
    if (isRegularFile(h) && ::SetFilePointerEx(h, zero, &here, FILE_CURRENT))
        return here.QuadPart;
    return -1;
}

// The system writes a file's bytes back on its own; FlushFileBuffers, at the
// end, waits for all of them.
void startWritingBack(int, long long, long long) { }

long long regularFileBytesLeft(int fd)
{
    const HANDLE h = handleOf(fd);
    LARGE_INTEGER zero {}, here {}, size {};
    if (isRegularFile(h) && ::SetFilePointerEx(h, zero, &here, FILE_CURRENT)
        && ::GetFileSizeEx(h, &size))
        return size.QuadPart > here.QuadPart ? size.QuadPart - here.QuadPart : 0;
    return -1;
}

bool setPosition(int fd, long long position)
{
    const HANDLE h = handleOf(fd);
    LARGE_INTEGER to {}, now {};
    to.QuadPart = position;
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (!::SetFilePointerEx(h, to, &now, FILE_BEGIN)) {
        setErrnoFromLastError();
        return false;
    }
    return now.QuadPart == position;
}

StandardDescriptorGuard::StandardDescriptorGuard()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (descriptorOpen(fd))
            continue;
        const HANDLE h = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        // The runtime gives the lowest free number, as POSIX does.
        const int held = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        if (held == fd)
            m_held[fd] = held;
        else if (held >= 0)
            ::_close(held);
        else
            ::CloseHandle(h);
    }
}

StandardDescriptorGuard::~StandardDescriptorGuard()
{
    for (const int fd : m_held) {
        if (fd >= 0)
            ::_close(fd);
    }
}

// A write to a pipe whose reader has gone fails here with ERROR_NO_DATA
// (EPIPE) and ends nothing: there is no signal to turn off.
BrokenPipeAsError::BrokenPipeAsError()
    : m_old(nullptr)
{
}

BrokenPipeAsError::~BrokenPipeAsError() = default;

// No signal tells a Windows program that its reader went away: it ends as
// after any failure, without a message, as the system's own filters do.
int readerGoneStatus()
{
    return 1;
}

void endAsReaderGone()
{
    std::exit(readerGoneStatus());
}

unsigned usableProcessors()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace lexoria::Internal
