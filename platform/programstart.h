#pragma once

#include <string>
#include <vector>

namespace lexoria {

/// The program's arguments after its own name, in UTF-8. POSIX: argv as
/// given. Windows: from the wide command line, since the narrow argv has
/// already lost every character outside the ANSI code page (a Cyrillic file
/// name on a Western system).
std::vector<std::string> programArguments(int argc, char **argv);

/// Standard input, output and error carry bytes unchanged: on Windows the
/// runtime's text mode would turn LF into CR LF and stop at a Ctrl+Z.
void useStandardStreamsForBytes();

} // namespace lexoria
