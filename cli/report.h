#pragma once

#include <string>
#include <string_view>

namespace lexoria::Cli::Internal {

inline constexpr std::string_view Program = "lexoria-translit";

/// Writes all of `s` to `fd`, giving up silently: for messages, which have
/// nowhere else to go.
void writeAllIgnoringErrors(int fd, std::string_view s);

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
    /// Reports a command-line error with the usage line; returns its exit status.
    int usage(std::string_view message) const;

private:
    int m_fd;
};

} // namespace lexoria::Cli::Internal
