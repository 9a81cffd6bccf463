#include "platform/fileio.h"

#include "platform/fileiocommon.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lexoria::Internal {

namespace Files {

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file that a write must replace. A dangling
// link resolves to the path it names, so writing creates the file it points
// to.
bool resolveLinks(std::string path, std::string &out, int &error)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;
            return true;
        }
        std::vector<char> buf(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) {
            error = errno;
            return false;
        }
        std::string link(buf.data(), std::size_t(n));
        if (link.empty()) {
            error = ENOENT;
            return false;
        }
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    error = ELOOP;
    return false;
}

int awayFromStandardStreams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int e = errno;
    ::close(fd);
    errno = e;
    return moved;
}

} // namespace Files

using namespace Files;

namespace {

ssize_t systemRead(int fd, void *buf, size_t count)
{
    return ::read(fd, buf, count);
}
ssize_t systemPread(int fd, void *buf, size_t count, off_t offset)
{
    return ::pread(fd, buf, count, offset);
}
ssize_t systemWrite(int fd, const void *buf, size_t count)
{
    return ::write(fd, buf, count);
}
int systemFsync(int fd)
{
    return ::fsync(fd);
}
int systemClose(int fd)
{
    return ::close(fd);
}
int systemRename(const char *from, const char *to)
{
    return ::rename(from, to);
}

} // namespace

FileOps systemFileOps()
{
    return FileOps { systemWrite, systemFsync, systemClose, systemRename, systemRead, systemPread };
}

void removeStaleTemporaries(const std::string &folder)
{
    DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const uid_t me = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!isTemporaryName(name))
            continue;
        // The pid is the digits after the last marker (a target's own name
        // may contain the marker too).
        const auto marker = name.rfind(TempMarker);
        const std::string_view rest = name.substr(marker + TempMarker.size());
        const pid_t pid
            = pid_t(std::strtol(std::string(rest.substr(0, rest.find('-'))).c_str(), nullptr, 10));
        // A live process (EPERM: one of another user) may be writing right now.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

PathKind pathKind(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
    if (S_ISREG(st.st_mode))
        return PathKind::Regular;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
}

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

Writability writability(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Writability::Missing;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
        return Writability::ReadOnly;
    return Writability::Writable;
}

FileResult readRegularFile(const std::string &path, std::string &out, std::size_t limit)
{
    using Stage = FileResult::Stage;
    // Checked before opening: opening a socket fails with ENXIO, and opening a
    // device can have effects of its own. O_NONBLOCK besides: a FIFO that
    // replaces the file in between must not wait for a writer.
    if (pathKind(path) == PathKind::Other)
        return failure(FileResult::Kind::NotRegular, Stage::Open);
    const int fd = awayFromStandardStreams(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd < 0)
        return systemFailure(Stage::Open, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return systemFailure(Stage::Open, e);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return systemFailure(Stage::Open, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(FileResult::Kind::NotRegular, Stage::Open);
    }
    const FileResult r = readToEnd(
        [fd](char *buf, std::size_t size) { return static_cast<long long>(::read(fd, buf, size)); },
        static_cast<long long>(st.st_size), limit, out);
    ::close(fd);
    return r;
}

} // namespace lexoria::Internal
