#include "cli/report.h"

#include "cli/options.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace lexoria::Cli::Internal {

void writeAllIgnoringErrors(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        s.remove_prefix(std::size_t(n));
    }
}

std::string errnoText(int e)
{
    return std::strerror(e);
}

void Reporter::error(std::string_view what, std::string_view why) const
{
    std::string line(Program);
    line += ": ";
    line += what;
    if (!why.empty()) {
        line += ": ";
        line += why;
    }
    line += '\n';
    writeAllIgnoringErrors(m_fd, line);
}

int Reporter::usage(std::string_view message) const
{
    std::string text(Program);
    text += ": ";
    text += message;
    text += '\n';
    text += UsageLine;
    text += "Try 'lexoria-translit --help' for more information.\n";
    writeAllIgnoringErrors(m_fd, text);
    return 2;
}

} // namespace lexoria::Cli::Internal
