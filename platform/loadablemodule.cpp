#include "platform/loadablemodule.h"

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexoria {

std::unique_ptr<LoadableModule> LoadableModule::load(
    const std::string &path, std::string *why, bool *missing)
{
    if (missing) {
        struct stat st;
        *missing = ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    }
    // A path with a slash is taken as it is: the library search paths never
    // come into it.
    if (path.find('/') == std::string::npos) {
        *why = "not a path to a file";
        return nullptr;
    }
    void *h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = ::dlerror();
        *why = e ? e : "cannot be loaded";
        return nullptr;
    }
    return std::unique_ptr<LoadableModule>(new LoadableModule(h));
}

LoadableModule::~LoadableModule()
{
    ::dlclose(m_handle);
}

void *LoadableModule::function(const char *name, std::string *why) const
{
    ::dlerror();
    void *f = ::dlsym(m_handle, name);
    if (!f) {
        const char *e = ::dlerror();
        *why = e ? e : std::string("no function ") + name;
    }
    return f;
}

std::string executableFolder(std::string *why)
{
#ifdef __linux__
    // The kernel's own record of the file this process runs, links resolved.
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || std::size_t(n) >= path.size()) {
        *why = n < 0 ? std::strerror(errno) : "the path is too long";
        return {};
    }
    path.resize(std::size_t(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *why = "the system gives no folder";
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
#else
    *why = "this system does not tell where the program is";
    return {};
#endif
}

const char *loadableModuleSuffix()
{
    return ".so";
}

} // namespace lexoria
