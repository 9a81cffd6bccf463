#include "cli/detect.h"

#include "cli/report.h"
#include "cli/streams.h"

#include "lexoria/core/codepage.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace lexoria::Cli::Internal {

void Utf8Check::feed(std::string_view block)
{
    if (!m_valid)
        return;
    m_carry.append(block);
    const std::size_t n = utf8CompletePrefix(m_carry);
    m_valid = isValidUtf8(std::string_view(m_carry).substr(0, n));
    m_carry.erase(0, n);
}

namespace {

int makeSpoolFile(std::string *why)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/lexoria-translit.XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        *why = path.substr(0, path.rfind('/')) + ": " + errnoText(errno);
        return -1;
    }
    ::unlink(path.c_str());
    return fd;
}

} // namespace

bool detectEncoding(Source &src, Encoding *encoding, const Reporter &report)
{
    struct stat st;
    const off_t start = ::lseek(src.fd, 0, SEEK_CUR);
    const bool seekable = start >= 0 && ::fstat(src.fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string why;
    int spool = -1;
    if (!seekable) {
        spool = makeSpoolFile(&why);
        if (spool < 0) {
            report.error(src.name, "cannot keep a copy to detect the encoding: " + why);
            return false;
        }
    }
    Utf8Check check;
    std::string buf(BlockSize, '\0');
    for (;;) {
        const ssize_t n = readSome(src.fd, buf.data(), buf.size());
        if (n < 0) {
            report.error(src.name, errnoText(errno));
            if (spool >= 0)
                ::close(spool);
            return false;
        }
        if (n == 0)
            break;
        const std::string_view block(buf.data(), std::size_t(n));
        check.feed(block);
        if (spool >= 0 && !writeFd(spool, block)) {
            report.error(
                src.name, "cannot keep a copy to detect the encoding: " + errnoText(errno));
            ::close(spool);
            return false;
        }
        if (!check.valid())
            break; // Windows-1251; the rest need not be looked at
    }
    *encoding = check.validAtEnd() ? Encoding::Utf8 : Encoding::Windows1251;
    if (seekable) {
        if (::lseek(src.fd, start, SEEK_SET) != start) {
            report.error(src.name, errnoText(errno));
            return false;
        }
    } else {
        if (::lseek(spool, 0, SEEK_SET) != 0) {
            report.error(src.name, errnoText(errno));
            ::close(spool);
            return false;
        }
        src.spool = spool;
    }
    return true;
}

} // namespace lexoria::Cli::Internal
