// What every system's file-I/O back end shares: results, the temporary
// files' names, the loops over the replaceable system calls.
#include "platform/fileiocommon.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <random>

namespace lexoria::Internal {

namespace Files {

FileResult failure(FileResult::Kind kind, FileResult::Stage stage, int error)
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

std::string randomTag()
{
    static std::mt19937_64 engine { std::random_device {}() };
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (int i = 0; i < 8; ++i)
        tag += digits[engine() % 36];
    return tag;
}

bool writeAllThroughOps(int fd, std::string_view bytes, int &error)
{
    const FileOps &ops = fileOps();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ops.write(fd, bytes.data() + done, bytes.size() - done);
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

FileResult readToEnd(const std::function<long long(char *, std::size_t)> &read,
    long long reportedSize, std::size_t limit, std::string &out)
{
    using Stage = FileResult::Stage;
    if (reportedSize > 0 && static_cast<unsigned long long>(reportedSize) > limit)
        return failure(FileResult::Kind::TooLarge, Stage::Read);
    // The reported size is only a hint (files under /proc report 0): read to
    // the end, one byte past the limit at most.
    std::string bytes;
    try {
        bytes.resize(reportedSize > 0 ? std::size_t(reportedSize) + 1
                                      : std::min<std::size_t>(limit + 1, 65536));
    } catch (const std::bad_alloc &) {
        return failure(FileResult::Kind::NoMemory, Stage::Read);
    }
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit)
                break;
            try {
                bytes.resize(std::min(limit + 1, bytes.size() * 2));
            } catch (const std::bad_alloc &) {
                return failure(FileResult::Kind::NoMemory, Stage::Read);
            }
        }
        const long long n = read(bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return systemFailure(Stage::Read, errno);
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    if (got > limit)
        return failure(FileResult::Kind::TooLarge, Stage::Read);
    // Fewer bytes than the file held when it was opened: it shrank while being
    // read, and what arrived is not a consistent text.
    if (reportedSize > 0 && got < std::size_t(reportedSize))
        return failure(FileResult::Kind::ShortRead, Stage::Read);
    bytes.resize(got);
    out = std::move(bytes);
    return {};
}

} // namespace Files

FileOps &fileOps()
{
    static FileOps ops = systemFileOps();
    return ops;
}

bool isTemporaryName(std::string_view name)
{
    using namespace Files;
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

FileResult replaceFile(
    const std::string &path, std::string_view bytes, const ReplaceOptions &options)
{
    Replacement r;
    FileResult result = r.open(path, options);
    if (!result.ok())
        return result;
    result = r.write(bytes);
    if (!result.ok())
        return result;
    return r.commit();
}

} // namespace lexoria::Internal
