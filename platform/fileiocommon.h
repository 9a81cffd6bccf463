#pragma once

// What the reading and the replacing of files share: failures as results,
// the paths of links followed, descriptors kept off the standard streams.
// Private to fileio.cpp and replacement.cpp.

#include "platform/fileio.h"

#include <string>
#include <string_view>

namespace lexoria::Internal::Files {

// Temporary files are ".<name>.lexoria-<pid>-<random>.tmp": hidden, beside
// the target, and carrying the pid so that a later replacement can tell the
// leftovers of a killed process from the file of one that is still running.
constexpr std::string_view TempMarker = ".lexoria-";
constexpr std::string_view TempSuffix = ".tmp";

FileResult failure(FileResult::Kind kind, FileResult::Stage stage, int error = 0);
FileResult systemFailure(FileResult::Stage stage, int error);
std::string folderOf(const std::string &path);
std::string nameOf(const std::string &path);

// Follows symbolic links to the file that a write must replace. A dangling
// link resolves to the path it names, so writing creates the file it points
// to.
bool resolveLinks(std::string path, std::string &out, int &error);

// Our own descriptors never take 0, 1 or 2: a program started with a standard
// stream closed would otherwise read or write the temporary file through it.
int awayFromStandardStreams(int fd);

} // namespace lexoria::Internal::Files
