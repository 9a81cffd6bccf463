// The filter and the settings: the table in use read only when asked for,
// the toolkit loaded only then, runs killed while writing.
#include "helper_cli.h"

#include <iostream>

using namespace lexoria;
using namespace lexoria::Testing;
using namespace std::string_literals;

namespace {

// --- Settings: read only when the table in use is asked for -----------------

TEST_F(CliTest, TableInUseIsChosenAsTheWindowChoosesIt)
{
    const struct
    {
        const char *name;
        std::optional<std::int32_t> currentTable;
    } rows[] = {
        { "nothing stored", std::nullopt },
        { "user table", 0 },
        { "GOST table", 1 },
        { "another number", 7 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        MemoryStore store;
        store.refuseWrites = true; // the filter only reads its settings
        if (row.currentTable)
            store.setInt(Settings::Modes, "CurrentTable", *row.currentTable);
        store.setString(Settings::UserTable, Settings::userTableValueName(0), U"Aa");
        CLexoriaApp app(&store);
        app.loadModesAndTables();
        const Result r = run({ "--print-table" }, "", &store);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, *formatTableFile(app.activeTable()));
    }
}

TEST_F(CliTest, SettingsThatAreNotAFileNeitherHangNorMatterForANamedTable)
{
    writeFile(file("in.txt"), "Йы\n");
    const std::string config = file("config");
    ::mkdir(config.c_str(), 0700);
    ::mkdir((config + "/Quorvane").c_str(), 0700);
    ASSERT_EQ(::mkfifo((config + "/Quorvane/Lexoria.conf").c_str(), 0600), 0);
    const char *old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // "timeout" ends a run that hangs with status 124.
    const Result named
        = runChild({ "--table", "gost", file("in.txt") }, "", {}, { "timeout", "20" });
    const Result stored = runChild({ file("in.txt") }, "", {}, { "timeout", "20" });
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "JJy\n");
    // The FIFO reads as no settings at all: the default, GOST.
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, "JJy\n");
    EXPECT_EQ(typeOf(config + "/Quorvane/Lexoria.conf"), "fifo");
}

TEST_F(CliTest, RealProgramPrintsNoToolkitWarnings)
{
    writeFile(file("in.txt"), "Жук\n");
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    const Result help = runChild({ "--help" }, "");
    const Result version = runChild({ "--version" }, "");
    const Result convert = runChild({ file("in.txt") }, "");
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(convert.status, 0);
    EXPECT_EQ(convert.err, "");
    EXPECT_EQ(convert.out, "ZHuk\n");
}

// The real program started with `args`, standard input a pipe that stays
// open after `input`: once output has come out, the libraries the process
// has mapped are read, before the input ends.
struct LiveRun
{
    int status = -1;
    std::string out;
    std::string err;
    std::string mapped; // /proc/PID/maps while the run was waiting for more
};

LiveRun runWhileWaiting(const std::string &program, const std::vector<std::string> &args,
    const std::string &input, const std::string &errPath)
{
    LiveRun r;
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return r;
    std::vector<std::string> argv { program };
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err, 2);
        ::close(in[1]);
        ::close(out[0]);
        execInChild(argv);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] { writeAllOf(in[1], input); });
    char buf[65536];
    pollfd p { out[0], POLLIN, 0 };
    if (::poll(&p, 1, 20000) == 1) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            r.out.append(buf, std::size_t(n));
            r.mapped = readFile("/proc/" + std::to_string(pid) + "/maps");
        }
    }
    ssize_t n;
    bool closed = false;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0 || !closed) {
        if (n > 0)
            r.out.append(buf, std::size_t(n));
        if (!closed && (n <= 0 || r.out.size() >= input.size() / 4)) {
            writer.join();
            ::close(in[1]);
            closed = true;
        }
        if (n <= 0 && closed)
            break;
    }
    if (!closed) {
        writer.join();
        ::close(in[1]);
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = readFile(errPath);
    return r;
}

