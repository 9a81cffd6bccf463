#include "platform/loadablemodule.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexoria {

namespace {

// Owned by root or by the user the program runs as, and writable by nobody
// else: what another user could have written is never loaded.
bool trusted(const struct stat &st, const std::string &what, std::string *why)
{
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        *why = what + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = what + " may be written by other users";
        return false;
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool safeToLoad(const std::string &path, std::string *why)
{
    // The file that is loaded (links followed) and the folders that hold
    // the name and the file.
    char real[PATH_MAX];
    struct stat st;
    if (!::realpath(path.c_str(), real) || ::stat(real, &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    if (!trusted(st, "the file", why))
        return false;
    for (const std::string &folder : { folderOf(real), folderOf(path) }) {
        struct stat dir;
        if (::stat(folder.c_str(), &dir) != 0) {
            *why = folder + ": " + std::strerror(errno);
            return false;
        }
        if (!trusted(dir, "its folder " + folder, why))
            return false;
    }
    return true;
}

bool readExactly(int fd, void *buf, std::size_t size, off_t offset)
{
    auto *p = static_cast<char *>(buf);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

} // namespace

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
    if (!safeToLoad(path, why))
        return nullptr;
    // Mapped until the process ends, also after the object goes: libraries
    // that a module brings keep memory for the life of the process and do
    // not free it when they are unloaded (libgomp, under Qt Core's libb2,
    // its list of the environment's settings), which then shows as a leak;
    // and a toolkit is not made to be unloaded and loaded again.
    void *h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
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

std::optional<std::string> moduleNote(
    const std::string &path, const char *name, std::string *why, bool *missing)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (missing)
        *missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    if (fd < 0) {
        *why = std::strerror(errno);
        return std::nullopt;
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    // Libraries of this system's own class and byte order only: no other
    // can be loaded anyway.
    ElfW(Ehdr) header;
    if (!readExactly(fd, &header, sizeof header, 0)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        *why = "not a library (no ELF header)";
        return std::nullopt;
    }
    if (header.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32)
        || header.e_phentsize != sizeof(ElfW(Phdr))) {
        *why = "a library for another kind of system";
        return std::nullopt;
    }
    const std::size_t nameSize = std::strlen(name) + 1;
    constexpr std::size_t MaxNotes = 64 * 1024;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        if (!readExactly(fd, &segment, sizeof segment,
                off_t(header.e_phoff + ElfW(Off)(i) * sizeof segment))) {
            *why = "a damaged library (its headers end early)";
            return std::nullopt;
        }
        if (segment.p_type != PT_NOTE || segment.p_filesz > MaxNotes)
            continue;
        std::vector<char> notes(segment.p_filesz);
        if (!readExactly(fd, notes.data(), notes.size(), off_t(segment.p_offset)))
            continue;
        const std::size_t align = segment.p_align == 8 ? 8 : 4;
        const auto up = [align](std::size_t n) { return (n + align - 1) / align * align; };
        std::size_t at = 0;
        while (at + sizeof(ElfW(Nhdr)) <= notes.size()) {
            ElfW(Nhdr) note;
            std::memcpy(&note, notes.data() + at, sizeof note);
            const std::size_t nameAt = at + sizeof note;
            const std::size_t descAt = nameAt + up(note.n_namesz);
            if (note.n_namesz > notes.size() || note.n_descsz > notes.size()
                || descAt + note.n_descsz > notes.size())
                break;
            if (note.n_type == 1 && note.n_namesz == nameSize
                && std::memcmp(notes.data() + nameAt, name, nameSize) == 0) {
                const char *text = notes.data() + descAt;
                return std::string(text, ::strnlen(text, note.n_descsz));
            }
            at = descAt + up(note.n_descsz);
        }
    }
    *why = std::string("it carries no note of ") + name;
    return std::nullopt;
}

bool moduleNotesSupported()
{
    return true;
}

const char *loadableModuleSuffix()
{
    return ".so";
}

} // namespace lexoria
