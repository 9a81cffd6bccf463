#pragma once

#include <string>

namespace lexoria::Cli::Internal {

/// The file behind -o: a temporary file beside the target, renamed over it
/// only when everything has been written and flushed.
class OutputFile
{
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() { discard(); }

    bool open(const std::string &target, std::string *why);
    int fd() const { return m_fd; }
    bool commit(std::string *why);
    void discard();

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};

} // namespace lexoria::Cli::Internal
