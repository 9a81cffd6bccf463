#pragma once

#include "platform/descriptors.h"
#include "platform/fileio.h"

#include <string>

namespace lexoria::Cli::Internal {

/// The file behind -o. A regular file (or a name not yet taken) is replaced
/// through the file-I/O module: the text goes to a temporary file beside it,
/// renamed over it only when everything has been written and synced, with
/// links written through, mode, owner and attributes kept and a file that
/// the caller may not write refused. A FIFO or a character device is written
/// directly, as a shell's redirection would; anything else is refused.
class OutputFile
{
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() { discard(); }

    bool open(const std::string &target, std::string *why);
    int fd() const { return m_replacement.fd(); }
    /// How bytes reach fd(): through the module's seam.
    using WriteFunction
        = lexoria::Internal::ByteCount (*)(int fd, const void *buf, std::size_t count);
    WriteFunction writeFunction() const;
    /// True for a file that commit() syncs before it replaces the target
    /// (not a FIFO or device written directly).
    bool synced() const { return m_replacement.fd() >= 0 && !m_replacement.direct(); }
    bool commit(std::string *why);
    void discard();

private:
    lexoria::Internal::Replacement m_replacement;
};

} // namespace lexoria::Cli::Internal
