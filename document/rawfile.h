#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lexoria::Internal {

/// Largest file that opens: one byte less than 1 MiB.
inline constexpr std::size_t MaxFileSize = 0xFFFFF;

/// Outcome of a raw read or write. `error` is the errno of a system failure.
struct FileResult
{
    enum class Kind {
        Ok,
        SystemError, ///< error holds errno
        NotRegular,  ///< a FIFO, device or socket: never read or replaced
        TooLarge,    ///< more than the limit
        ShortRead,   ///< fewer bytes arrived than the file claimed to hold
        Unencodable, ///< text with a character the code page cannot hold
        NoMemory,
    };
    enum class Stage { Open, Read, Write };

    Kind kind = Kind::Ok;
    Stage stage = Stage::Open;
    int error = 0;

    bool ok() const { return kind == Kind::Ok; }
};

/// Reads a whole regular file of at most `limit` bytes. Never blocks on a FIFO
/// and never trusts the size the file system reports: it reads until end of
/// file and stops one byte past the limit. A failure at Stage::Open touched
/// nothing; later ones happened after the file was opened.
FileResult readRegularFile(const QByteArray &path, std::string &out,
                           std::size_t limit = MaxFileSize);

/// Replaces the file at `path` with `bytes` so that at every moment the file is
/// either whole in its old or whole in its new form: the bytes go to a
/// temporary file in the same folder, which is synced and then renamed over
/// the target, and the folder is synced. A symbolic link is followed and its
/// final target replaced; the link stays. The old file's mode, owner (where
/// the system allows) and extended attributes, ACLs included, are carried
/// over. On failure the temporary file is gone and the target untouched.
FileResult writeFileSafely(const QByteArray &path, std::string_view bytes);

/// Removes temporary files that an earlier save in `folder` left behind when
/// its process died; files of live processes are left alone.
void removeStaleTemporaries(const QByteArray &folder);

/// True when `name` (no folders) is one of our temporary files.
bool isTemporaryName(std::string_view name);

/// Number 1..14 of the cause that a message reports for an errno value.
int causeOfError(int error);

/// The system calls of a save, replaceable so that tests can make any one of
/// them fail at a chosen moment.
struct FileOps
{
    ssize_t (*write)(int fd, const void *buf, size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char *from, const char *to);
};
FileOps &fileOps();
FileOps systemFileOps();

} // namespace lexoria::Internal
