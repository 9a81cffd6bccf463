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

using namespace lexoria;
using namespace std::string_literals;

namespace {

std::string to1251(std::string_view utf8)
{
    return *encodeWindows1251(fromUtf8(utf8));
}

// Writes all of `bytes` to `fd`, at most `piece` bytes a write; stops at
// the first failure (a reader that went away).
void writeAllOf(int fd, std::string_view bytes, std::size_t piece = std::string_view::npos)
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
Table nestedEntries()
{
    Table t;
    for (int i = 0; i < TableSize; ++i)
        t[i] = Text(std::size_t(i + 1), U'x');
    return t;
}

// In a forked child: replaces it with `argv` (the program looked up in PATH
// when it names no folder); exit status 127 when that cannot start.
[[noreturn]] void execInChild(std::vector<std::string> argv)
{
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execvp(cargv[0], cargv.data());
    _exit(127);
}

std::string readFile(const std::string &path)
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

void writeFile(const std::string &path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

std::vector<std::string> listDir(const std::string &dir)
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

// --- Conversion ------------------------------------------------------------

TEST_F(CliTest, WorkedExamplesInBothEncodings)
{
    const struct
    {
        bool toLatin;
        const char *before;
        const char *after;
    } rows[] = {
        { true, "Жук", "ZHuk" },
        { true, "Щука", "SHHuka" },
        { true, "ЁЖИК", "JOZHIK" },
        { true, "объезд", "ob\"ezd" },
        { true, "Hello, мир", "Hello, mir" },
        { false, "ZHuk", "Жук" },
        { false, "zhuk", "жук" },
        { false, "SHHuka", "Щука" },
        { false, "SHHH", "ЩH" },
        { false, "SHSH", "ШШ" },
        { false, "Zh", "Зh" },
        { false, "Shh", "Сhh" },
        { false, "JJA", "ЙА" },
        { false, "rajjon", "раjён" },
        { false, "ob\"ezd", "обЪезд" },
        { false, "Hello, мир", "Hелло, мир" },
    };
    for (const auto &row : rows) {
        const std::string dirArg = row.toLatin ? "--to-latin" : "--to-cyrillic";
        const std::string in = std::string(row.before) + "\r\n";
        const std::string want = std::string(row.after) + "\r\n";
        for (const char *encoding : { "auto", "utf-8" }) {
            const Result r = run({ dirArg, "--table", "gost", "--encoding", encoding }, in);
            EXPECT_EQ(r.status, 0) << row.before << " " << encoding << r.err;
            EXPECT_EQ(r.out, want) << row.before << " " << encoding;
        }
        for (const char *encoding : { "auto", "windows-1251" }) {
            // Plain ASCII is valid UTF-8, so detection cannot tell it from UTF-8.
            const bool asUtf8 = std::string(encoding) == "auto" && isValidUtf8(to1251(in));
            const Result r = run({ dirArg, "--table", "gost", "--encoding", encoding }, to1251(in));
            EXPECT_EQ(r.status, 0) << row.before << " " << encoding << r.err;
            EXPECT_EQ(r.out, asUtf8 ? want : to1251(want)) << row.before << " " << encoding;
        }
    }
}

TEST_F(CliTest, NonLettersPassByteForByte)
{
    const std::string fixture = readFile(LEXORIA_CLI_DATA "/nonletters-1251.bin");
    ASSERT_GT(fixture.size(), 300u);
    // As Windows-1251 (chosen or detected: the bytes are not UTF-8) and as UTF-8
    // whose invalid bytes must come back as they were.
    for (const char *encoding : { "auto", "windows-1251", "utf-8" }) {
        const Result r = run({ "--encoding", encoding }, fixture);
        EXPECT_EQ(r.status, 0) << encoding << r.err;
        EXPECT_EQ(r.out, fixture) << encoding;
    }
    // Mixed UTF-8: only the letter changes.
    const std::string mixed = "a\0b\r\n\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 \xD0\x96 \t\xC2\x98"s;
    const std::string want = "a\0b\r\n\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 ZH \t\xC2\x98"s;
    const Result r = run({}, mixed);
    EXPECT_EQ(r.out, want);
    // Invalid UTF-8 read as UTF-8 on request: the letter converts, the bytes stay.
    const Result raw = run({ "--encoding", "utf-8" }, "\xFF\xD0\x96\xC0");
    EXPECT_EQ(raw.out, "\xFFZH\xC0");
}

TEST_F(CliTest, ByteOrderMarkIsKept)
{
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(run({}, bom + "Жук\n").out, bom + "ZHuk\n");
    EXPECT_EQ(run({ "--to-cyrillic" }, bom + "ZHuk\n").out, bom + "Жук\n");
    EXPECT_EQ(run({}, bom).out, bom);
}

TEST_F(CliTest, StandardInputThatCannotBeRewoundIsDetected)
{
    // UTF-8 Cyrillic for well over a block, then one byte that is not UTF-8.
    std::string text;
    while (text.size() < 300000)
        text += "Щука и ёж объезжают район. ";
    const std::string late1251 = text + "\xFF";
    // A regular file is judged whole: that byte makes all of it Windows-1251.
    const Result told = run({ "--encoding", "windows-1251" }, late1251);
    EXPECT_EQ(run({}, late1251).out, told.out);
    // A pipe is judged by its first block that holds a byte above 0x7F: UTF-8
    // here, and the late byte passes through as it is.
    const Result detected = runPiped({}, late1251);
    ASSERT_EQ(detected.status, 0) << detected.err;
    const Result asUtf8 = run({ "--encoding", "utf-8" }, late1251);
    EXPECT_EQ(detected.out, asUtf8.out);
    EXPECT_NE(detected.out, told.out);
    EXPECT_EQ(detected.out.back(), '\xFF');

    const Result utf8 = runPiped({}, text);
    ASSERT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(utf8.out, run({ "--encoding", "utf-8" }, text).out);
    EXPECT_EQ(fromUtf8(utf8.out).find(U'Щ'), Text::npos);

    const Result cp1251 = runPiped({}, to1251("Щука\n"));
    EXPECT_EQ(cp1251.out, "SHHuka\n");

    // A first block of plain ASCII that comes without a pause decides nothing:
    // the next one, Windows-1251, decides for the whole input, the Latin
    // before it included.
    const struct
    {
        const char *name;
        std::string input;
        std::string want;
    } rows[] = {
        { "ASCII block, then Windows-1251", std::string(65536, 'x') + "zhuk" + to1251("ё"),
            to1251(std::string(65536, 'x') + "жукё") },
        { "ASCII block, then UTF-8", std::string(65536, 'x') + "zhuk" + "ё",
            std::string(65536, 'x') + "жукё" },
        { "a sequence cut at the end of the decisive block", std::string(65535, 'x') + "ё" + "zhuk",
            std::string(65535, 'x') + "ёжук" },
    };
    for (const auto &row : rows) {
        // A pause would decide at once, by the plain ASCII before it.
        const Result r = runFilledPipe({ "--to-cyrillic", "--table", "gost" }, row.input);
        EXPECT_EQ(r.status, 0) << row.name << r.err;
        EXPECT_EQ(r.out, row.want) << row.name;
    }
}

TEST_F(CliTest, DetectionOnAPipeStreams)
{
    // The writer keeps the pipe open after its first 200 KB: the converted
    // start must come out before the input ends.
    std::string chunk;
    while (chunk.size() < 200000)
        chunk += "привет ";
    const std::string got = outputBeforeTheInputEnds({ "--table", "gost" }, chunk, 50000, 20000);
    ASSERT_GE(got.size(), 50000u);
    EXPECT_EQ(got.substr(0, 14), "privet privet ");
}

TEST_F(CliTest, BlocksGiveTheSameResultAsTheWholeText)
{
    // Long inputs cross many block boundaries at every kind of place: inside
    // UTF-8 sequences, inside Latin digraphs.
    Text cyr;
    Text lat;
    for (int i = 0; cyr.size() < 400000; ++i) {
        cyr += U"щёЖЭйюЯ" + Text(std::size_t(i % 7), U'ъ') + U" ";
        lat += U"shhjojjZHSHHjaEH" + Text(std::size_t(i % 5), U'"') + (i % 3 ? U"\n" : U"");
    }
    Converter gost(builtinCyrLetters(), builtinGostTable(), SortLatOrder(builtinGostTable()));
    Text wantLat = cyr;
    ASSERT_EQ(gost.cyrToLat(wantLat), ConvertStatus::Done);
    Text wantCyr = lat;
    ASSERT_EQ(gost.latToCyr(wantCyr), ConvertStatus::Done);

    EXPECT_EQ(run({ "--table", "gost" }, toUtf8(cyr)).out, toUtf8(wantLat));
    EXPECT_EQ(run({ "--table", "gost" }, *encodeWindows1251(cyr)).out, *encodeWindows1251(wantLat));
    EXPECT_EQ(runPiped({ "--to-cyrillic", "--table", "gost" }, toUtf8(lat)).out, toUtf8(wantCyr));
}

TEST_F(CliTest, RefusesAnUncutStretchBeyondTheLimit)
{
    const std::string stretch(Cli::MaxUncutStretch + 200000, 'a');
    const Result r = runPiped({ "--to-cyrillic" }, stretch);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("standard input: more than 1,048,576 characters"), std::string::npos)
        << r.err;
    // The same length cut by spaces converts.
    std::string spaced = stretch;
    for (std::size_t i = 1000; i < spaced.size(); i += 1000)
        spaced[i] = ' ';
    EXPECT_EQ(runPiped({ "--to-cyrillic" }, spaced).status, 0);
}

TEST_F(CliTest, TableComesFromTheSettingsByDefault)
{
    MemoryStore store;
    store.refuseWrites = true; // the filter only reads its settings
    EXPECT_EQ(run({}, "Йы", &store).out, "JJy"); // nothing stored: GOST
    store.setInt(Settings::Modes, "CurrentTable", 2); // not 1: the user table
    EXPECT_EQ(run({}, "Йы", &store).out, "Yyi");
    store.setString(Settings::UserTable, Settings::userTableValueName(20), U"");
    EXPECT_EQ(run({}, "Йы", &store).out, "yi");
    EXPECT_EQ(run({ "--table", "gost" }, "Йы", &store).out, "JJy");
    store.sections.erase(std::string(Settings::Modes));
    EXPECT_EQ(run({ "--table", "user" }, "Йы", &store).out, "yi");
}

TEST_F(CliTest, ResultOutsideWindows1251IsRefused)
{
    Table t = builtinGostTable();
    t[14] = U"ž"; // Ж
    writeFile(file("t.tsv"), *formatTableFile(t));
    EXPECT_EQ(run({ "--table-file", file("t.tsv") }, "Жук").out, "žuk");
    const Result r = run({ "--table-file", file("t.tsv"), "-o", file("out") }, to1251("Жук"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("U+017E"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(file("out")), "<missing>");
}

TEST_F(CliTest, NamedSingleByteEncodings)
{
    // "Щука" in each code page, as its published table gives the bytes; 0x80
    // is a box-drawing character in KOI8-R and А in IBM866.
    struct Row
    {
        const char *encoding;
        std::string cyrillic;
        std::string boxOrLetter;
        std::string boxOrLetterLatin;
    };
    const Row rows[] = {
        { "koi8-r", "\xFD\xD5\xCB\xC1", "\x80", "\x80" },
        { "ibm866", "\x99\xE3\xAA\xA0", "\x80", "A" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.encoding);
        const Result latin = run({ "--table", "gost", "--encoding", row.encoding },
            row.cyrillic + " " + row.boxOrLetter + "\r\n");
        EXPECT_EQ(latin.status, 0) << latin.err;
        EXPECT_EQ(latin.out, "SHHuka " + row.boxOrLetterLatin + "\r\n");
        const Result back
            = run({ "--to-cyrillic", "--table", "gost", "--encoding", row.encoding }, "SHHuka\n");
        EXPECT_EQ(back.out, row.cyrillic + "\n");
    }
    Table t = builtinGostTable();
    t[14] = U"ž"; // Ж
    writeFile(file("t.tsv"), *formatTableFile(t));
    const Result refused
        = run({ "--table-file", file("t.tsv"), "--encoding", "koi8-r" }, "\xF6"); // ж
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("U+017E, which KOI8-R cannot encode"), std::string::npos)
        << refused.err;
}

TEST_F(CliTest, StandardTablesByName)
{
    EXPECT_EQ(run({ "--table", "iso9" }, "Щёлково, объезд").out, "Ŝëlkovo, obʺezd");
    EXPECT_EQ(
        run({ "--to-cyrillic", "--table", "iso9" }, "Ŝëlkovo, obʺezd").out, "Щёлково, объезд");
    EXPECT_EQ(run({ "--table", "icao" }, "Юлия Щукина").out, "Iuliia Shchukina");
    EXPECT_EQ(run({ "--table", "scientific" }, "Хрущёв").out, "Xruščëv");

    const Result list = run({ "--list-tables" });
    EXPECT_EQ(list.status, 0);
    for (const char *name : { "gost\t", "user\t", "iso9\t", "icao\t", "scientific\t" })
        EXPECT_NE(("\n" + list.out).find(std::string("\n") + name), std::string::npos) << name;
    EXPECT_EQ(list.out.rfind("gost\t", 0), 0u);

    // What --print-table writes of a standard table reads back as that table.
    const Result printed = run({ "--table", "scientific", "--print-table" });
    ASSERT_EQ(printed.status, 0);
    EXPECT_EQ(parseTableFile(printed.out, nullptr), presetTable("scientific"));
    EXPECT_EQ(run({ "--list-tables", "in.txt" }).status, 2);
}

// --- Table files --------------------------------------------------------------

std::string gostTableFile()
{
    return *formatTableFile(builtinGostTable());
}

std::string replaceLine(std::string file, const std::string &from, const std::string &to)
{
    const std::size_t pos = file.find(from);
    return file.replace(pos, from.size(), to);
}

TEST(TableFile, ReadsWhatTheFormatAllows)
{
    Table t = builtinGostTable();
    t[0] = U""; // empty representation
    t[1] = U"a\tb"; // a tab after the first one is part of it
    t[2] = U" B "; // blanks kept
    t[3] = U"#"; // a # that does not start a line
    std::string text = *formatTableFile(t);
    auto parsed = parseTableFile(text, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, t);

    // CR LF line ends, a byte-order mark, blank lines, comments, any order.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    crlf = "\xEF\xBB\xBF\r\n  \t\r\n# comment\r\n" + crlf;
    parsed = parseTableFile(crlf, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, t);

    // A comment in Windows-1251 ("# таблица") and one of bytes of no encoding
    // at all: comments are not decoded.
    parsed = parseTableFile("# \xF2\xE0\xE1\xEB\xE8\xF6\xE0\n#\xFF\xFE\n" + text, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, t);

    // The last line needs no line end.
    text.pop_back();
    parsed = parseTableFile(text, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, t);
}

TEST(TableFile, ErrorsNameTheLineAndTheReason)
{
    const std::string good = gostTableFile(); // two comment lines, then А on line 3
    const struct
    {
        const char *name;
        std::string text;
        int line;
        const char *reason;
    } rows[] = {
        { "unknown letter", replaceLine(good, "А\tA\n", "Ї\tA\n"), 3, "not one of the 66" },
        { "Latin letter", replaceLine(good, "А\tA\n", "A\tA\n"), 3, "not one of the 66" },
        { "two letters", replaceLine(good, "А\tA\n", "АА\tA\n"), 3, "not one of the 66" },
        { "duplicate", replaceLine(good, "Б\tB\n", "а\tB\n"), 5, "again (first on line 4)" },
        { "missing tab", replaceLine(good, "Б\tB\n", "Б B\n"), 5, "no tab" },
        { "missing letters", replaceLine(replaceLine(good, "Б\tB\n", ""), "я\tja\n", ""), 0,
            "2 letters missing: Б я" },
        { "invalid UTF-8", replaceLine(good, "Б\tB\n", "Б\t\xC1\n"), 5, "invalid UTF-8" },
        { "Windows-1251 file", *encodeWindows1251(fromUtf8(good)), 3, "invalid UTF-8" },
        { "empty file", "", 0, "66 letters missing" },
    };
    for (const auto &row : rows) {
        TableFileError error;
        EXPECT_FALSE(parseTableFile(row.text, &error)) << row.name;
        EXPECT_EQ(error.line, row.line) << row.name;
        EXPECT_NE(error.reason.find(row.reason), std::string::npos)
            << row.name << ": " << error.reason;
    }
}

TEST(TableFile, EntriesThatCannotBeWrittenAreRefused)
{
    const Text bad[] = { U"a\nb", U"a\r", Text { 0xDC80 }, Text { 0x110000 } };
    for (const Text &entry : bad) {
        Table t = builtinGostTable();
        t[5] = entry;
        TableFileError error;
        EXPECT_FALSE(formatTableFile(t, &error));
        EXPECT_EQ(error.line, 8); // entry 5 after two comment lines
        EXPECT_NE(error.reason.find("в"), std::string::npos) << error.reason;
    }
}

TEST_F(CliTest, TableFileErrorsAndPrintRoundTrip)
{
    writeFile(file("dup.tsv"), replaceLine(gostTableFile(), "Б\tB\n", "а\tB\n"));
    Result r = run({ "--table-file", file("dup.tsv") }, "x");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err, "lexoria-translit: " + file("dup.tsv") + ":5: letter а again (first on line 4)\n");
    EXPECT_EQ(r.out, "");

    r = run({ "--table-file", file("absent.tsv") }, "x");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lexoria-translit: " + file("absent.tsv") + ": No such file or directory\n");

    // What --print-table writes reads back as the same table and converts alike.
    MemoryStore store;
    store.refuseWrites = true; // the filter only reads its settings
    store.setString(Settings::UserTable, Settings::userTableValueName(0), U"a\tb");
    store.setString(Settings::UserTable, Settings::userTableValueName(1), U"");
    for (const char *table : { "gost", "user" }) {
        const Result printed = run({ "--print-table", "--table", table }, {}, &store);
        ASSERT_EQ(printed.status, 0) << printed.err;
        writeFile(file("printed.tsv"), printed.out);
        const Result again = run({ "--print-table", "--table-file", file("printed.tsv") });
        EXPECT_EQ(again.out, printed.out) << table;
        const std::string sample = "Щука и ёж, район; Аа";
        EXPECT_EQ(run({ "--table-file", file("printed.tsv") }, sample).out,
            run({ "--table", table }, sample, &store).out)
            << table;
    }
    EXPECT_NE(run({ "--print-table", "--table", "user" }, {}, &store).out.find("А\ta\tb\nа\t\n"),
        std::string::npos);
}

// --- Files, errors, exit status ------------------------------------------------

TEST_F(CliTest, FilesAreReadInTurnByTheirByteNames)
{
    const std::string name1251 = file("\xCF\xF0\xE8\xE2\xE5\xF2.txt"); // Привет in 1251
    writeFile(name1251, to1251("Привет\n"));
    writeFile(file("b.txt"), "Жук\n");
    const Result r = run({ name1251, "-", file("b.txt") }, "Щ\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each input keeps its own encoding.
    EXPECT_EQ(r.out, "Privet\nSHH\nZHuk\n");
}

TEST_F(CliTest, UsageErrorsExitWithTwo)
{
    const std::vector<std::string> rows[] = {
        { "--bogus" },
        { "-x" },
        { "--table" },
        { "--table", "latin" },
        { "--encoding", "koi8-u" },
        { "--to-latin", "--to-cyrillic" },
        { "--table", "gost", "--table-file", "t.tsv" },
        { "--print-table", "file.txt" },
        { "--help=yes" },
        { "-o" },
    };
    for (const auto &args : rows) {
        const Result r = run(args, "Жук");
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("Usage: lexoria-translit [OPTION]... [FILE]..."), std::string::npos)
            << args[0] << ": " << r.err;
    }
}

TEST_F(CliTest, HelpAndVersion)
{
    const Result help = run({ "--help" });
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: lexoria-translit", 0), 0u);
    EXPECT_NE(help.out.find("64 MiB"), std::string::npos);
    const Result version = run({ "--version" });
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "lexoria-translit (Lexoria) " LEXORIA_VERSION "\n");
    // Options after -- are files.
    const Result dashed = run({ "--", "--help" });
    EXPECT_EQ(dashed.status, 1);
    EXPECT_EQ(dashed.err, "lexoria-translit: --help: No such file or directory\n");
}

