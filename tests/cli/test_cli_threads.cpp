// The filter against the reference on random tables, and its threads: the
// bytes of one thread, streaming, failures.
#include "helper_cli.h"

using namespace lexoria;
using namespace lexoria::Testing;
using namespace std::string_literals;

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
        // The output of a run whose conversion cannot be written: the bytes
        // of the converted text up to its first character that the encoding
        // lacks.
        std::string failedOutput;
        const auto convertedBeforeFailure
            = [&](const std::string &in, bool utf8, bool toLatin) -> const std::string & {
            Text text = utf8 ? decodeUtf8(in) : decodeWindows1251(in);
            if ((toLatin ? converter.cyrToLat(text) : converter.latToCyr(text))
                != ConvertStatus::Done)
                text.clear();
            std::size_t bad = text.size();
            if (!utf8)
                encodeWindows1251(text, &bad);
            failedOutput = utf8 ? toUtf8(TextView(text).substr(0, bad))
                                : *encodeWindows1251(TextView(text).substr(0, bad));
            return failedOutput;
        };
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
                    if (one.status == 0) {
                        EXPECT_TRUE(fromPipe.out == one.out)
                            << fromPipe.out.size() << " bytes, not " << one.out.size();
                    } else {
                        // A pipe that pauses gets what was converted so far:
                        // a run that fails may have written part of the
                        // conversion before the failure, never more.
                        const std::string &before = convertedBeforeFailure(bytes, utf8, toLatin);
                        EXPECT_TRUE(fromPipe.out.size() <= before.size()
                            && before.compare(0, fromPipe.out.size(), fromPipe.out) == 0)
                            << fromPipe.out.size() << " bytes, of " << before.size();
                    }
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

