#include "cli/report.h"

#include "cli/messages.h"
#include "cli/options.h"

#include <cerrno>

namespace lexoria::Cli::Internal {

std::string errnoText(int e)
{
    return lexoria::Internal::errorText(e);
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

void Reporter::outputFailed(std::string_view name, int e) const
{
    if (e == EPIPE)
        m_readerGone = true;
    else
        error(name, errnoText(e));
}

int Reporter::usage(std::string_view message) const
{
    std::string text(Program);
    text += ": ";
    text += message;
    text += '\n';
    text += tr("Usage: lexoria-translit [OPTION]... [FILE]...\n");
    text += tr("Try 'lexoria-translit --help' for more information.\n");
    writeAllIgnoringErrors(m_fd, text);
    return 2;
}

} // namespace lexoria::Cli::Internal
