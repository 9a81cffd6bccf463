// The filter's conversion: both directions and encodings, detection, blocks,
// tables by name and from files, byte-order marks.
#include "helper_cli.h"

#include "cli/detect.h"
#include "lexoria/core/textformat.h"

using namespace lexoria;
using namespace lexoria::Testing;
using namespace std::string_literals;

namespace {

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

TEST(Detection, FastUtf8CheckAgreesWithTheCoreOnEveryFault)
{
    // The check goes sixteen bytes at a time over ASCII and two-byte
    // sequences: every kind of byte at every place of such a group, in
    // Russian UTF-8 text, must be judged as the core judges it.
    std::mt19937 rng(2222);
    const std::string pieces[] = { "Щ", "ё", "a", " ", "\n", "—", "«", "😀", "\xC2\xA0" };
    int invalid = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        const std::size_t length = rng() % 80;
        while (s.size() < length)
            s += pieces[rng() % std::size(pieces)];
        if (round % 3 != 0 && !s.empty())
            s[rng() % s.size()] = char(rng() % 256);
        if (round % 5 == 0 && !s.empty())
            s.resize(rng() % s.size()); // a sequence cut at the end
        const bool want = isValidUtf8(s);
        invalid += !want;
        ASSERT_EQ(lexoria::Cli::Internal::validUtf8(s), want) << round << ": " << s;
    }
    EXPECT_GT(invalid, 500);
    EXPECT_LT(invalid, 2900);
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
        // Neither is UTF-8: a sequence that the input's end cuts, and a lead
        // byte (C0, C1) that only an overlong sequence has.
        { "a sequence cut at the end of the input", "zhuk\xD1", to1251("жук") + "\xD1" },
        { "a C1 lead", "zhuk\xC1\xBF", to1251("жук") + "\xC1\xBF" },
        { "a C0 lead", "zhuk\xC0\x80", to1251("жук") + "\xC0\x80" },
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

    // An entry that is not ASCII takes Latin to Cyrillic over Text, where a
    // UTF-8 sequence that a block cuts waits for its end: here the first
    // block ends after the first byte of a č.
    Table accented = builtinGostTable();
    accented[49] = U"č"; // ч
    writeFile(file("accented.tsv"), *formatTableFile(accented));
    const Text cut = Text(65535, U' ') + U"č čč";
    EXPECT_EQ(run({ "--to-cyrillic", "--table-file", file("accented.tsv"), "--encoding", "utf-8" },
                  toUtf8(cut))
                  .out,
        toUtf8(Text(65535, U' ') + U"ч чч"));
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
        // The message names every encoding that --encoding takes besides auto
        // (each reads these bytes: see below).
        { "UTF-16 little-endian", {}, "\xFF\xFEZ\0H\0"s, 1, "",
            "standard input: the input is UTF-16 (it starts with a UTF-16 byte-order mark); "
            "only UTF-8, Windows-1251, KOI8-R and IBM866 can be read\n" },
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
    // Named, each of them reads the marked bytes as its own text.
    for (const char *encoding : { "utf-8", "windows-1251", "koi8-r", "ibm866" }) {
        const Result r = run({ "--encoding", encoding }, "\xFF\xFE.\0"s);
        EXPECT_EQ(r.status, 0) << encoding << r.err;
        EXPECT_EQ(r.err, "") << encoding;
    }
}

// The filter takes each encoding by its names, letter case ignored, and its
// help says what --encoding takes; both written out here, so that a row lost
// or renamed in the core fails.
TEST_F(CliTest, EncodingsAreTakenByTheirNamesAndTheHelpNamesThem)
{
    const Result help = run({ "--help" });
    EXPECT_NE(
        help.out.find("  --encoding auto|windows-1251|utf-8|koi8-r|ibm866\n"
                      "                        how the input is encoded; auto (the default) takes\n"
                      "                        input that is valid UTF-8 (with or without a byte\n"
                      "                        order mark) as UTF-8 and anything else as\n"
                      "                        Windows-1251; KOI8-R and IBM866 (DOS) are never\n"
                      "                        guessed, only named; the output keeps the input's\n"
                      "                        encoding\n"
                      "  -o, --output FILE "),
        std::string::npos)
        << help.out;
    // "Щ" in each encoding.
    const struct
    {
        const char *name;
        std::string bytes;
    } rows[] = {
        { "auto", "\xD0\xA9" },
        { "utf-8", "\xD0\xA9" },
        { "UTF8", "\xD0\xA9" },
        { "windows-1251", "\xD9" },
        { "cp1251", "\xD9" },
        { "koi8-r", "\xFD" },
        { "Koi8R", "\xFD" },
        { "ibm866", "\x99" },
        { "cp866", "\x99" },
        { "DOS", "\x99" },
    };
    for (const auto &row : rows) {
        const Result r = run({ "--table", "gost", "--encoding", row.name }, row.bytes + "\n");
        EXPECT_EQ(r.status, 0) << row.name << ": " << r.err;
        EXPECT_EQ(r.out, "SHH\n") << row.name;
    }
}

} // namespace
