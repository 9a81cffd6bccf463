#pragma once

// The failures that a replacement can meet, each injected at its own step
// through the file-I/O module's seam. Every caller of the module (document,
// settings store, desktop registration, filter) runs the same rows: after
// each, the caller reports the failure, the target holds its old bytes and no
// temporary file is left.

#include "platform/fileio.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace lexoria::Testing {

struct FileFault
{
    const char *name;
    void (*inject)(Internal::FileOps &);
    int error; ///< what the caller is told
};

inline int g_faultWrites = 0;

inline const std::vector<FileFault> &fileFaults()
{
    static const std::vector<FileFault> rows = {
        { "writeDiskFull",
            [](Internal::FileOps &o) {
                o.write = [](int, const void *, size_t) -> ssize_t {
                    errno = ENOSPC;
                    return -1;
                };
            },
            ENOSPC },
        // A short write is not a failure in itself; the one after it is.
        { "shortWriteThenQuota",
            [](Internal::FileOps &o) {
                g_faultWrites = 0;
                o.write = [](int fd, const void *b, size_t n) -> ssize_t {
                    if (g_faultWrites++ == 0)
                        return ::write(fd, b, n / 2);
                    errno = EDQUOT;
                    return -1;
                };
            },
            EDQUOT },
        { "writeTakesNothing",
            [](Internal::FileOps &o) {
                o.write = [](int, const void *, size_t) -> ssize_t { return 0; };
            },
            ENOSPC },
        { "writeHardwareError",
            [](Internal::FileOps &o) {
                o.write = [](int, const void *, size_t) -> ssize_t {
                    errno = EIO;
                    return -1;
                };
            },
            EIO },
        { "fsyncHardwareError",
            [](Internal::FileOps &o) {
                o.fsync = [](int) {
                    errno = EIO;
                    return -1;
                };
            },
            EIO },
        { "closeDiskFull",
            [](Internal::FileOps &o) {
                o.close = [](int fd) {
                    ::close(fd);
                    errno = ENOSPC;
                    return -1;
                };
            },
            ENOSPC },
        { "renameDenied",
            [](Internal::FileOps &o) {
                o.rename = [](const char *, const char *) {
                    errno = EACCES;
                    return -1;
                };
            },
            EACCES },
        { "renameBusy",
            [](Internal::FileOps &o) {
                o.rename = [](const char *, const char *) {
                    errno = EBUSY;
                    return -1;
                };
            },
            EBUSY },
    };
    return rows;
}

inline std::string faultName(const FileFault &fault)
{
    return fault.name;
}

/// Puts the real system calls back when a test ends, however it ends.
struct RestoreFileOps
{
    ~RestoreFileOps() { Internal::fileOps() = Internal::systemFileOps(); }
};

/// The calls a replacement made, in order, as "write", "fsync file",
/// "close", "rename", "fsync folder"; filled while recordFileOps() is in force.
inline std::vector<std::string> g_fileOpsSeen;
/// When set, a folder sync fails with this errno.
inline int g_folderSyncError = 0;

inline void recordFileOps()
{
    g_fileOpsSeen.clear();
    g_folderSyncError = 0;
    Internal::FileOps &o = Internal::fileOps();
    o.write = [](int fd, const void *b, size_t n) -> ssize_t {
        g_fileOpsSeen.push_back("write");
        return ::write(fd, b, n);
    };
    o.fsync = [](int fd) {
        struct stat st;
        const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        g_fileOpsSeen.push_back(folder ? "fsync folder" : "fsync file");
        if (folder && g_folderSyncError) {
            errno = g_folderSyncError;
            return -1;
        }
        return ::fsync(fd);
    };
    o.close = [](int fd) {
        g_fileOpsSeen.push_back("close");
        return ::close(fd);
    };
    o.rename = [](const char *a, const char *b) {
        g_fileOpsSeen.push_back("rename");
        return ::rename(a, b);
    };
}

/// Reads of `fd` fail with EIO from its byte `from` on: a read in turn or
/// at a position gets the bytes before that place and fails at it. Reads of
/// other descriptors go on as usual.
inline std::atomic<int> g_readFailFd { -1 };
inline std::atomic<long long> g_readFailFrom { 0 };
inline std::atomic<long long> g_readDelivered { 0 }; // by reads in turn

inline void failReadsFrom(int fd, long long from)
{
    g_readFailFd = fd;
    g_readFailFrom = from;
    g_readDelivered = 0;
    Internal::FileOps &o = Internal::fileOps();
    o.read = [](int fd, void *b, size_t n) -> ssize_t {
        if (fd != g_readFailFd)
            return ::read(fd, b, n);
        const long long left = g_readFailFrom - g_readDelivered;
        if (left <= 0) {
            errno = EIO;
            return -1;
        }
        const ssize_t got = ::read(fd, b, size_t(std::min<long long>(left, (long long)n)));
        if (got > 0)
            g_readDelivered += got;
        return got;
    };
    o.pread = [](int fd, void *b, size_t n, off_t at) -> ssize_t {
        if (fd != g_readFailFd)
            return ::pread(fd, b, n, at);
        const long long left = g_readFailFrom - at;
        if (left <= 0) {
            errno = EIO;
            return -1;
        }
        return ::pread(fd, b, size_t(std::min<long long>(left, (long long)n)), at);
    };
}

/// What every replacement must have done: the file synced before the rename,
/// the folder after it.
inline bool syncedInOrder(const std::vector<std::string> &seen)
{
    std::vector<std::string> order;
    for (const std::string &s : seen) {
        if (s != "write" && (order.empty() || order.back() != s))
            order.push_back(s);
    }
    return order == std::vector<std::string> { "fsync file", "close", "rename", "fsync folder" };
}

} // namespace lexoria::Testing
