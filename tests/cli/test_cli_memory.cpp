// The filter's peak memory: hostile tables, and large files on the threads.
#include "helper_cli.h"

using namespace lexoria;
using namespace lexoria::Testing;

namespace {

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
    // A context table at its worst: every entry with every context, forms
    // of x that overlap everywhere, and a variant for the word start that is
    // long (written, too long to be read).
    const std::string everyContext = [] {
        ContextTable t;
        for (int k = 0; k < TableSize; ++k) {
            t.plain[std::size_t(k)] = Text(std::size_t(k % 3 + 1), U'x');
            for (int slot = 0; slot < ContextCount; ++slot) {
                const std::string name = slot < 8
                    ? std::vector<std::string> { "start", "end", "after-vowel", "after-consonant",
                          "after-sign", "before-vowel", "before-consonant",
                          "before-sign" }[std::size_t(slot)]
                    : std::string(slot < 8 + 33 ? "after-" : "before-")
                        + toUtf8(builtinCyrLetters()[std::size_t(2 * ((slot - 8) % 33) + 1)]);
                const std::size_t length = slot == 0 ? 8000 : std::size_t(slot % 5 + 1);
                t.variants[std::size_t(k)].push_back(
                    { { *contextByName(name) }, Text(length, U'x') });
            }
        }
        return *formatContextTableFile(t);
    }();
    const struct
    {
        const char *name;
        std::string tableFile;
        bool toLatin;
        std::string input;
    } rows[] = {
        { "every entry with every context, read in words at the limit", everyContext, false,
            [] {
                std::string s;
                while (s.size() < 2000000)
                    s += std::string(4095, 'x') + " " + std::string(7, 'x') + " ";
                return s;
            }() },
        { "every entry with every context, long forms at each word start", everyContext, true,
            [] {
                std::string s;
                for (int i = 0; i < 2000; ++i)
                    s += "а я ";
                return s;
            }() },
        { "nested entries over a text of x", *formatTableFile(nestedEntries()), false,
            [] {
                std::string s;
                // Stretches just short of the longest the filter accepts.
                for (int i = 0; i < 3; ++i)
                    s += std::string(1000000, 'x') + "\n";
                return s;
            }() },
        { "nested entries, stretches that threads take side by side",
            *formatTableFile(nestedEntries()), false,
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
                return *formatTableFile(t);
            }(),
            true, "ААААА\n" },
        { "every entry a run of quotes, read in words at the limit",
            [] {
                Table t;
                for (int i = 0; i < TableSize; ++i)
                    t[i] = Text(std::size_t(i + 1), U'"');
                return *formatTableFile(t);
            }(),
            false,
            [] {
                std::string s;
                // Words just short of those read as they are; each needs
                // the search over every form at every place.
                while (s.size() < 2000000)
                    s += std::string(4095, '"') + " ";
                return s;
            }() },
    };
    for (const auto &row : rows) {
        writeFile(file("t.tsv"), row.tableFile);
        writeFile(file("in.txt"), row.input);
        for (const bool faithful : { false, true }) {
            std::vector<std::string> args = { row.toLatin ? "--to-latin" : "--to-cyrillic",
                "--table-file", file("t.tsv"), "--encoding", "utf-8" };
            if (faithful)
                args.push_back("--faithful");
            const long kib = peakKiB(args, file("in.txt"));
            EXPECT_LT(kib, BoundKiB) << row.name << (faithful ? ", faithful" : "");
            EXPECT_GT(kib, 0) << row.name << (faithful ? ", faithful" : "");
        }
    }
}

TEST_F(CliTest, LargeFilesOnEveryByteRouteStayWithinSixteenMegabytes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make the peak "
                    "a figure of the sanitizer, not of the filter";
#endif
    // What the README promises for the built-in tables at any size: the
    // jobs of a file on the threads are as large as that bound allows. The
    // input is large enough for the threads and Cyrillic letters whose
    // Latin forms are the longest there are, so that every job fills its room.
    constexpr long BoundKiB = 16 * 1024;
    const Text cyrillic = fromUtf8("щщщ щщщ\n");
    const Text latin = fromUtf8("shhshhshh shh\n");
    // Latin with a stretch without a break in every mebibyte, longer than a
    // block, too: the file is then read in turn past each, and at positions
    // again after it.
    const struct
    {
        const char *direction;
        const char *encoding;
        std::string unit;
        bool stretches;
    } rows[] = {
        { "--to-latin", "windows-1251", *encodeWindows1251(cyrillic), false },
        { "--to-latin", "utf-8", encodeUtf8(cyrillic), false },
        { "--to-cyrillic", "windows-1251", *encodeWindows1251(latin), false },
        { "--to-cyrillic", "utf-8", encodeUtf8(latin), false },
        { "--to-cyrillic", "windows-1251", *encodeWindows1251(latin), true },
        { "--to-cyrillic", "utf-8", encodeUtf8(latin), true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message()
            << row.direction << " " << row.encoding << (row.stretches ? ", stretches" : ""));
        // Written a mebibyte at a time: the child starts as a copy of this
        // process, whose own size would count in its peak.
        std::string piece = row.stretches ? std::string(300000, 's') : std::string();
        while (piece.size() < (std::size_t(1) << 20))
            piece += row.unit;
        const int fd = ::open(file("in.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ(::write(fd, piece.data(), piece.size()), ssize_t(piece.size()));
        ::close(fd);
        piece = std::string();
        const long kib = peakKiB(
            { row.direction, "--table", "gost", "--encoding", row.encoding }, file("in.txt"));
        EXPECT_LT(kib, BoundKiB);
        EXPECT_GT(kib, 0);
    }
}

} // namespace
