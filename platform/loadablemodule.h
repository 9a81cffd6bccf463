#pragma once

#include <memory>
#include <optional>
#include <string>

namespace lexoria {

/// A library loaded while the program runs, for parts that only some runs
/// need: a run that never asks for it pays nothing for its dependencies.
/// Its handle is given back when the object goes. POSIX (dlopen); a back end for another
/// system provides the same on its own loader (LoadLibrary, GetProcAddress,
/// the module file name of the running program).
class LoadableModule
{
public:
    /// Loads the library at `path` (UTF-8) and nothing else: no search of
    /// library paths. Nothing, with the reason in `why`, when that fails;
    /// `missing` then tells whether no file was there at all. On POSIX only a
    /// file owned by root or by the user running the program, that nobody
    /// else may write, in a folder with the same property, is loaded: code
    /// that another user could have put there never runs. A library stays
    /// mapped until the process ends (its code and data, not its handle).
    static std::unique_ptr<LoadableModule> load(
        const std::string &path, std::string *why, bool *missing = nullptr);
    ~LoadableModule();
    LoadableModule(const LoadableModule &) = delete;
    LoadableModule &operator=(const LoadableModule &) = delete;

    /// The address of the exported function `name`; null, with the reason in
    /// `why`, when the library has none.
    void *function(const char *name, std::string *why) const;

private:
    explicit LoadableModule(void *handle)
        : m_handle(handle)
    {
    }
    void *m_handle;
};

/// The folder that holds the running program's executable, symbolic links
/// resolved, in UTF-8 and without a final separator; empty, with the reason in
/// `why`, when the system cannot tell.
std::string executableFolder(std::string *why);

/// The text of the note of owner `name` and type 1 that the library file at
/// `path` carries (an ELF note: read from the file, none of its code runs);
/// nothing, with the reason in `why`, when it carries none or is no library
/// (`missing` then tells whether no file was there at all). Only where
/// moduleNotesSupported().
std::optional<std::string> moduleNote(
    const std::string &path, const char *name, std::string *why, bool *missing = nullptr);

/// True when this system's libraries carry notes that moduleNote reads.
bool moduleNotesSupported();

/// The ending the system gives loadable libraries (".so", ".dll").
const char *loadableModuleSuffix();

} // namespace lexoria
