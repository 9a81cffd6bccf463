#pragma once

#include <string>
#include <vector>

namespace lexoria {

class SettingsStore;

namespace Cli {

/// Where the filter reads and writes: file descriptors, so that tests can run
/// it in-process over pipes and files and see exactly the bytes and errors a
/// real process would.
struct Streams
{
    int in = 0;
    int out = 1;
    int err = 2;
};

/// Characters, at most, in one stretch of Latin input without a place where
/// it may be cut (see Converter::isLatBreak); longer stretches are refused.
inline constexpr std::size_t MaxUncutStretch = std::size_t(1) << 20;

/// The command-line filter: `args` without the program name. `store` gives the
/// table in use when no table is named on the command line (none: the GOST
/// table). Returns the exit status: 0 success, 1 a failure that was reported
/// on `err`, 2 a usage error.
int runTranslit(const std::vector<std::string> &args, const Streams &streams, SettingsStore *store);

} // namespace Cli
} // namespace lexoria
