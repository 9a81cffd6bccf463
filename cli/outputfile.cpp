#include "cli/outputfile.h"

#include "cli/report.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexoria::Cli::Internal {

namespace {

ssize_t systemWrite(int fd, const void *buf, size_t count)
{
    return ::write(fd, buf, count);
}

std::string whyNot(const lexoria::Internal::FileResult &r)
{
    if (r.kind == lexoria::Internal::FileResult::Kind::NotRegular)
        return "not a regular file";
    return errnoText(r.error);
}

} // namespace

bool OutputFile::open(const std::string &target, std::string *why)
{
    discard();
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        // Nothing to replace: a FIFO or a device takes the text as it comes.
        m_direct = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_direct < 0) {
            *why = errnoText(errno);
            return false;
        }
        return true;
    }
    const lexoria::Internal::FileResult r = m_replacement.open(target);
    if (!r.ok()) {
        *why = whyNot(r);
        return false;
    }
    return true;
}

OutputFile::WriteFunction OutputFile::writeFunction() const
{
    return m_direct >= 0 ? systemWrite : lexoria::Internal::fileOps().write;
}

bool OutputFile::commit(std::string *why)
{
    if (m_direct >= 0) {
        const int fd = m_direct;
        m_direct = -1;
        if (::close(fd) != 0) {
            *why = errnoText(errno);
            return false;
        }
        return true;
    }
    const lexoria::Internal::FileResult r = m_replacement.commit();
    if (!r.ok()) {
        *why = whyNot(r);
        return false;
    }
    return true;
}

void OutputFile::discard()
{
    if (m_direct >= 0)
        ::close(m_direct);
    m_direct = -1;
    m_replacement.discard();
}

} // namespace lexoria::Cli::Internal
