#include "platform/programmodule.h"

#include <cstring>

namespace lexoria {

std::vector<std::string> programModulePlaces(
    const std::string &file, const char *folderFromProgram, std::string *why)
{
    const std::string folder = executableFolder(why);
    if (folder.empty())
        return {};
    std::vector<std::string> places { folder + "/" + file };
    if (std::strcmp(folderFromProgram, ".") != 0)
        places.push_back(folder + "/" + folderFromProgram + "/" + file);
    return places;
}

std::unique_ptr<LoadableModule> loadProgramModule(const std::vector<std::string> &places,
    const char *noteName, const char *versionFunction, const char *version,
    ProgramModuleFailure *failure)
{
    using Kind = ProgramModuleFailure::Kind;
    const auto fail = [failure](Kind kind, const std::string &path, const std::string &reason) {
        *failure = { kind, path, reason };
        return nullptr;
    };
    for (const std::string &place : places) {
        std::string why;
        bool missing = false;
        if (moduleNotesSupported()) {
            // The version the file says it is, before any of its code runs.
            const auto note = moduleNote(place, noteName, &why, &missing);
            if (!note && missing)
                continue;
            if (!note)
                return fail(Kind::CannotLoad, place, why);
            if (*note != version)
                return fail(Kind::OtherVersion, place, *note);
        }
        std::unique_ptr<LoadableModule> module = LoadableModule::load(place, &why, &missing);
        if (!module && missing)
            continue;
        if (!module)
            return fail(Kind::CannotLoad, place, why);
        const auto versionOf
            = reinterpret_cast<const char *(*)()>(module->function(versionFunction, &why));
        if (!versionOf)
            return fail(Kind::NotOurs, place, why);
        if (std::strcmp(versionOf(), version) != 0)
            return fail(Kind::OtherVersion, place, versionOf());
        failure->path = place;
        return module;
    }
    return fail(Kind::NotFound, {}, {});
}

} // namespace lexoria
