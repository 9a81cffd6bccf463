#include "document/rawfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lexoria::Internal {

namespace {

// Temporary files are ".<name>.lexoria-<pid>-<random>.tmp": hidden, beside
// the target, and carrying the pid so that a later save can tell the leftovers
// of a killed process from the file of a save that is still running.
constexpr std::string_view TempMarker = ".lexoria-";
constexpr std::string_view TempSuffix = ".tmp";

FileResult failure(FileResult::Kind kind, FileResult::Stage stage, int error = 0)
{
    FileResult r;
    r.kind = kind;
    r.stage = stage;
    r.error = error;
    return r;
}

FileResult systemFailure(FileResult::Stage stage, int error)
{
    return failure(FileResult::Kind::SystemError, stage, error);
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
// link resolves to the path it names, so saving creates the file it points to.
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

bool writeAll(int fd, std::string_view bytes, int &error)
{
    const FileOps &ops = fileOps();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ops.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            // A regular file that takes nothing has no room left.
            error = ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Extended attributes carry the ACL (system.posix_acl_*), security labels and
// user metadata. Each is copied on its own; one the new file refuses (no
// privilege, no support) is left out rather than failing the save.
void copyAttributes(const char *from, int toFd)
{
    const ssize_t size = ::listxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(std::size_t(size) + 1);
    const ssize_t got = ::listxattr(from, names.data(), names.size());
    if (got <= 0)
        return;
    for (const char *name = names.data(); name < names.data() + got;
         name += std::strlen(name) + 1) {
        const ssize_t len = ::getxattr(from, name, nullptr, 0);
        if (len < 0)
            continue;
        std::vector<char> value(std::size_t(len) + 1);
        const ssize_t vlen = ::getxattr(from, name, value.data(), value.size());
        if (vlen < 0)
            continue;
        ::fsetxattr(toFd, name, value.data(), std::size_t(vlen), 0);
    }
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// A file-size limit sends SIGXFSZ, which ends the process by default and
// with it every unsaved text. While saving it is ignored, so the write fails
// with EFBIG and is reported like a full disk.
class IgnoreFileSizeSignal
{
public:
    IgnoreFileSizeSignal()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_saved = ::sigaction(SIGXFSZ, &ignore, &m_old) == 0;
    }
    ~IgnoreFileSizeSignal()
    {
        if (m_saved)
            ::sigaction(SIGXFSZ, &m_old, nullptr);
    }

private:
    struct sigaction m_old = {};
    bool m_saved = false;
};

std::string randomTag()
{
    static std::mt19937_64 engine{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (int i = 0; i < 8; ++i)
        tag += digits[engine() % 36];
    return tag;
}

int createTemporary(const std::string &folder, const std::string &name, std::string &tempPath)
{
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A name too long to carry the target's name still gets a name of
        // our pattern.
        const std::string stem = attempt % 2 == 0 ? "." + name : std::string();
        tempPath = folder + "/" + stem + std::string(TempMarker) + pid + "-" + randomTag()
                   + std::string(TempSuffix);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST && errno != ENAMETOOLONG)
            return -1;
        if (errno == ENAMETOOLONG && attempt % 2 == 1)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FileOps systemFileOps()
{
    return FileOps{systemWrite, systemFsync, systemClose, systemRename};
}

FileOps &fileOps()
{
    static FileOps ops = systemFileOps();
    return ops;
}

int causeOfError(int error)
{
    switch (error) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
    case EILSEQ:
    case EXDEV:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    case EBADF:
        return 6;
    case EMLINK:
        return 8;
    case ESPIPE:
        return 9;
    case EIO:
    case ENXIO:
    case ENODEV:
        return 10;
    case EBUSY:
    case ETXTBSY:
        return 11;
    case EAGAIN:
    case ENOLCK:
    case EDEADLK:
        return 12;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 13;
    case EOVERFLOW:
        return 14;
    default:
        return 1;
    }
}

bool isTemporaryName(std::string_view name)
{
    const auto marker = name.find(TempMarker);
    if (name.empty() || name.front() != '.' || marker == std::string_view::npos)
        return false;
    if (name.size() < TempSuffix.size()
        || name.substr(name.size() - TempSuffix.size()) != TempSuffix)
        return false;
    const std::string_view rest = name.substr(marker + TempMarker.size());
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos)
        return false;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void removeStaleTemporaries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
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
        const pid_t pid = pid_t(std::strtol(std::string(rest.substr(0, rest.find('-'))).c_str(),
                                            nullptr, 10));
        // A live process (EPERM: one of another user) may be saving right now.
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

FileResult readRegularFile(const QByteArray &path, std::string &out, std::size_t limit)
{
    using Stage = FileResult::Stage;
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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
    if (st.st_size > 0 && std::size_t(st.st_size) > limit) {
        ::close(fd);
        return failure(FileResult::Kind::TooLarge, Stage::Read);
    }

    // The reported size is only a hint (files under /proc report 0): read to
    // the end, one byte past the limit at most.
    std::string bytes;
    try {
        bytes.resize(limit + 1);
    } catch (const std::bad_alloc &) {
        ::close(fd);
        return failure(FileResult::Kind::NoMemory, Stage::Read);
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            return systemFailure(Stage::Read, e);
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (got > limit)
        return failure(FileResult::Kind::TooLarge, Stage::Read);
    // Fewer bytes than the file held when it was opened: it shrank while being
    // read, and what arrived is not a consistent text.
    if (st.st_size > 0 && got < std::size_t(st.st_size))
        return failure(FileResult::Kind::ShortRead, Stage::Read);
    bytes.resize(got);
    out = std::move(bytes);
    return {};
}

FileResult writeFileSafely(const QByteArray &path, std::string_view bytes)
{
    using Stage = FileResult::Stage;
    std::string target;
    int error = 0;
    if (!resolveLinks(path.toStdString(), target, error))
        return systemFailure(Stage::Open, error);

    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return systemFailure(Stage::Open, errno);
    if (exists && S_ISDIR(old.st_mode))
        return systemFailure(Stage::Open, EISDIR);
    if (exists && !S_ISREG(old.st_mode))
        return failure(FileResult::Kind::NotRegular, Stage::Open);
    // Replacing by rename needs only the folder's permission; the file's own
    // must allow writing too, or a protected file could be overwritten.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return systemFailure(Stage::Open, errno);

    const std::string folder = folderOf(target);
    removeStaleTemporaries(QByteArray::fromStdString(folder));

    IgnoreFileSizeSignal ignoreFileSize;
    std::string tempPath;
    const int fd = createTemporary(folder, nameOf(target), tempPath);
    if (fd < 0) {
        // The folder refused a new file; report it against the target.
        const int e = errno;
        return systemFailure(Stage::Open, e == EEXIST ? EIO : e);
    }

    if (exists) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd, uid_t(-1), old.st_gid);
        }
        // After the owner: a change of owner clears set-id bits.
        ::fchmod(fd, old.st_mode & 07777);
        copyAttributes(target.c_str(), fd);
    } else {
        ::fchmod(fd, 0666 & ~currentUmask());
    }

    const FileOps &ops = fileOps();
    bool written = writeAll(fd, bytes, error);
    if (written && ops.fsync(fd) != 0) {
        error = errno;
        written = false;
    }
    if (ops.close(fd) != 0 && written) {
        error = errno;
        written = false;
    }
    if (written && ops.rename(tempPath.c_str(), target.c_str()) != 0) {
        error = errno;
        written = false;
    }
    if (!written) {
        ::unlink(tempPath.c_str());
        return systemFailure(Stage::Write, error);
    }

    // The rename is only durable once the folder is synced. The new text is
    // in place by now, so a folder that cannot be synced is not reported as a
    // failed save (many file systems do not support it at all).
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace lexoria::Internal
