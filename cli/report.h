#pragma once

#include "platform/descriptors.h"

#include <string>
#include <string_view>

namespace lexoria::Cli::Internal {

inline constexpr std::string_view Program = "lexoria-translit";

using lexoria::Internal::writeAllIgnoringErrors;

/// The text of an errno value.
std::string errnoText(int e);

/// Messages on standard error, in the form "lexoria-translit: what: why".
class Reporter
{
public:
    explicit Reporter(int fd)
        : m_fd(fd)
    {
    }
    void error(std::string_view what, std::string_view why) const;
    /// Reports a write to the output that failed with errno `e`. A reader that
    /// went away (EPIPE) gets no message, as coreutils give none; the run
    /// then ends with readerGoneStatus().
    void outputFailed(std::string_view name, int e) const;
    bool readerGone() const { return m_readerGone; }
    /// Reports a command-line error with the usage line; returns its exit status.
    int usage(std::string_view message) const;

private:
    int m_fd;
    mutable bool m_readerGone = false;
};

} // namespace lexoria::Cli::Internal