TEST_F(CliTest, FailuresOfTheRealProgram)
{
    writeFile(file("in.txt"), "Жук\n");
    ::mkdir(file("sub").c_str(), 0755);
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        std::string stdoutPath;
        int status;
        std::string message;
    } rows[] = {
        { "converts", { file("in.txt") }, {}, 0, "" },
        { "missing input", { file("absent") }, {}, 1,
            file("absent") + ": No such file or directory" },
        { "directory input", { file("sub") }, {}, 1, file("sub") + ": Is a directory" },
        { "full disk", { file("in.txt") }, "/dev/full", 1,
            "standard output: No space left on device" },
        // As cat: killed by SIGPIPE, without a message.
        { "reader gone", { file("in.txt") }, "closed-pipe", 128 + SIGPIPE, "" },
        { "output folder missing", { "-o", file("no/such/out.txt"), file("in.txt") }, {}, 1,
            file("no/such/out.txt") + ": No such file or directory" },
        { "usage", { "--table" }, {}, 2, "option '--table' needs a value" },
    };
    for (const auto &row : rows) {
        const Result r = runChild(row.args, "", row.stdoutPath);
        EXPECT_EQ(r.status, row.status) << row.name << ": " << r.err;
        if (row.message.empty())
            EXPECT_EQ(r.err, "") << row.name;
        else
            EXPECT_NE(r.err.find("lexoria-translit: " + row.message), std::string::npos)
                << row.name << ": " << r.err;
    }
}

