#pragma once

#include "platform/loadablemodule.h"

#include <memory>
#include <string>
#include <vector>

namespace lexoria {

/// Why loadProgramModule found no module it could use; on success only
/// `path` is set, to the file loaded.
struct ProgramModuleFailure
{
    enum class Kind {
        NotFound, ///< no file at any of the places
        CannotLoad, ///< the file at `path` cannot be read or loaded; `reason` says why
        OtherVersion, ///< the file at `path` belongs to version `reason`
        NotOurs, ///< the file at `path` lacks the program's functions; `reason` says which
    };
    Kind kind = Kind::NotFound;
    std::string path;
    std::string reason;
};

/// The places where the program looks for its module file `file`: beside
/// the executable, then in `folderFromProgram` relative to it (the
/// installation's module folder) when that is another. Empty, with the
/// reason in `why`, when the system does not tell where the program is.
std::vector<std::string> programModulePlaces(
    const std::string &file, const char *folderFromProgram, std::string *why);

/// A module of the program's own: the first of `places` that holds a file.
/// Where the system's libraries carry notes, the note of owner `noteName`
/// must give `version` before any of the module's code runs; then its
/// exported `versionFunction` (const char *()) must give it too. A file that
/// is there but cannot be used is reported as it is, not passed over for the
/// next place. Nothing, with `failure` filled in, when no module is usable.
std::unique_ptr<LoadableModule> loadProgramModule(const std::vector<std::string> &places,
    const char *noteName, const char *versionFunction, const char *version,
    ProgramModuleFailure *failure);

} // namespace lexoria
