#pragma once

// What the filter's tests share: files in a temporary folder, and the filter
// run in-process (standard input a file or a pipe) or as the real program.

#include "cli/translit.h"

#include "app/lexoriaapp.h"
#include "app/qtsettingsstore.h"
#include "support/fileiofaults.h"
#include "support/memorystore.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"
#include "lexoria/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lexoria::Testing {

inline std::string to1251(std::string_view utf8)
{
    return *encodeWindows1251(fromUtf8(utf8));
}

// Writes all of `bytes` to `fd`, at most `piece` bytes a write; stops at
// the first failure (a reader that went away).
inline void writeAllOf(int fd, std::string_view bytes, std::size_t piece = std::string_view::npos)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), piece));
        if (n <= 0)
            break;
        bytes.remove_prefix(std::size_t(n));
    }
}

// A valid but hostile table: every entry holds the one before it (x, xx,
// ..., 66 x), so a text of x has occurrences of every entry everywhere.
inline Table nestedEntries()
{
    Table t;
    for (int i = 0; i < TableSize; ++i)
        t[i] = Text(std::size_t(i + 1), U'x');
    return t;
}

// In a forked child: replaces it with `argv` (the program looked up in PATH
// when it names no folder); exit status 127 when that cannot start.
[[noreturn]] inline void execInChild(std::vector<std::string> argv)
{
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execvp(cargv[0], cargv.data());
    _exit(127);
}

inline std::string readFile(const std::string &path)
{
    std::string s;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, std::size_t(n));
    ::close(fd);
    return s;
}

inline void writeFile(const std::string &path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

inline std::vector<std::string> listDir(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (const dirent *e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string typeOf(const std::string &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISREG(st.st_mode))
        return "file";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISCHR(st.st_mode))
        return "device";
    if (S_ISSOCK(st.st_mode))
        return "socket";
    return "other";
}

struct Result
{
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test
{
protected:
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/test_cli_translit.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ::chmod(dir.c_str(), 0755);
    }
    void TearDown() override
    {
        const std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string file(const std::string &name) const { return dir + "/" + name; }

    // In-process, standard input a regular file holding `input`.
    Result run(const std::vector<std::string> &args, std::string_view input = {},
        SettingsStore *store = nullptr, unsigned threads = 0, std::size_t jobBytes = 0,
        std::size_t threadsFrom = 0)
    {
        writeFile(file(".stdin"), input);
        const int in = ::open(file(".stdin").c_str(), O_RDONLY);
        const int out = ::open(file(".stdout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(file(".stderr").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        Result r;
        r.status = Cli::runTranslit(args, { in, out, err, threads, jobBytes, threadsFrom }, store);
        ::close(in);
        ::close(out);
        ::close(err);
        r.out = readFile(file(".stdout"));
        r.err = readFile(file(".stderr"));
        for (const char *n : { ".stdin", ".stdout", ".stderr" })
            ::unlink(file(n).c_str());
        return r;
    }

    // In-process, standard input a pipe (it cannot be rewound).
    Result runPiped(const std::vector<std::string> &args, const std::string &input,
        unsigned threads = 0, std::size_t jobBytes = 0, std::size_t threadsFrom = 0)
    {
        // A filter that stops early closes the pipe on the feeder.
        ::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        std::thread feeder([&] {
            writeAllOf(fds[1], input, 4096);
            ::close(fds[1]);
        });
        const int out = ::open(file(".stdout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(file(".stderr").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        Result r;
        r.status
            = Cli::runTranslit(args, { fds[0], out, err, threads, jobBytes, threadsFrom }, nullptr);
        ::close(fds[0]);
        feeder.join();
        ::close(out);
        ::close(err);
        r.out = readFile(file(".stdout"));
        r.err = readFile(file(".stderr"));
        return r;
    }

    // In-process, standard input a pipe that holds all of `input` (and its
    // end) before the filter starts: no pause can come in the middle.
    Result runFilledPipe(const std::vector<std::string> &args, const std::string &input)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_GE(::fcntl(fds[1], F_SETPIPE_SZ, int(input.size())), int(input.size()));
        writeAllOf(fds[1], input);
        ::close(fds[1]);
        const int out = ::open(file(".stdout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(file(".stderr").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        Result r;
        r.status = Cli::runTranslit(args, { fds[0], out, err }, nullptr);
        ::close(fds[0]);
        ::close(out);
        ::close(err);
        r.out = readFile(file(".stdout"));
        r.err = readFile(file(".stderr"));
        return r;
    }

    // In-process, standard input a pipe that its writer keeps open after
    // `input`: what came out before the input ended. Reading stops once
    // `enough` bytes have come, or when nothing more comes for `quietMs`; the
    // rest is then drained so that the filter can finish.
    std::string outputBeforeTheInputEnds(const std::vector<std::string> &args,
        const std::string &input, std::size_t enough, int quietMs, Cli::Streams tuning = {})
    {
        ::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        const int err = ::open(file(".stderr").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        tuning.in = in[0];
        tuning.out = out[1];
        tuning.err = err;
        std::thread filter([&] { Cli::runTranslit(args, tuning, nullptr); });
        std::thread writer([&] { writeAllOf(in[1], input); });
        std::string got;
        char buf[65536];
        while (got.size() < enough) {
            pollfd p { out[0], POLLIN, 0 };
            if (::poll(&p, 1, quietMs) != 1)
                break; // nothing more came while the input was open
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, std::size_t(n));
        }
        std::thread drain([&] {
            char rest[65536];
            while (::read(out[0], rest, sizeof rest) > 0) { }
        });
        writer.join();
        ::close(in[1]);
        filter.join();
        ::close(out[1]);
        drain.join();
        ::close(in[0]);
        ::close(out[0]);
        ::close(err);
        return got;
    }

    // The real program in a child process. `stdoutPath` empty: a file read
    // back; "closed-pipe": a pipe whose reader has gone. `prefix` runs before
    // it (setpriv); `fileSizeLimit` > 0 sets RLIMIT_FSIZE.
    Result runChild(const std::vector<std::string> &args, const std::string &input,
        const std::string &stdoutPath = {}, std::vector<std::string> prefix = {},
        rlim_t fileSizeLimit = 0)
    {
        writeFile(file(".stdin"), input);
        int pipeFds[2] = { -1, -1 };
        const bool closedPipe = stdoutPath == "closed-pipe";
        if (closedPipe) {
            EXPECT_EQ(::pipe(pipeFds), 0);
            ::close(pipeFds[0]);
        }
        std::vector<std::string> argv = prefix;
        argv.push_back(LEXORIA_TRANSLIT);
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGPIPE, SIG_DFL); // as a shell would start it
            // The messages these tests expect are the English ones.
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::unsetenv("LANGUAGE");
            const int in = ::open(file(".stdin").c_str(), O_RDONLY);
            const int out = closedPipe
                ? pipeFds[1]
                : ::open((stdoutPath.empty() ? file(".stdout") : stdoutPath).c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(file(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (fileSizeLimit > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit { fileSizeLimit, fileSizeLimit };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            execInChild(argv);
        }
        if (closedPipe)
            ::close(pipeFds[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = stdoutPath.empty() ? readFile(file(".stdout")) : std::string();
        r.err = readFile(file(".stderr"));
        for (const char *n : { ".stdin", ".stdout", ".stderr" })
            ::unlink(file(n).c_str());
        return r;
    }
};

} // namespace lexoria::Testing