TEST_F(CliTest, AFailedInputAmongOthers)
{
    // As cat: the inputs that can be read are converted in order, each bad
    // one is named once, and the status is 1.
    writeFile(file("a"), "щука\n");
    writeFile(file("b"), "жук\n");
    ::mkdir(file("sub").c_str(), 0755);
    const struct
    {
        const char *name;
        std::string bad;
        std::string reason;
    } rows[] = {
        { "missing", file("absent"), "No such file or directory" },
        { "directory", file("sub"), "Is a directory" },
    };
    for (const auto &row : rows) {
        const Result r = run({ "--table", "gost", file("a"), row.bad, file("b"), file("a") });
        EXPECT_EQ(r.status, 1) << row.name;
        EXPECT_EQ(r.out, "shhuka\nzhuk\nshhuka\n") << row.name;
        EXPECT_EQ(r.err, "lexoria-translit: " + row.bad + ": " + row.reason + "\n") << row.name;
    }
    // Standard output given as "-" is standard output, not a file of that name.
    const Result dash = run({ "--table", "gost", "-o", "-", file("a") });
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, "shhuka\n");
    EXPECT_EQ(readFile(file("-")), "<missing>");
}

TEST_F(CliTest, InAPipelineAsCatIs)
{
    // `| head` closes the pipe early: the filter ends as cat does there (the
    // same status, no message) and the first line got through.
    const std::string script
        = "printf '%s\\n' \"$2\" > \"$3\"; yes \"$2\" | \"$1\" --table gost | "
          "head -n1; echo \"${PIPESTATUS[1]}\"; "
          "yes \"$2\" | cat | head -n1 > /dev/null; echo \"${PIPESTATUS[1]}\"; "
          "\"$1\" --table gost \"$3\" \"$3.missing\" \"$3\" | cat; "
          "echo \"${PIPESTATUS[0]}\"";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        const int out = ::open(file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        execInChild({ "bash", "-c", script, "bash", LEXORIA_TRANSLIT, "щука", file("a") });
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string out = readFile(file("out"));
    // Lines: the first converted line, the filter's status, cat's status,
    // then both conversions of a and the filter's status.
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "shhuka");
    EXPECT_EQ(lines[1], lines[2]) << "the filter ends as cat does";
    EXPECT_EQ(lines[2], std::to_string(128 + SIGPIPE));
    EXPECT_EQ(lines[3], "shhuka");
    EXPECT_EQ(lines[4], "shhuka");
    EXPECT_EQ(lines[5], "1");
    EXPECT_EQ(readFile(file("err")),
        "lexoria-translit: " + file("a") + ".missing: No such file or directory\n");
}