// The filter links no toolkit: a run with a named table maps none, and the
// stored table still comes from the settings file, through the settings
// module beside the program's real location, and from nowhere else.
TEST_F(CliTest, ToolkitIsLoadedOnlyForTheStoredSettings)
{
    const std::string config = file("config");
    {
        QtSettingsStore store(QString::fromStdString(config + "/Quorvane/Lexoria.conf"));
        ASSERT_TRUE(store.WriteInt(Settings::Modes, "CurrentTable", 0));
        ASSERT_TRUE(store.WriteString(Settings::UserTable, Settings::userTableValueName(0), U"Q"));
    }
    const char *old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // A copy of the program alone, one with a module that is not a library
    // (and a good one in the second place looked in, which must not be
    // taken instead), and a link to the real program from a folder without
    // a module.
    const std::string alone = file("alone"), linked = file("linked");
    // A level down, so that the second place it looks in is none of the
    // others' places.
    const std::string broken = file("nested/broken");
    for (const std::string &d : { alone, file("nested"), broken, linked })
        ::mkdir(d.c_str(), 0700);
    std::string copy = "cp '" LEXORIA_TRANSLIT "' '" + alone + "/' && cp '" LEXORIA_TRANSLIT "' '"
        + broken + "/'";
    if (std::string_view(LEXORIA_SETTINGS_MODULE_DIR) != ".") {
        const std::string second = broken + "/" LEXORIA_SETTINGS_MODULE_DIR;
        copy += " && mkdir -p '" + second + "' && cp '" LEXORIA_SETTINGS_MODULE "' '" + second
            + "/'";
    }
    ASSERT_EQ(std::system(copy.c_str()), 0);
    writeFile(broken + "/lexoria-settings.so", "not a library\n");
    ASSERT_EQ(::symlink(LEXORIA_TRANSLIT, (linked + "/lexoria-translit").c_str()), 0);

    const struct
    {
        const char *name;
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string errStart; // empty: no message at all
        bool toolkit; // the toolkit's library mapped while it ran
    } rows[] = {
        { "named table", LEXORIA_TRANSLIT, { "--table", "gost" }, 0, "AAA\n", "", false },
        { "stored table", LEXORIA_TRANSLIT, {}, 0, "QQQ\n", "", true },
        { "user table by name", LEXORIA_TRANSLIT, { "--table", "user" }, 0, "QQQ\n", "", true },
        { "through a link", linked + "/lexoria-translit", {}, 0, "QQQ\n", "", true },
        { "copy alone, named table", alone + "/lexoria-translit", { "--table", "gost" }, 0, "AAA\n",
            "", false },
        { "copy alone, stored table", alone + "/lexoria-translit", {}, 1, "",
            "lexoria-translit: settings: cannot find the settings module lexoria-settings.so "
            "(looked in "
                + alone + "/lexoria-settings.so",
            false },
        { "module that is no library", broken + "/lexoria-translit", { "--table", "user" }, 1, "",
            "lexoria-translit: settings: cannot load the settings module " + broken
                + "/lexoria-settings.so: ",
            false },
        { "module that is no library, named table", broken + "/lexoria-translit",
            { "--table", "gost" }, 0, "AAA\n", "", false },
    };
    // More than the output holds back, so that some comes out while the
    // input is still open.
    const auto repeated = [](const std::string &line) {
        std::string s;
        for (int i = 0; i < 40000; ++i)
            s += line;
        return s;
    };
    std::vector<LiveRun> results;
    for (const auto &row : rows) {
        std::vector<std::string> args = row.args;
        args.insert(args.end(), { "--encoding", "utf-8" });
        results.push_back(runWhileWaiting(row.program, args, repeated("ААА\n"), file(".stderr")));
    }
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto &row = rows[i];
        const LiveRun &r = results[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_TRUE(r.out == repeated(row.out))
            << r.out.size() << " bytes: " << r.out.substr(0, 40);
        if (row.errStart.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_EQ(r.err.substr(0, row.errStart.size()), row.errStart) << r.err;
        if (row.status == 0) {
            ASSERT_NE(r.mapped, "") << "the run's libraries were not seen";
            EXPECT_NE(r.mapped.find("/libc.so"), std::string::npos);
            EXPECT_EQ(r.mapped.find("libQt6") != std::string::npos, row.toolkit);
            EXPECT_EQ(r.mapped.find("/lexoria-settings.so") != std::string::npos, row.toolkit);
        }
    }
}

// Under AddressSanitizer a run that loads the settings module ends without a
// leak report, with leak detection on: what the module's libraries keep for
// the process's life stays theirs to the end.
TEST_F(CliTest, StoredSettingsRunLeaksNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    const std::string config = file("config");
    const std::string command = "XDG_CONFIG_HOME='" + config
        + "' ASAN_OPTIONS=detect_leaks=1 LC_ALL=C.UTF-8 LANGUAGE= '" LEXORIA_TRANSLIT
          "' --table user < /dev/null > /dev/null 2> '"
        + file("err") + "'";
    const int status = std::system(command.c_str());
    const std::string err = readFile(file("err"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(err, "");
#else
    GTEST_SKIP() << "leaks are found by the AddressSanitizer build";
#endif
}

// A settings module beside a copy of the program runs none of its code unless
// it is of this version, belongs to root or to the user running the program,
// and nobody else may write it or its folder.
TEST_F(CliTest, SettingsModuleIsCheckedBeforeItsCodeRuns)
{
    const std::string mark = file("mark");
    const struct
    {
        const char *name;
        const char *module;
        mode_t fileMode;
        mode_t folderMode;
        bool otherOwner;
        std::string message; // after "...settings: "
        bool runs;
    } rows[] = {
        { "of another version", LEXORIA_MARKING_MODULE_OTHER, 0644, 0755, false,
            "the settings module %s belongs to version 0.9-other, not " LEXORIA_VERSION, false },
        { "of this version, without a store", LEXORIA_MARKING_MODULE_SAME, 0644, 0755, false,
            "the settings module %s is not one of this program's", true },
        { "that the group may write", LEXORIA_MARKING_MODULE_SAME, 0664, 0755, false,
            "cannot load the settings module %s: the file may be written by other users", false },
        { "that anyone may write", LEXORIA_MARKING_MODULE_SAME, 0646, 0755, false,
            "cannot load the settings module %s: the file may be written by other users", false },
        { "in a folder that anyone may write", LEXORIA_MARKING_MODULE_SAME, 0644, 0777, false,
            "cannot load the settings module %s: its folder %d may be written by other users",
            false },
        { "of another user", LEXORIA_MARKING_MODULE_SAME, 0644, 0755, true,
            "cannot load the settings module %s: the file belongs to another user", false },
    };
    int i = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.otherOwner && ::geteuid() != 0) {
            std::cout << "(skipped: only root can give a file to another user) " << row.name
                      << "\n";
            continue;
        }
        const std::string folder = file("copy" + std::to_string(++i));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string program = folder + "/lexoria-translit";
        const std::string module = folder + "/lexoria-settings.so";
        const std::string copy = "cp '" LEXORIA_TRANSLIT "' '" + program + "' && cp '" + row.module
            + "' '" + module + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        ASSERT_EQ(::chmod(module.c_str(), row.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
        if (row.otherOwner)
            ASSERT_EQ(::chown(module.c_str(), 65534, 65534), 0);
        ::unlink(mark.c_str());
        const std::string command = "LC_ALL=C.UTF-8 LANGUAGE= LEXORIA_TEST_MODULE_MARK='" + mark
            + "' '" + program + "' --table user < /dev/null > /dev/null 2> '" + file("err") + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::string want = "lexoria-translit: settings: " + row.message;
        want.replace(want.find("%s"), 2, module);
        if (want.find("%d") != std::string::npos)
            want.replace(want.find("%d"), 2, folder);
        const std::string err = readFile(file("err"));
        EXPECT_EQ(err.substr(0, want.size()), want) << err;
        struct stat st;
        EXPECT_EQ(::stat(mark.c_str(), &st) == 0, row.runs);
        ::chmod(folder.c_str(), 0700);
    }
}

// Runs killed at random moments: afterwards -o's file is whole in its old or
// its new form, and the next run leaves no temporary file behind.
TEST_F(CliTest, OutputKilledAtRandomMomentsIsOldOrNewWhole)
{
    std::string input;
    while (input.size() < 400000)
        input += "Щука и ёж объезжают район.\n";
    writeFile(file("in.txt"), input);
    const std::string old(input.size(), 'o');
    writeFile(file("out.txt"), old);
    ASSERT_EQ(run({ "-o", file("new.txt"), file("in.txt") }).status, 0);
    const std::string converted = readFile(file("new.txt"));
    ::unlink(file("new.txt").c_str());

    const auto start = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string o = file("out.txt"), in = file("in.txt");
            ::execl(LEXORIA_TRANSLIT, LEXORIA_TRANSLIT, "-o", o.c_str(), in.c_str(),
                static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid;
    };
    // Kill moments spread over start-up and the run, measured here as loaded now.
    const auto t0 = std::chrono::steady_clock::now();
    {
        const pid_t pid = start();
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto oneRunUs = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - t0)
                              .count();
    writeFile(file("out.txt"), old);
    std::mt19937 random(20240601);
    std::uniform_int_distribution<long> delayUs(0, oneRunUs + oneRunUs / 2);
    constexpr int Kills = 60;
    int newSeen = 0;
    int temporariesSeen = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        const pid_t pid = start();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string now = readFile(file("out.txt"));
        ASSERT_TRUE(now == old || now == converted)
            << "kill " << kill << ": " << now.size() << " bytes, neither old nor new";
        if (now == converted) {
            ++newSeen;
            writeFile(file("out.txt"), old);
        }
        for (const std::string &name : listDir(dir))
            temporariesSeen += lexoria::Internal::isTemporaryName(name) ? 1 : 0;
    }
    ASSERT_EQ(run({ "-o", file("out.txt"), file("in.txt") }).status, 0);
    EXPECT_EQ(listDir(dir), (std::vector<std::string> { "in.txt", "out.txt" }));
    // The campaign is only worth something if kills landed inside runs.
    EXPECT_GT(temporariesSeen, 0);
    EXPECT_LT(newSeen, Kills);
}

} // namespace
