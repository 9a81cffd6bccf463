#include "cli/outputfile.h"

#include "cli/report.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace lexoria::Cli::Internal {

bool OutputFile::open(const std::string &target, std::string *why)
{
    m_target = target;
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    m_temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
    m_fd = ::mkstemp(m_temp.data());
    if (m_fd < 0) {
        *why = errnoText(errno);
        m_temp.clear();
        return false;
    }
    // The new file gets the old one's permissions, or those a new file
    // would get.
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
    return true;
}

bool OutputFile::commit(std::string *why)
{
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        *why = errnoText(errno);
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        *why = errnoText(errno);
        return false;
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        *why = errnoText(errno);
        return false;
    }
    m_temp.clear();
    return true;
}

void OutputFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

} // namespace lexoria::Cli::Internal