TEST_F(CliTest, MessagesInTheLanguageOfTheLocale)
{
    // The catalogue is found beside the program in the build tree; C.UTF-8
    // with LANGUAGE asks for a language on any machine, whatever locales it
    // has generated.
    std::string table;
    for (const char *letter : { "А", "Б", "В" })
        table += std::string(letter) + "\tx\n";
    writeFile(file("short.table"), table);
    writeFile(file("notab.table"), "А a\n");
    const struct
    {
        const char *language; // LANGUAGE; null: unset
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;
    } rows[] = {
        { nullptr, { "--bogus" }, 2,
            { "lexoria-translit: unknown option '--bogus'",
                "Usage: lexoria-translit [OPTION]... [FILE]...",
                "Try 'lexoria-translit --help' for more information." } },
        { "ru", { "--bogus" }, 2,
            { "lexoria-translit: неизвестный параметр «--bogus»",
                "Использование: lexoria-translit [ПАРАМЕТР]... [ФАЙЛ]...",
                "Подробнее: «lexoria-translit --help»." } },
        { "ru", { "--table-file", file("notab.table") }, 1,
            { "lexoria-translit: " + file("notab.table")
                + ":1: нет табуляции между буквой и её представлением" } },
        { "ru", { "--table-file", file("short.table") }, 1,
            { "lexoria-translit: " + file("short.table") + ": не хватает 63 букв: а б в Г" } },
        { "de", { "--table-file", file("notab.table") }, 1,
            { "lexoria-translit: " + file("notab.table")
                + ":1: no tab between the letter and its representation" } },
    };
    for (const auto &row : rows) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            if (row.language)
                ::setenv("LANGUAGE", row.language, 1);
            else
                ::unsetenv("LANGUAGE");
            std::vector<std::string> argv { LEXORIA_TRANSLIT };
            argv.insert(argv.end(), row.args.begin(), row.args.end());
            execInChild(argv);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string where
            = std::string(row.language ? row.language : "-") + " " + row.args[0];
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.status) << where;
        const std::string err = readFile(file("err"));
        for (const std::string &line : row.lines)
            EXPECT_NE(err.find(line), std::string::npos) << where << ": " << err;
    }
}

TEST_F(CliTest, StopsAfterAFailedWrite)
{
    // The first block that cannot be written ends the run: one message, and
    // neither the rest of the input nor the next (missing) file is read.
    std::string big;
    while (big.size() < 1000000)
        big += "Щука и ёж объезжают район.\n";
    writeFile(file("big.txt"), big);
    for (const char *direction : { "--to-latin", "--to-cyrillic" }) {
        const Result r = runChild({ direction, file("big.txt"), file("absent") }, "", "/dev/full");
        EXPECT_EQ(r.status, 1) << direction;
        EXPECT_EQ(r.err, "lexoria-translit: standard output: No space left on device\n")
            << direction;
    }
}

