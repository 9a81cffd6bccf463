#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace lexoria;

namespace {

Text u(const char *utf8)
{
    return fromUtf8(utf8);
}

struct ReplaceCase
{
    const char *text, *search, *replacement, *expected;
    int count;
};

void PrintTo(const ReplaceCase &c, std::ostream *os)
{
    *os << '"' << c.text << "\" /" << c.search << "/ -> \"" << c.expected << '"';
}

class ReplaceAllTest : public testing::TestWithParam<ReplaceCase>
{
};

TEST_P(ReplaceAllTest, ReplacesLeftmostNonOverlapping)
{
    const ReplaceCase c = GetParam();
    Text t = u(c.text);
    EXPECT_EQ(ReplaceAll(t, u(c.search), u(c.replacement)), c.count);
    EXPECT_EQ(t, u(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Examples, ReplaceAllTest,
    testing::Values(ReplaceCase { "xxx", "xx", "y", "yx", 1 },
        ReplaceCase { "xx", "x", "xx", "xxxx", 2 }, ReplaceCase { "axbxc", "x", "", "abc", 2 },
        ReplaceCase { "abc", "", "y", "abc", 0 }, ReplaceCase { "abc", "B", "y", "abc", 0 },
        ReplaceCase { "", "a", "b", "", 0 }));

Converter gostConverter()
{
    return Converter(builtinCyrLetters(), builtinGostTable(), SortLatOrder(builtinGostTable()));
}

Converter converterFor(const Table &t)
{
    return Converter(builtinCyrLetters(), t, SortLatOrder(t));
}

struct Worked
{
    bool toLatin;
    const char *before, *after;
};

void PrintTo(const Worked &w, std::ostream *os)
{
    *os << (w.toLatin ? "to Latin " : "to Cyrillic ") << '"' << w.before << '"';
}

class GostWorkedExamples : public testing::TestWithParam<Worked>
{
};

TEST_P(GostWorkedExamples, ProductionAndReferenceAgree)
{
    const Worked w = GetParam();
    const Table &gost = builtinGostTable();
    Text fast = u(w.before);
    Text ref = fast;
    const Converter c = gostConverter();
    if (w.toLatin) {
        ASSERT_EQ(c.cyrToLat(fast), ConvertStatus::Done);
        Reference::CyrToLat(ref, builtinCyrLetters(), gost);
    } else {
        ASSERT_EQ(c.latToCyr(fast), ConvertStatus::Done);
        Reference::LatToCyr(ref, builtinCyrLetters(), gost, SortLatOrder(gost));
    }
    EXPECT_EQ(toUtf8(fast), w.after);
    EXPECT_EQ(toUtf8(ref), w.after);
}

INSTANTIATE_TEST_SUITE_P(Table, GostWorkedExamples,
    testing::Values(Worked { true, "Жук", "ZHuk" }, Worked { true, "Щука", "SHHuka" },
        Worked { true, "ЁЖИК", "JOZHIK" }, Worked { true, "объезд", "ob\"ezd" },
        Worked { true, "Hello, мир", "Hello, mir" }, Worked { false, "ZHuk", "Жук" },
        Worked { false, "zhuk", "жук" }, Worked { false, "SHHuka", "Щука" },
        Worked { false, "SHHH", "ЩH" }, Worked { false, "SHSH", "ШШ" },
        Worked { false, "Zh", "Зh" }, Worked { false, "Shh", "Сhh" }, Worked { false, "JJA", "ЙА" },
        Worked { false, "rajjon", "раjён" }, Worked { false, "ob\"ezd", "обЪезд" },
        Worked { false, "Hello, мир", "Hелло, мир" }, Worked { false, "jjo", "jё" },
        Worked { true, "", "" }, Worked { false, "", "" }));

TEST(LatOrder, GostAndInitialUserTables)
{
    const std::vector<int> gost
        = { 52, 53, 12, 13, 14, 15, 20, 21, 44, 45, 48, 49, 50, 51, 60, 61, 62, 63, 64, 65, 6, 7,
              22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
              43, 8, 9, 46, 47, 10, 11, 2, 3, 0, 1, 54, 55, 56, 57, 58, 59, 4, 5, 16, 17, 18, 19 };
    const std::vector<int> user
        = { 52, 53, 12, 13, 14, 15, 48, 49, 50, 51, 54, 55, 56, 57, 60, 61, 62, 63, 64, 65, 20, 21,
              22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
              43, 44, 45, 46, 47, 6, 7, 8, 9, 0, 1, 10, 11, 2, 3, 58, 59, 4, 5, 16, 17, 18, 19 };
    const PassOrder g = SortLatOrder(builtinGostTable());
    const PassOrder d = SortLatOrder(builtinDefaultUserTable());
    EXPECT_EQ(std::vector<int>(g.begin(), g.end()), gost);
    EXPECT_EQ(std::vector<int>(d.begin(), d.end()), user);
}

TEST(Tables, LetterPlacesAndNotableEntries)
{
    const Table &cyr = builtinCyrLetters();
    EXPECT_EQ(cyr[12], U"Ё");
    EXPECT_EQ(cyr[13], U"ё");
    EXPECT_EQ(cyr[14], U"Ж");
    EXPECT_EQ(unicodeToWindows1251(cyr[12][0]), 0xA8);
    EXPECT_EQ(unicodeToWindows1251(cyr[13][0]), 0xB8);
    EXPECT_EQ(unicodeToWindows1251(cyr[14][0]), 0xC6);
    for (int i = 0; i < TableSize; ++i) {
        ASSERT_EQ(cyr[i].size(), 1u);
        EXPECT_EQ(letterIndex(cyr[i][0]), i) << "letter " << i;
    }
    // Other Cyrillic letters of the code page are no table letters.
    for (const unsigned char b : { 0xAF, 0xB3, 0xA1, 0x80, 0xBC })
        EXPECT_EQ(letterIndex(windows1251ToUnicode(b)), -1) << int(b);

    const Table &gost = builtinGostTable();
    const Table &user = builtinDefaultUserTable();
    EXPECT_EQ(gost[52], U"SHH");
    EXPECT_EQ(gost[53], U"shh");
    EXPECT_EQ(gost[54], U"\"");
    EXPECT_EQ(gost[55], U"\"");
    EXPECT_EQ(gost[58], U"'");
    EXPECT_EQ(gost[59], U"'");
    EXPECT_EQ(user[20], U"Y");
    EXPECT_EQ(user[56], U"YI");
    // The two tables differ in rows 7, 11, 23, 27..33 only.
    for (int i = 0; i < TableSize; ++i) {
        const int row = i / 2 + 1;
        const bool differs = row == 7 || row == 11 || row == 23 || row >= 27;
        EXPECT_EQ(gost[i] != user[i], differs) << "index " << i;
    }
}

TEST(Conversion, RoundTripLosesWhatTheTableCannotTell)
{
    const Converter c = gostConverter();
    struct Case
    {
        const char *word, *back;
    } cases[] = { { "день", "денЬ" }, { "объезд", "обЪезд" }, { "район", "раjён" },
        { "Москва Moskva", "Москва Москва" }, { "щука", "щука" } };
    for (const Case &k : cases) {
        Text t = u(k.word);
        ASSERT_EQ(c.cyrToLat(t), ConvertStatus::Done) << k.word;
        ASSERT_EQ(c.latToCyr(t), ConvertStatus::Done) << k.word;
        EXPECT_EQ(toUtf8(t), k.back) << k.word;
    }
}

TEST(Conversion, InitialUserTableDigraphsAndCase)
{
    const Converter c = converterFor(builtinDefaultUserTable());
    Text a = u("yod"), b = u("Yod");
    c.latToCyr(a);
    c.latToCyr(b);
    EXPECT_EQ(toUtf8(a), "ёд");
    EXPECT_EQ(toUtf8(b), "Йод");
}

TEST(Conversion, PureTextsOfTheOtherScriptAreUnchanged)
{
    for (const Table *t : { &builtinGostTable(), &builtinDefaultUserTable() }) {
        const Converter c = converterFor(*t);
        Text latin = u("The quick brown fox, 1234!\r\n");
        const Text latinBefore = latin;
        c.cyrToLat(latin);
        EXPECT_EQ(latin, latinBefore);
        Text cyr = u("Съешь же ещё этих мягких булок\r\nЁЖ");
        const Text cyrBefore = cyr;
        c.latToCyr(cyr);
        EXPECT_EQ(cyr, cyrBefore);
    }
}

TEST(Conversion, UserTableSpecialEntries)
{
    Table t = builtinDefaultUserTable();
    t[0] = U"AA"; // longer than in the initial table
    t[2] = U""; // Б deleted
    t[4] = U"v"; // В shares в's representation
    t[6] = U"Б"; // Г becomes Б, which the later pass for Б (index 2) never sees
    t[8] = U"Еd"; // Д contains a letter converted again by a later pass
    const Converter c = converterFor(t);
    Text cyr = u("АБВвГД");
    ASSERT_EQ(c.cyrToLat(cyr), ConvertStatus::Done);
    EXPECT_EQ(toUtf8(cyr), "AAvvБEd");
    Text lat = u("AAvB");
    c.latToCyr(lat);
    // AA is one two-byte entry, replaced before the one-byte A; of the equal
    // entries only the earlier pass ever matches, and the exchanges of the
    // ordering leave В's pass (place 54) before в's (place 55); no entry
    // gives Б back.
    EXPECT_EQ(toUtf8(lat), "АВB");
}

TEST(Conversion, SelfContainingEntryEndsAfterOnePass)
{
    Table t = builtinGostTable();
    t[1] = U"аа"; // а -> аа: inserted text is never searched again
    const Converter c = converterFor(t);
    Text s = u("ааб");
    ASSERT_EQ(c.cyrToLat(s), ConvertStatus::Done);
    EXPECT_EQ(toUtf8(s), "ааааb");
}

TEST(Conversion, ExponentialTableIsRefusedAndLeavesTheText)
{
    // Each letter doubles into the next one: А gives 2^65 characters.
    Table t;
    const Table &cyr = builtinCyrLetters();
    for (int i = 0; i < TableSize; ++i)
        t[i] = i + 1 < TableSize ? cyr[i + 1] + cyr[i + 1] : Text(U"x");
    const Converter c = converterFor(t);
    Text s = u("xА");
    EXPECT_EQ(c.cyrToLat(s), ConvertStatus::TooLarge);
    EXPECT_EQ(s, u("xА"));
    Text ref = s;
    EXPECT_EQ(Reference::CyrToLat(ref, cyr, t), ConvertStatus::TooLarge);
    EXPECT_EQ(ref, s);
    // A letter late in the chain stays convertible: я gives one x, Я two.
    Text late = u("Яя");
    EXPECT_EQ(c.cyrToLat(late), ConvertStatus::Done);
    EXPECT_EQ(toUtf8(late), "xxx");
}

TEST(Conversion, LargeTextWithinTheBoundConverts)
{
    // 64 Mi characters of Щ grow threefold and still convert.
    Text big(std::size_t(64) << 20, U'Щ');
    const Converter c = gostConverter();
    ASSERT_EQ(c.cyrToLat(big), ConvertStatus::Done);
    ASSERT_EQ(big.size(), std::size_t(192) << 20);
    EXPECT_EQ(big.substr(0, 6), U"SHHSHH");
}

// Runs `f` in a child process and returns its exit status: for conversions
// that need a GiB or more, so that the memory goes back at once.
template<typename F>
int inChild(F f)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        _exit(f());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Conversion, ResultOfExactlyTheBoundConverts)
{
    // а gives 4,096 characters, so 65,536 of them give exactly MaxTextLength
    // (a GiB of code points); one more character is one too many.
    static_assert(MaxTextLength == std::size_t(65536) * 4096);
    Table t = builtinGostTable();
    t[1] = Text(4096, U'a');
    const Converter c = converterFor(t);
    const struct
    {
        const char *name;
        std::size_t extra; // characters past the bound
        int status; // 0: converted to the expected text; 1: refused, text kept
    } rows[] = {
        { "exactly the bound", 0, 0 },
        { "one past the bound", 1, 1 },
    };
    for (const auto &row : rows) {
        const int status = inChild([&] {
            Text s(65536, U'а');
            s.append(row.extra, U'b');
            const Text before = s;
            const ConvertStatus r = c.cyrToLat(s);
            if (r == ConvertStatus::TooLarge)
                return s == before ? 1 : 3;
            const bool right = s.size() == MaxTextLength + row.extra
                && s.find_first_not_of(U'a') == (row.extra ? MaxTextLength : Text::npos);
            return right ? 0 : 2;
        });
        EXPECT_EQ(status, row.status) << row.name;
    }
}

TEST(Conversion, LatinBreaksAreCharactersOfNoEntry)
{
    const Converter c = gostConverter();
    EXPECT_TRUE(c.isLatBreak(U' '));
    EXPECT_TRUE(c.isLatBreak(U'\n'));
    EXPECT_TRUE(c.isLatBreak(U'q'));
    EXPECT_FALSE(c.isLatBreak(U'S'));
    EXPECT_FALSE(c.isLatBreak(U'"'));
}

} // namespace

// The vector forms are chosen by the processor's own answers; they agree
// with the compiler's reading of the same features.
TEST(ByteRoutes, VectorFormsAreThoseTheProcessorHas)
{
#if defined(__x86_64__) && !defined(_WIN32)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f")
        && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")
        && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2");
    EXPECT_EQ(byteRoutesAvailable(ByteRoutes::Avx2), avx2);
    EXPECT_EQ(byteRoutesAvailable(ByteRoutes::Avx512), avx512);
#else
    GTEST_SKIP() << "no AVX forms in this build";
#endif
}
