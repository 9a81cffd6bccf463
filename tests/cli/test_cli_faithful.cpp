// The filter's --faithful: the faithful conversions of the core, whatever the
// blocks an input arrives in, for every table.
#include "cli/translit.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/contextconverter.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace lexoria;

namespace {

struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string drain(int fd)
{
    std::string got;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        got.append(buf, std::size_t(n));
    return got;
}

// In-process over pipes; the input is written `piece` bytes at a time, so
// that blocks end in every kind of place; `eachARead`: each piece only once
// the filter has read the one before, as a slow writer gives them.
Outcome runPiped(const std::vector<std::string> &args, const std::string &input, std::size_t piece,
    bool eachARead = false)
{
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    std::atomic<bool> done = false;
    std::thread feeder([&] {
        for (std::size_t at = 0; at < input.size(); at += piece) {
            const std::string_view part = std::string_view(input).substr(at, piece);
            if (::write(in[1], part.data(), part.size()) != ssize_t(part.size()))
                break;
            int waiting = 0;
            while (eachARead && !done && ::ioctl(in[1], FIONREAD, &waiting) == 0 && waiting > 0)
                std::this_thread::yield();
        }
        ::close(in[1]);
    });
    Outcome r;
    std::thread outReader([&] { r.out = drain(out[0]); });
    std::thread errReader([&] { r.err = drain(err[0]); });
    r.status = Cli::runTranslit(args, { in[0], out[1], err[1], 1 }, nullptr);
    done = true;
    ::close(out[1]);
    ::close(err[1]);
    feeder.join();
    outReader.join();
    errReader.join();
    for (const int fd : { in[0], out[0], err[0] })
        ::close(fd);
    return r;
}

Text sampleText()
{
    const Text para = fromUtf8("Жук ЖУК Щука, объезд, «Ёжик» — в тумане! ДЕНЬ день, подъём\r\n"
                               "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"
                               "Елизово, Советск, веснушчатый, моей\r\n");
    Text t;
    while (t.size() < 200000)
        t += para;
    return t;
}

TEST(CliFaithful, EveryTableBothWaysAsTheCoreConvertsIt)
{
    // The user table is read from the settings; a table file stands for it
    // in the test below.
    std::vector<std::string> names = { "gost" };
    for (const PresetTable &p : presetTables())
        names.emplace_back(p.name);
    const Text cyrillic = sampleText();
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        // A table with variants for contexts goes its own way, which the
        // filter's blocks must not change either: a letter's form depends on
        // the letters before and after it.
        const ContextTable table
            = name == "gost" ? ContextTable { builtinGostTable(), {} } : *presetContextTable(name);
        std::unique_ptr<TextRoute> route;
        if (table.hasVariants())
            route = std::make_unique<ContextConverter>(table, true);
        else
            route = std::make_unique<FaithfulConverter>(builtinCyrLetters(), table.plain);
        const TextRoute &faithful = *route;
        Text latin = cyrillic;
        ASSERT_EQ(faithful.cyrToLat(latin), ConvertStatus::Done);
        Text back = latin;
        faithful.latToCyr(back);
        for (const std::size_t piece : { std::size_t(1) << 16, std::size_t(4093) }) {
            std::vector<std::string> args = { "--table", name };
            args.push_back("--faithful");
            const Outcome toLatin = runPiped(args, toUtf8(cyrillic), piece);
            EXPECT_EQ(toLatin.status, 0) << toLatin.err;
            EXPECT_TRUE(toLatin.out == toUtf8(latin));
            args.push_back("--to-cyrillic");
            const Outcome toCyrillic = runPiped(args, toUtf8(latin), piece);
            EXPECT_EQ(toCyrillic.status, 0) << toCyrillic.err;
            EXPECT_TRUE(toCyrillic.out == toUtf8(back));
        }
    }
}

// A word that comes in more reads than two, from a slow writer, is still
// converted as a whole: its letters wait for the rest of it, also those that
// came in a read of their own before. (Cut before its last letter, a BGN/PCGN
// е after a consonant became the ye of a word's start.)
TEST(CliFaithful, AWordInManyReadsKeepsTheFormsOfItsLetters)
{
    const Text cyrillic = fromUtf8("Советск веснушчатый, Елизово\n");
    for (const char *name : { "bgn", "gost" }) {
        SCOPED_TRACE(name);
        const ContextTable table = std::string_view(name) == "gost"
            ? ContextTable { builtinGostTable(), {} }
            : *presetContextTable(name);
        std::unique_ptr<TextRoute> route;
        if (table.hasVariants())
            route = std::make_unique<ContextConverter>(table, true);
        else
            route = std::make_unique<FaithfulConverter>(builtinCyrLetters(), table.plain);
        Text latin = cyrillic;
        ASSERT_EQ(route->cyrToLat(latin), ConvertStatus::Done);
        for (const std::size_t piece : { 1, 2, 3, 5 }) {
            const Outcome r
                = runPiped({ "--table", name, "--faithful" }, toUtf8(cyrillic), piece, true);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, toUtf8(latin)) << piece << " bytes a read";
        }
    }
}

TEST(CliFaithful, TheWordsOfTheExample)
{
    const Outcome r = runPiped({ "--table", "gost", "--faithful", "--to-cyrillic" },
        "den' ob\"ezd \"slovo\" rajjon\n", 4096);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "день объезд \"слово\" район\n");
    const Outcome old
        = runPiped({ "--table", "gost", "--to-cyrillic" }, "den' ob\"ezd \"slovo\" rajjon\n", 4096);
    EXPECT_EQ(old.out, "денЬ обЪезд ЪсловоЪ раjён\n");
    const Outcome capitals = runPiped({ "--table", "gost", "--faithful" }, "Жук ЖУК\n", 4096);
    EXPECT_EQ(capitals.out, "Zhuk ZHUK\n");
}

TEST(CliFaithful, Windows1251AndTheUserTableFromAFile)
{
    char tmpl[] = "/tmp/test_cli_faithful.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/user.table";
    {
        // The initial user table, written as a table file.
        std::string file;
        const Table &user = builtinDefaultUserTable();
        for (int k = 0; k < TableSize; ++k)
            file += toUtf8(builtinCyrLetters()[k]) + "\t" + toUtf8(user[k]) + "\n";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::write(fd, file.data(), file.size()), ssize_t(file.size()));
        ::close(fd);
    }
    const FaithfulConverter faithful(builtinCyrLetters(), builtinDefaultUserTable());
    const Text cyrillic = sampleText();
    Text latin = cyrillic;
    faithful.cyrToLat(latin);
    Text back = latin;
    faithful.latToCyr(back);
    const Outcome r = runPiped(
        { "--table-file", path, "--faithful", "--to-cyrillic", "--encoding", "windows-1251" },
        *encodeWindows1251(latin), 1000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == *encodeWindows1251(back));
    ::unlink(path.c_str());
    ::rmdir(tmpl);
}

} // namespace