TEST_F(CliTest, UnreadableInput)
{
    writeFile(file("secret.txt"), "Жук\n");
    ::chmod(file("secret.txt").c_str(), 0);
    std::vector<std::string> prefix;
    if (::getuid() == 0)
        prefix = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
    const Result r = runChild({ file("secret.txt") }, "", file("out-by-nobody"), prefix);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(file("secret.txt") + ": Permission denied"), std::string::npos) << r.err;
}

TEST_F(CliTest, OutputFileIsReplacedOnlyOnSuccess)
{
    writeFile(file("out.txt"), "old contents\n");
    ::chmod(file("out.txt").c_str(), 0640);
    writeFile(file("in.txt"), "Жук\n");
    const auto before = listDir(dir);

    // An input fails after another was converted: nothing of it reaches the file.
    Result r = run({ "-o", file("out.txt"), file("in.txt"), file("absent") });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(file("out.txt")), "old contents\n");
    EXPECT_EQ(listDir(dir), before);

    // The file system refuses the size: the old file stays whole.
    std::string big;
    while (big.size() < 200000)
        big += "Щука и ёж объезжают район.\n";
    writeFile(file("big.txt"), big);
    r = runChild({ "-o", file("out.txt"), file("big.txt") }, "", {}, {}, 100000);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(file("out.txt") + ": File too large"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(file("out.txt")), "old contents\n");
    auto now = listDir(dir);
    now.erase(std::remove(now.begin(), now.end(), "big.txt"), now.end());
    EXPECT_EQ(now, before);

    // Success replaces it and keeps its permissions.
    r = run({ "-o", file("out.txt"), file("in.txt") });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(file("out.txt")), "ZHuk\n");
    struct stat st;
    ASSERT_EQ(::stat(file("out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// --- What -o names --------------------------------------------------------

std::string typeOf(const std::string &path)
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

TEST_F(CliTest, OutputWritesThroughALinkAndKeepsModeAndOwner)
{
    writeFile(file("in.txt"), "Жук\n");
    ::mkdir(file("dotfiles").c_str(), 0755);
    writeFile(file("dotfiles/out.txt"), "old\n");
    ::chmod(file("dotfiles/out.txt").c_str(), 0640);
    ASSERT_EQ(::symlink("dotfiles/out.txt", file("out.txt").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file("dotfiles/out.txt").c_str(), 65534, 65534), 0);
    }

    const Result r = run({ "-o", file("out.txt"), file("in.txt") });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(typeOf(file("out.txt")), "link");
    EXPECT_EQ(readFile(file("dotfiles/out.txt")), "ZHuk\n");
    struct stat st;
    ASSERT_EQ(::stat(file("dotfiles/out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (!root)
        GTEST_SKIP() << "a file of another owner needs root: only the mode was checked";
    EXPECT_EQ(st.st_uid, 65534u);
}

TEST_F(CliTest, OutputToAFifoOrDeviceIsWrittenDirectlyAndStaysWhatItIs)
{
    writeFile(file("in.txt"), "Жук\n");
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    // The reading end is open before the run, so that the run's open finds a
    // reader; what the run wrote waits in the pipe.
    const int readEnd = ::open(file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    const Result r = run({ "-o", file("fifo"), file("in.txt") });
    std::string fromFifo;
    char buf[64];
    for (ssize_t n; (n = ::read(readEnd, buf, sizeof buf)) > 0;)
        fromFifo.append(buf, std::size_t(n));
    ::close(readEnd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fromFifo, "ZHuk\n");
    EXPECT_EQ(typeOf(file("fifo")), "fifo");

    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root: only the FIFO was checked";
    ASSERT_EQ(::mknod(file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const Result dev = run({ "-o", file("null"), file("in.txt") });
    EXPECT_EQ(dev.status, 0) << dev.err;
    EXPECT_EQ(typeOf(file("null")), "device");
    EXPECT_EQ(listDir(dir), (std::vector<std::string> { "fifo", "in.txt", "null" }));
}

TEST_F(CliTest, OutputThatMayNotBeReplacedIsRefused)
{
    writeFile(file("in.txt"), "Жук\n");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = file("socket");
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    Result r = run({ "-o", file("socket"), file("in.txt") });
    ::close(sock);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lexoria-translit: " + file("socket") + ": not a regular file\n");
    EXPECT_EQ(typeOf(file("socket")), "socket");

    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user (setpriv) needs root: only the socket was checked";
    // As an unprivileged user, in a folder everyone may write: the folder's
    // permission alone would let a rename replace these.
    ::chmod(dir.c_str(), 0777);
    const struct
    {
        const char *name;
        uid_t owner;
        mode_t mode;
    } rows[] = {
        { "read-only own file", 65534, 0444 },
        { "another user's file", 0, 0644 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file("out.txt"), "old\n");
        ASSERT_EQ(::chown(file("out.txt").c_str(), row.owner, row.owner), 0);
        ASSERT_EQ(::chmod(file("out.txt").c_str(), row.mode), 0);
        const auto before = listDir(dir);
        r = runChild({ "-o", file("out.txt"), file("in.txt") }, "", file("stdout-of-nobody"),
            { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(file("out.txt") + ": Permission denied"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(file("out.txt")), "old\n");
        struct stat st;
        ASSERT_EQ(::stat(file("out.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, row.owner);
        auto after = listDir(dir);
        after.erase(std::remove(after.begin(), after.end(), "stdout-of-nobody"), after.end());
        EXPECT_EQ(after, before);
        ::unlink(file("stdout-of-nobody").c_str());
    }
}

// The failures every caller of the file-I/O module must survive.
class OutputFault : public CliTest, public ::testing::WithParamInterface<Testing::FileFault>
{
};

TEST_P(OutputFault, OldFileStaysAndTheRunFails)
{
    writeFile(file("in.txt"), "Жук\n");
    writeFile(file("out.txt"), "old contents\n");
    const auto before = listDir(dir);
    Result r;
    {
        Testing::RestoreFileOps restore;
        GetParam().inject(lexoria::Internal::fileOps());
        r = run({ "-o", file("out.txt"), file("in.txt") });
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("lexoria-translit: " + file("out.txt") + ": ", 0), 0u) << r.err;
    EXPECT_EQ(readFile(file("out.txt")), "old contents\n");
    EXPECT_EQ(listDir(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Steps, OutputFault, ::testing::ValuesIn(Testing::fileFaults()),
    [](const auto &info) { return Testing::faultName(info.param); });

TEST_F(CliTest, OutputSyncsTheFileBeforeAndTheFolderAfterTheRename)
{
    writeFile(file("in.txt"), "Жук\n");
    Testing::RestoreFileOps restore;
    Testing::recordFileOps();
    const Result r = run({ "-o", file("out.txt"), file("in.txt") });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Testing::syncedInOrder(Testing::g_fileOpsSeen))
        << ::testing::PrintToString(Testing::g_fileOpsSeen);
    Testing::g_folderSyncError = EIO;
    const Result failed = run({ "-o", file("out.txt"), file("in.txt") });
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "lexoria-translit: " + file("out.txt") + ": Input/output error\n");
}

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

    // A copy of the program alone, one with a module that is not a library,
    // and a link to the real program from a folder without a module.
    const std::string alone = file("alone"), broken = file("broken"), linked = file("linked");
    for (const std::string &d : { alone, broken, linked })
        ::mkdir(d.c_str(), 0700);
    const std::string copy = "cp '" LEXORIA_TRANSLIT "' '" + alone
        + "/' && cp '" LEXORIA_TRANSLIT "' '" + broken + "/'";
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

namespace {

// The whole filter against the reference passes: random tables given as table
// files, inputs over several blocks so that UTF-8 sequences, Latin matches and
// held-back lead bytes meet block boundaries, both encodings, both
// directions, a regular file and a pipe as input.
TEST_F(CliTest, RandomTablesAgreeWithTheReference)
{
    std::mt19937 rng(4711);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const Text latin = U"abcxyzABC\"'` \nč";
    for (int round = 0; round < 24; ++round) {
        Table t;
        for (Text &e : t) {
            const int len = pick(8) == 0 ? 0 : 1 + pick(round % 3 == 0 ? 40 : 3);
            for (int i = 0; i < len; ++i)
                e.push_back(round % 2 ? latin[pick(9)] : latin[pick(int(latin.size()))]);
        }
        // Entries sharing starts and ends, so that passes compete.
        for (int i = 0; i < 8; ++i)
            t[pick(TableSize)] = t[pick(TableSize)] + Text(1, latin[pick(3)]);
        const auto formatted = formatTableFile(t);
        if (!formatted)
            continue;
        writeFile(file("t.tsv"), *formatted);
        Text text;
        while (text.size() < 150000) {
            if (pick(3) == 0)
                text += builtinCyrLetters()[pick(TableSize)];
            else if (pick(2) == 0)
                text.push_back(latin[pick(int(latin.size()))]);
            else
                text += t[pick(TableSize)];
        }
        for (const bool toLatin : { true, false }) {
            Text want = text;
            const Table &cyr = builtinCyrLetters();
            ASSERT_EQ(toLatin ? Reference::CyrToLat(want, cyr, t)
                              : Reference::LatToCyr(want, cyr, t, SortLatOrder(t)),
                ConvertStatus::Done);
            const std::string dirArg = toLatin ? "--to-latin" : "--to-cyrillic";
            const std::vector<std::string> utf8Args
                = { dirArg, "--table-file", file("t.tsv"), "--encoding", "utf-8" };
            EXPECT_EQ(run(utf8Args, toUtf8(text)).out, toUtf8(want)) << round << dirArg;
            EXPECT_EQ(runPiped(utf8Args, toUtf8(text)).out, toUtf8(want)) << round << dirArg;
            const auto in1251 = encodeWindows1251(text);
            const auto want1251 = encodeWindows1251(want);
            if (in1251 && want1251) {
                const std::vector<std::string> args
                    = { dirArg, "--table-file", file("t.tsv"), "--encoding", "windows-1251" };
                EXPECT_EQ(run(args, *in1251).out, *want1251) << round << dirArg;
            }
        }
    }
}

// Large inputs are converted on several threads in jobs; whatever the number
// of threads and the size of a job, the bytes, the messages and the status
// are those of the one-thread route. Random tables (most of them taken by the
// byte route, some not) and random bytes: Cyrillic letters and Latin entries,
// breaks, lead bytes without their second byte and stray bytes, so that jobs
// end inside UTF-8 sequences and inside entries; long stretches without a
// break, so that Latin pieces outgrow a job.
TEST_F(CliTest, ThreadsGiveTheBytesOfOneThread)
{
    std::mt19937 rng(1213);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const Text latin = U"abcxyzABC\"'` č"; // a table file holds no line break
    int byteRoutes = 0, cases = 0, converted = 0;
    for (int round = 0; round < 20; ++round) {
        Table t;
        for (Text &e : t) {
            const int len = pick(8) == 0 ? 0 : 1 + pick(round % 4 == 0 ? 40 : 3);
            for (int i = 0; i < len; ++i)
                e.push_back(latin[pick(round % 2 ? 9 : int(latin.size()))]);
        }
        for (int i = 0; i < 8; ++i)
            t[pick(TableSize)] = t[pick(TableSize)] + Text(1, latin[pick(3)]);
        const auto formatted = formatTableFile(t);
        if (!formatted)
            continue;
        writeFile(file("t.tsv"), *formatted);
        const Converter converter(builtinCyrLetters(), t, SortLatOrder(t));
        for (const bool utf8 : { true, false }) {
            const ByteEncoding enc = utf8 ? ByteEncoding::Utf8 : ByteEncoding::Windows1251;
            std::string bytes;
            // The first 64 KiB are read before any thread starts, from a pipe
            // up to another 64 KiB after them; what comes after goes in jobs.
            const std::size_t size = round % 3 == 0 ? 400000 : 160000;
            while (bytes.size() < size) {
                const int kind = pick(12);
                Text piece;
                if (kind < 4)
                    piece = builtinCyrLetters()[pick(TableSize)];
                else if (kind < 8)
                    piece = t[pick(TableSize)];
                else if (kind < 9)
                    piece = Text(std::size_t(1 + pick(5000)), U'x'); // a long stretch
                if (!piece.empty()) {
                    const auto encoded
                        = utf8 ? std::optional(toUtf8(piece)) : encodeWindows1251(piece);
                    if (encoded)
                        bytes += *encoded;
                } else if (kind == 9) {
                    bytes.push_back(char(0xD0 + pick(2))); // a lead byte alone
                } else if (kind == 10) {
                    bytes.push_back(char(0x80 + pick(0x80))); // any upper byte
                } else {
                    bytes.push_back(" \n."[pick(3)]);
                }
            }
            for (const bool toLatin : { true, false }) {
                byteRoutes += toLatin ? converter.cyrToLatTakesBytes(enc)
                                      : converter.latToCyrTakesBytes(enc);
                ++cases;
                const std::vector<std::string> args = { toLatin ? "--to-latin" : "--to-cyrillic",
                    "--table-file", file("t.tsv"), "--encoding", utf8 ? "utf-8" : "windows-1251" };
                // č has no Windows-1251 byte: some runs fail, and must fail alike.
                const Result one = run(args, bytes, nullptr, 1);
                converted += one.status == 0;
                // Threads from the start, or once 100,000 bytes have gone
                // on one thread (a file: the threads never start), or as
                // the filter chooses.
                const struct
                {
                    unsigned threads;
                    std::size_t jobBytes;
                    std::size_t threadsFrom;
                } rows[] = { { 2, 2, 1 }, { 3, 3, 1 }, { 8, 1021, 1 }, { 2, 4096, 1 }, { 8, 0, 1 },
                    { 3, 1000, 100000 }, { 0, 0, 0 } };
                for (const auto &row : rows) {
                    if (row.jobBytes < 100 && (bytes.size() > 200000 || round % 2))
                        continue; // jobs a few bytes long: some of the smaller inputs show it
                    SCOPED_TRACE(::testing::Message()
                        << "round " << round << (utf8 ? " UTF-8 " : " Windows-1251 ")
                        << (toLatin ? "to Latin" : "to Cyrillic") << ", " << row.threads
                        << " threads, jobs of " << row.jobBytes << " from " << row.threadsFrom);
                    const Result fromFile
                        = run(args, bytes, nullptr, row.threads, row.jobBytes, row.threadsFrom);
                    EXPECT_EQ(fromFile.status, one.status);
                    EXPECT_EQ(fromFile.err, one.err);
                    EXPECT_TRUE(fromFile.out == one.out)
                        << fromFile.out.size() << " bytes, not " << one.out.size();
                    const Result fromPipe
                        = runPiped(args, bytes, row.threads, row.jobBytes, row.threadsFrom);
                    EXPECT_EQ(fromPipe.status, one.status);
                    EXPECT_EQ(fromPipe.err, one.err);
                    EXPECT_TRUE(fromPipe.out == one.out)
                        << fromPipe.out.size() << " bytes, not " << one.out.size();
                }
            }
        }
    }
    // Many of the cases above went the byte route, the one that uses threads.
    EXPECT_GT(cases, 40);
    EXPECT_GE(byteRoutes * 3, cases);
    EXPECT_GE(converted * 3, cases * 2);
}

// A writer that pauses with the pipe still open gets the threads' output of
// all it has written so far, in both directions: all but what the output
// holds back to write in larger pieces (less than one block).
TEST_F(CliTest, ThreadsStreamFromAPipe)
{
    std::string cyr;
    while (cyr.size() < 300000)
        cyr += "привет ";
    std::string lat;
    while (lat.size() < 300000)
        lat += "privet ";
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        std::string input;
        std::string start;
    } rows[] = {
        { "to Latin", { "--table", "gost", "--encoding", "utf-8" }, cyr, "privet privet " },
        { "to Cyrillic", { "--table", "gost", "--to-cyrillic", "--encoding", "utf-8" }, lat,
            "привет привет " },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string whole = run(row.args, row.input, nullptr, 1).out;
        // Threads from the first byte; reading goes on until all but less
        // than one block has come.
        Cli::Streams tuning;
        tuning.threads = 2;
        tuning.threadsFrom = 1;
        const std::string got
            = outputBeforeTheInputEnds(row.args, row.input, whole.size() - 65535, 5000, tuning);
        EXPECT_GT(got.size() + 65536, whole.size());
        EXPECT_EQ(got, whole.substr(0, got.size()));
        EXPECT_EQ(got.substr(0, row.start.size()), row.start);
    }
}

// A writer that pauses with the pipe still open gets all it has written so
// far converted, at once, on every route and with every encoding: the one
// thread's byte route, the route over Text (the code pages of their own),
// detection, and the threads.
TEST_F(CliTest, EveryRouteStreamsAtAPause)
{
    const std::string koi8 = "\xFD\xD5\xCB\xC1\n"; // Щука
    const std::string ibm866 = "\x99\xE3\xAA\xA0\n";
    const std::string utf8 = "Щука\n";
    const std::string latin = "SHHuka\n";
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        std::string input;
        std::string want;
        unsigned threads;
    } rows[] = {
        { "UTF-8 to Latin", { "--encoding", "utf-8" }, utf8, latin, 1 },
        { "Windows-1251 to Latin", { "--encoding", "windows-1251" }, to1251(utf8), latin, 1 },
        { "KOI8-R to Latin", { "--encoding", "koi8-r" }, koi8, latin, 1 },
        { "IBM866 to Latin", { "--encoding", "ibm866" }, ibm866, latin, 1 },
        { "detected UTF-8 to Latin", {}, utf8, latin, 1 },
        { "detected Windows-1251 to Latin", {}, to1251(utf8), latin, 1 },
        { "UTF-8 to Cyrillic", { "--to-cyrillic", "--encoding", "utf-8" }, latin, utf8, 1 },
        { "Windows-1251 to Cyrillic", { "--to-cyrillic", "--encoding", "windows-1251" }, latin,
            to1251(utf8), 1 },
        { "KOI8-R to Cyrillic", { "--to-cyrillic", "--encoding", "koi8-r" }, latin, koi8, 1 },
        { "IBM866 to Cyrillic", { "--to-cyrillic", "--encoding", "ibm866" }, latin, ibm866, 1 },
        { "ASCII, detected, to Cyrillic", { "--to-cyrillic" }, latin, utf8, 1 },
        { "threads to Latin", { "--encoding", "utf-8" }, utf8, latin, 2 },
        { "threads to Cyrillic", { "--to-cyrillic", "--encoding", "utf-8" }, latin, utf8, 2 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = { "--table", "gost" };
        args.insert(args.end(), row.args.begin(), row.args.end());
        Cli::Streams tuning;
        tuning.threads = row.threads;
        tuning.threadsFrom = 1;
        // Generous for a loaded machine; the filter itself waits 2 ms.
        EXPECT_EQ(
            outputBeforeTheInputEnds(args, row.input, row.want.size(), 3000, tuning), row.want);
    }
}

// Workers read a regular file at their own positions; afterwards the input
// stands at its end, as after reading it in turn, for whatever reads next.
TEST_F(CliTest, ThreadsLeaveTheInputReadToItsEnd)
{
    std::string text;
    while (text.size() < 300000)
        text += "Жук и ёж. ";
    writeFile(file("in.txt"), text);
    for (const unsigned threads : { 1u, 4u }) {
        const int in = ::open(file("in.txt").c_str(), O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(
            Cli::runTranslit({ "--table", "gost" }, { in, out, err, threads, 1000, 1 }, nullptr), 0)
            << threads;
        EXPECT_EQ(::lseek(in, 0, SEEK_CUR), off_t(text.size())) << threads;
        for (const int fd : { in, out, err })
            ::close(fd);
    }
}

// Failures in the middle of a threaded run: what was converted before them
// comes out as on one thread, with the same message and status.
TEST_F(CliTest, ThreadsStopWhereOneThreadStops)
{
    std::string longStretch;
    for (int i = 0; i < 40; ++i)
        longStretch += "privet mir\n";
    longStretch += std::string(std::size_t(1) << 21, 'a') + "\nmir\n";
    const Table nested = nestedEntries();
    writeFile(file("nested.tsv"), *formatTableFile(nested));
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        std::string input;
    } rows[] = {
        { "a stretch without a break beyond the limit", { "--table", "gost", "--to-cyrillic" },
            longStretch },
        { "too many matches for the byte route, in jobs and alone",
            { "--table-file", file("nested.tsv"), "--to-cyrillic", "--encoding", "utf-8" },
            [] {
                std::string s;
                for (int i = 0; i < 100; ++i)
                    s += std::string(1500, 'x') + "\n";
                return s + std::string(300000, 'x') + "\n" + std::string(100000, 'y');
            }() },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Result one = run(row.args, row.input, nullptr, 1);
        for (const unsigned threads : { 2u, 8u }) {
            const Result many = run(row.args, row.input, nullptr, threads, 1000, 1);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.err, one.err);
            EXPECT_TRUE(many.out == one.out) << many.out.size() << " bytes, not " << one.out.size();
        }
    }
}

// Peak memory of the real program in a child process, in KiB.
long peakKiB(const std::vector<std::string> &args, const std::string &inputPath)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inputPath.c_str(), O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        std::vector<std::string> argv = { LEXORIA_TRANSLIT };
        argv.insert(argv.end(), args.begin(), args.end());
        execInChild(argv);
    }
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return usage.ru_maxrss;
}

TEST_F(CliTest, HostileTablesStayWithinTheStatedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make the peak "
                    "a figure of the sanitizer, not of the filter";
#endif
    // What --help and the README promise: below about 64 MiB.
    constexpr long BoundKiB = 64 * 1024;
    const struct
    {
        const char *name;
        Table table;
        bool toLatin;
        std::string input;
    } rows[] = {
        { "nested entries over a text of x", nestedEntries(), false,
            [] {
                std::string s;
                // Stretches just short of the longest the filter accepts.
                for (int i = 0; i < 3; ++i)
                    s += std::string(1000000, 'x') + "\n";
                return s;
            }() },
        { "nested entries, stretches that threads take side by side", nestedEntries(), false,
            [] {
                std::string s;
                // Shorter than the pieces converted alone, each on a thread.
                for (int i = 0; i < 64; ++i)
                    s += std::string(100000 + 1000 * i, 'x') + "\n";
                return s;
            }() },
        { "a letter expanded thousands of times",
            [] {
                Table t = builtinGostTable();
                t[0] = Text(2048, U'а'); // А
                t[1] = Text(2047, U'\U0001F600'); // а
                return t;
            }(),
            true, "ААААА\n" },
    };
    for (const auto &row : rows) {
        writeFile(file("t.tsv"), *formatTableFile(row.table));
        writeFile(file("in.txt"), row.input);
        const long kib = peakKiB({ row.toLatin ? "--to-latin" : "--to-cyrillic", "--table-file",
                                     file("t.tsv"), "--encoding", "utf-8" },
            file("in.txt"));
        EXPECT_LT(kib, BoundKiB) << row.name;
        EXPECT_GT(kib, 0) << row.name;
    }
}

} // namespace

namespace {

TEST_F(CliTest, ClosedStandardStreamsAreErrors)
{
    writeFile(file("in.txt"), "Жук\n");
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        int closed; // descriptor closed in the child
        int status;
        std::string message; // on standard error; empty: none
        std::string outFile; // its contents afterwards; "<missing>" if none
    } rows[] = {
        { "output closed", { file("in.txt") }, 1, 1,
            "standard output: not open (the descriptor is closed)", "<missing>" },
        { "help with output closed", { "--help" }, 1, 1, "standard output: not open", "<missing>" },
        { "input closed, output to a file", { "-o", file("out.txt") }, 0, 1,
            "standard input: not open (the descriptor is closed)", "<missing>" },
        { "input closed but not needed", { "-o", file("out.txt"), file("in.txt") }, 0, 0, "",
            "ZHuk\n" },
    };
    for (const auto &row : rows) {
        ::unlink(file("out.txt").c_str());
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(file(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::close(err);
            const int in = ::open(file("in.txt").c_str(), O_RDONLY);
            ::dup2(in, 0);
            ::close(in);
            ::close(row.closed);
            std::vector<std::string> argv = { LEXORIA_TRANSLIT };
            argv.insert(argv.end(), row.args.begin(), row.args.end());
            execInChild(argv);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << row.name;
        EXPECT_EQ(WEXITSTATUS(status), row.status) << row.name;
        const std::string err = readFile(file(".stderr"));
        if (row.message.empty())
            EXPECT_EQ(err, "") << row.name;
        else
            EXPECT_NE(err.find("lexoria-translit: " + row.message), std::string::npos)
                << row.name << ": " << err;
        EXPECT_EQ(readFile(file("out.txt")), row.outFile) << row.name;
    }
}

TEST_F(CliTest, ByteOrderMarks)
{
    const std::string utf8Mark = "\xEF\xBB\xBF";
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out;
        std::string message;
    } rows[] = {
        // Windows-1251 after a UTF-8 mark: the mark is not read as "п»ї".
        { "UTF-8 mark, then Windows-1251", {}, utf8Mark + to1251("Жук"), 0, utf8Mark + "ZHuk", "" },
        { "UTF-8 mark, Windows-1251 chosen", { "--encoding", "windows-1251" },
            utf8Mark + to1251("Жук"), 0, utf8Mark + "ZHuk", "" },
        { "UTF-8 mark, Latin to Windows-1251", { "--to-cyrillic", "--encoding", "windows-1251" },
            utf8Mark + "ZHuk", 0, utf8Mark + to1251("Жук"), "" },
        { "UTF-16 little-endian", {}, "\xFF\xFEZ\0H\0"s, 1, "",
            "standard input: the input is UTF-16 (it starts with a UTF-16 byte-order mark)" },
        { "UTF-16 big-endian", {}, "\xFE\xFF\0Z"s, 1, "", "the input is UTF-16" },
        { "UTF-32 little-endian", {}, "\xFF\xFE\0\0Z\0\0\0"s, 1, "", "the input is UTF-32" },
        { "UTF-32 big-endian", {}, "\0\0\xFE\xFF\0\0\0Z"s, 1, "", "the input is UTF-32" },
        // Chosen on purpose, the same bytes are the Windows-1251 letters яю.
        { "FF FE as Windows-1251", { "--encoding", "windows-1251" }, "\xFF\xFE"s, 0, "jaju", "" },
    };
    for (const auto &row : rows) {
        for (const bool piped : { false, true }) {
            const Result r = piped ? runPiped(row.args, row.input) : run(row.args, row.input);
            EXPECT_EQ(r.status, row.status) << row.name << r.err;
            EXPECT_EQ(r.out, row.out) << row.name;
            if (row.message.empty())
                EXPECT_EQ(r.err, "") << row.name;
            else
                EXPECT_NE(r.err.find(row.message), std::string::npos) << row.name << r.err;
        }
    }
}

} // namespace