// A read that fails in the middle of a threaded run: what was read before it
// is converted and written as on one thread, nothing after it, with the
// same message and status.
TEST_F(CliTest, ThreadsStopAtAFailedReadWhereOneThreadStops)
{
    Testing::RestoreFileOps restore;
    ::signal(SIGPIPE, SIG_IGN);
    std::string cyr, lat;
    while (cyr.size() < 300000)
        cyr += "ж";
    while (lat.size() < 300000)
        lat += "zhuk ";
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        const std::string &input;
        bool piped;
        bool toLatin;
    } rows[] = {
        { "to Latin from a file, workers reading at positions",
            { "--table", "gost", "--encoding", "utf-8" }, cyr, false, true },
        { "to Cyrillic from a file, read in turn",
            { "--table", "gost", "--to-cyrillic", "--encoding", "utf-8" }, lat, false, false },
        { "to Latin from a pipe", { "--table", "gost", "--encoding", "utf-8" }, cyr, true, true },
        { "to Cyrillic from a pipe", { "--table", "gost", "--to-cyrillic", "--encoding", "utf-8" },
            lat, true, false },
    };
    // After the first block, which one thread reads: on a job's edge, and in
    // the middle of one just after a Cyrillic letter's first byte.
    for (const long long failFrom : { 65536 + 50 * 1000, 65536 + 50 * 1000 + 501 })
        for (const auto &row : rows) {
            const auto runFailing = [&](unsigned threads) {
                int fds[2] = { -1, -1 };
                std::thread feeder;
                if (row.piped) {
                    EXPECT_EQ(::pipe(fds), 0);
                    feeder = std::thread([&] {
                        writeAllOf(fds[1], row.input, 4096);
                        ::close(fds[1]);
                    });
                } else {
                    writeFile(file("in.txt"), row.input);
                }
                const int in = row.piped ? fds[0] : ::open(file("in.txt").c_str(), O_RDONLY);
                const int out = ::open(file("out.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
                const int err = ::open(file("err.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
                Testing::failReadsFrom(in, failFrom);
                Result r;
                r.status = Cli::runTranslit(row.args, { in, out, err, threads, 1000, 1 }, nullptr);
                Internal::fileOps() = Internal::systemFileOps();
                for (const int fd : { in, out, err })
                    ::close(fd);
                if (feeder.joinable())
                    feeder.join();
                r.out = readFile(file("out.txt"));
                r.err = readFile(file("err.txt"));
                return r;
            };
            SCOPED_TRACE(::testing::Message() << row.name << ", failing from " << failFrom);
            const Result one = runFailing(1);
            EXPECT_EQ(one.status, 1);
            EXPECT_NE(one.err.find(std::strerror(EIO)), std::string::npos) << one.err;
            // Everything before the failure that could be converted came out:
            // Cyrillic but a letter's first byte, Latin up to its last break.
            const std::size_t readable = row.toLatin
                ? std::size_t(failFrom) - (failFrom % 2 == 1)
                : row.input.rfind(' ', std::size_t(failFrom) - 1) + 1;
            EXPECT_TRUE(one.out == run(row.args, row.input.substr(0, readable), nullptr, 1).out)
                << one.out.size() << " bytes";
            // Whether jobs are still under way when the read fails is a matter
            // of timing: several runs.
            for (const unsigned threads : { 2u, 4u, 2u, 4u, 2u, 4u, 2u, 4u }) {
                const Result many = runFailing(threads);
                EXPECT_EQ(many.status, one.status) << threads;
                EXPECT_EQ(many.err, one.err) << threads;
                EXPECT_TRUE(many.out == one.out) << threads << " threads: " << many.out.size()
                                                 << " bytes, not " << one.out.size();
            }
        }
}

// Threads that read a Latin file at their own positions cut it only after a
// break byte near each block's edge; a stretch without one there longer
// than they look back, or longer than a block, and the rest of the file is
// read in turn. The bytes are those of one thread whatever the stretches.
TEST_F(CliTest, LatinBlocksMeetStretchesWithoutABreak)
{
    const std::size_t job = 20000; // larger than the look-back of 8 KiB
    for (const std::size_t stretch : { 100, 8191, 8192, 8193, 19999, 20000, 45000 }) {
        for (const std::size_t at : { job - 50, 3 * job - stretch / 2, 5 * job + 1 }) {
            std::string text;
            while (text.size() < at)
                text += "privet, mir! ";
            text.resize(at);
            text += std::string(stretch, 'x');
            while (text.size() < 9 * job)
                text += "shhuka zhuk\n";
            for (const char *encoding : { "utf-8", "windows-1251" }) {
                SCOPED_TRACE(::testing::Message()
                    << stretch << " bytes without a break at " << at << ", " << encoding);
                const std::vector<std::string> args
                    = { "--table", "gost", "--to-cyrillic", "--encoding", encoding };
                const Result one = run(args, text, nullptr, 1);
                ASSERT_EQ(one.status, 0);
                const Result many = run(args, text, nullptr, 3, job, 1);
                EXPECT_EQ(many.status, 0);
                EXPECT_TRUE(many.out == one.out)
                    << many.out.size() << " bytes, not " << one.out.size();
            }
        }
    }
    // Read in turn past a stretch (for more than the longest one allowed),
    // then at positions again: stretches on both sides of that change, and
    // one where the positions begin again; each longer than a block and the
    // look-back, so that it holds a whole window before a block's edge.
    std::string text;
    const std::size_t reads = (std::size_t(1) << 20) + 2 * job; // read in turn, at least
    for (const std::size_t at :
        { 3 * job - 4000, 3 * job + reads - 30000, 3 * job + reads + 3 * job - 3000, 2 * reads }) {
        while (text.size() < at)
            text += "privet, mir! ";
        text += std::string(job + 9000, 'a');
    }
    while (text.size() < 2 * reads + 9 * job)
        text += "shhuka zhuk\n";
    const std::vector<std::string> args
        = { "--table", "gost", "--to-cyrillic", "--encoding", "utf-8" };
    const Result one = run(args, text, nullptr, 1);
    ASSERT_EQ(one.status, 0);
    const Result many = run(args, text, nullptr, 3, job, 1);
    EXPECT_EQ(many.status, 0);
    EXPECT_TRUE(many.out == one.out) << many.out.size() << " bytes, not " << one.out.size();
}

// A Cyrillic letter's first byte that ends the input has no second to wait
// for: it passes as it is, on every route.
TEST_F(CliTest, LeadByteAtTheVeryEndPasses)
{
    std::string cyr;
    while (cyr.size() < 200000)
        cyr += "привет ";
    const std::vector<std::string> args = { "--table", "gost", "--encoding", "utf-8" };
    for (const std::string &input : { cyr + "\xD0", cyr + "ж\xD1", std::string("\xD0") }) {
        const Result one = run(args, input, nullptr, 1);
        ASSERT_EQ(one.status, 0);
        ASSERT_FALSE(one.out.empty());
        EXPECT_EQ(one.out.back(), input.back());
        for (const unsigned threads : { 2u, 4u }) {
            SCOPED_TRACE(
                ::testing::Message() << input.size() << " bytes, " << threads << " threads");
            const Result fromFile = run(args, input, nullptr, threads, 1000, 1);
            EXPECT_EQ(fromFile.status, 0);
            EXPECT_TRUE(fromFile.out == one.out)
                << fromFile.out.size() << " bytes, not " << one.out.size();
            const Result fromPipe = runPiped(args, input, threads, 1000, 1);
            EXPECT_EQ(fromPipe.status, 0);
            EXPECT_TRUE(fromPipe.out == one.out)
                << fromPipe.out.size() << " bytes, not " << one.out.size();
        }
    }
}

} // namespace
