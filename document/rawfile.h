#pragma once

#include "platform/fileio.h"

#include <QByteArray>

#include <cstddef>
#include <string>
#include <string_view>

namespace lexoria::Internal {

/// Largest file that opens: one byte less than 1 MiB.
inline constexpr std::size_t MaxFileSize = 0xFFFFF;

/// Reads a text file: a regular file of at most MaxFileSize bytes (see the
/// file-I/O module for what that guards against).
inline FileResult readTextFile(const QByteArray &path, std::string &out)
{
    return readRegularFile(path.toStdString(), out, MaxFileSize);
}

/// Saves a text file with every guarantee of a replacement: whole in its old
/// or its new form at every moment, through links, mode, owner and extended
/// attributes kept, an unwritable file refused, the folder synced.
inline FileResult writeFileSafely(const QByteArray &path, std::string_view bytes)
{
    return replaceFile(path.toStdString(), bytes, ReplaceOptions {});
}

/// Number 1..14 of the cause that a message reports for an errno value.
int causeOfError(int error);

} // namespace lexoria::Internal
