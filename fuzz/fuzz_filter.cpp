// The command-line filter, run in process, against the reference conversion.
//
// A random table (given as a table file, with or without variants for
// contexts) or a built-in one, a direction, the faithful way or not, an
// encoding (named or detected), thread and job sizes, and an input given as
// a regular file, as a pipe fed in pieces, or behind a filler that moves it
// across the 64 KiB block edge. What the filter writes must be what the
// reference makes of the whole decoded input (the reference passes; the
// faithful or the context converter on the text in one piece), encoded
// again (a UTF-8 mark passing unchanged); where the reference result cannot
// be encoded, or the input starts with a UTF-16 or UTF-32 mark, the filter
// must refuse with a message and status 1. (A pipe with the encoding
// detected may be judged by what came before a pause: either reading is
// then taken.) --print-table of the table file gives it back.
//
// To Latin, one run in three reads the input's bytes as Cyrillic words, fed
// through a pipe in small pieces, with a table whose forms depend on the
// letters next to them half the time: the filter converts each block as it
// comes, and a letter's form there must wait for the next block's first
// letters, which the reference sees at once.

#include "fuzzcheck.h"

#include "cli/translit.h"
#include "lexoria/core/codepage.h"
#include "lexoria/core/contextconverter.h"
#include "lexoria/core/contexttable.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"
#include "lexoria/core/textformat.h"
#include "platform/codepages.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace lexoria;

namespace {

const std::string &folder()
{
    static const std::string dir = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_filter.XXXXXX";
        FUZZ_CHECK(::mkdtemp(tmpl.data()), "a temporary folder");
        std::signal(SIGPIPE, SIG_IGN);
        return tmpl;
    }();
    return dir;
}

void writeFile(const std::string &path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0, "a temporary file");
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()), "written");
    ::close(fd);
}

std::string readBack(int fd)
{
    std::string s;
    char buf[65536];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, std::size_t(n));
    return s;
}

struct Run
{
    int status = -1;
    std::string out;
    std::string err;
};

// A pipe fed in pieces is read as it comes; a pipe fed piece by piece gets
// each piece only once the filter has read the one before, so that each is a
// block of its own.
enum class Feed { File, Pipe, PieceByPiece, AfterFiller };

Run runFilter(const std::vector<std::string> &args, const std::string &input, Feed feed,
    const std::vector<std::size_t> &pieces, Cli::Streams tuning)
{
    const std::string in = folder() + "/in", out = folder() + "/out", err = folder() + "/err";
    const int outFd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    tuning.out = outFd;
    tuning.err = errFd;
    Run r;
    if (feed == Feed::Pipe || feed == Feed::PieceByPiece) {
        int fds[2];
        FUZZ_CHECK(::pipe(fds) == 0, "a pipe");
        std::atomic<bool> readerDone = false;
        std::thread feeder([&] {
            std::string_view rest(input);
            for (std::size_t i = 0; !rest.empty(); ++i) {
                const std::size_t n = std::min(
                    rest.size(), pieces.empty() ? rest.size() : pieces[i % pieces.size()]);
                if (::write(fds[1], rest.data(), n) != ssize_t(n))
                    break;
                rest.remove_prefix(n);
                // Often enough the reader takes each piece as a block of its own.
                std::this_thread::yield();
                int waiting = 0;
                while (feed == Feed::PieceByPiece && !readerDone
                    && ::ioctl(fds[1], FIONREAD, &waiting) == 0 && waiting > 0)
                    std::this_thread::yield();
            }
            ::close(fds[1]);
        });
        tuning.in = fds[0];
        r.status = Cli::runTranslit(args, tuning, nullptr);
        readerDone = true;
        ::close(fds[0]);
        feeder.join();
    } else {
        writeFile(in, input);
        tuning.in = ::open(in.c_str(), O_RDONLY);
        r.status = Cli::runTranslit(args, tuning, nullptr);
        ::close(tuning.in);
    }
    r.out = readBack(outFd);
    r.err = readBack(errFd);
    ::close(outFd);
    ::close(errFd);
    return r;
}

// Characters the random tables are made of: Latin letters that entries share,
// Cyrillic letters (entries that feed each other), a character beyond the
// code pages and one beyond the Basic Multilingual Plane.
const char32_t Alphabet[] = { U'a', U'b', U'c', U'x', U'A', U'B', U'\'', U'"', U' ', U'#', U'\t',
    U'č', U'ž', U'\u00AB', U'а', U'Б', U'я', U'\u20AC', U'\U0001F600', U'\u0098' };

Table randomTable(FuzzedDataProvider &fdp)
{
    Table t;
    for (Text &e : t) {
        const int len = fdp.ConsumeIntegralInRange(0, 4) == 4 ? fdp.ConsumeIntegralInRange(0, 12)
                                                              : fdp.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < len; ++i)
            e.push_back(fdp.PickValueInArray(Alphabet));
    }
    return t;
}

// Variants for a few entries, each with contexts of its own; `general`:
// mostly contexts that many neighbours make (a vowel, a word's start...).
void addVariants(FuzzedDataProvider &fdp, ContextTable &t, bool general)
{
    for (int n = fdp.ConsumeIntegralInRange(1, 12); n > 0; --n) {
        auto &variants = t.variants[fdp.ConsumeIntegralInRange<std::size_t>(0, TableSize - 1)];
        TableVariant v;
        for (int c = fdp.ConsumeIntegralInRange(1, 3); c > 0; --c) {
            const int slot = general && fdp.ConsumeBool()
                ? fdp.ConsumeIntegralInRange(0, 7)
                : fdp.ConsumeIntegralInRange(0, ContextCount - 1);
            LetterContext context;
            context.kind = slot < 8 ? LetterContext::Kind(slot)
                                    : (slot < 8 + 33 ? LetterContext::Kind::AfterLetter
                                                     : LetterContext::Kind::BeforeLetter);
            context.letter = slot < 8 ? -1 : std::int8_t((slot - 8) % 33);
            // A context once an entry, as a table file allows.
            bool taken = false;
            for (const TableVariant &other : variants)
                taken = taken || std::count(other.contexts.begin(), other.contexts.end(), context);
            if (!taken && !std::count(v.contexts.begin(), v.contexts.end(), context))
                v.contexts.push_back(context);
        }
        for (int i = fdp.ConsumeIntegralInRange(0, 4); i > 0; --i)
            v.form.push_back(fdp.PickValueInArray(Alphabet));
        if (!v.contexts.empty())
            variants.push_back(std::move(v));
    }
}

// Each byte a lower-case letter, now and then a capital, a blank or a mark,
// in the encoding the filter reads.
std::string cyrillicWords(std::string_view bytes, const TextCodec &codec)
{
    const Table &letters = builtinCyrLetters();
    Text text;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 198)
            text += letters[std::size_t(b % 33) * 2 + 1];
        else if (b < 231)
            text += letters[std::size_t(b - 198) * 2];
        else
            text += U" ,.-\n"[b % 5];
    }
    const auto encoded = codec.encode(text, false);
    FUZZ_CHECK(encoded, "every code page holds the Russian letters");
    return *encoded;
}

struct EncodingChoice
{
    const char *name;
    bool detect;
    TextEncoding encoding;
};

const EncodingChoice Encodings[] = {
    { "auto", true, TextEncoding::Utf8 },
    { "utf-8", false, TextEncoding::Utf8 },
    { "windows-1251", false, TextEncoding::Windows1251 },
    { "koi8-r", false, TextEncoding::Koi8R },
    { "ibm866", false, TextEncoding::Ibm866 },
};

std::optional<TextCodec> codecOf(TextEncoding e)
{
    if (e == TextEncoding::Utf8)
        return TextCodec::utf8();
    if (e == TextEncoding::Windows1251)
        return TextCodec::windows1251();
    return systemTextCodec(e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const bool toLatin = fdp.ConsumeBool();
    // Cyrillic words are read as UTF-8: the forms with marks would not go
    // back into a code page, and the filter would refuse.
    const bool words = toLatin && fdp.ConsumeIntegralInRange(0, 2) == 0;
    const EncodingChoice &enc
        = words ? Encodings[fdp.ConsumeIntegralInRange(0, 1)] : fdp.PickValueInArray(Encodings);
    // 0 gost, 1 a preset, 2 a table file, 3 one with variants: one run in
    // nine, as the filter prepares such a table for long in this build;
    // Cyrillic words: a table with variants, or the BGN/PCGN preset (4),
    // whose е after a consonant is another form than at a word's start.
    int tableKind
        = std::array { 0, 0, 1, 1, 2, 2, 2, 2, 3 }[std::size_t(fdp.ConsumeIntegralInRange(0, 8))];
    if (words)
        tableKind = fdp.ConsumeBool() ? 3 : 4;
    const bool faithful = fdp.ConsumeBool();
    ContextTable table;
    std::vector<std::string> args
        = { toLatin ? "--to-latin" : "--to-cyrillic", "--encoding", enc.name };
    if (faithful)
        args.push_back("--faithful");
    if (tableKind == 0) {
        table.plain = builtinGostTable();
        args.insert(args.end(), { "--table", "gost" });
    } else if (tableKind == 1 || tableKind == 4) {
        const auto presets = presetTables();
        const std::string_view name = tableKind == 4
            ? "bgn"
            : presets[fdp.ConsumeIntegralInRange<std::size_t>(0, presets.size() - 1)].name;
        const auto p = std::find_if(
            presets.begin(), presets.end(), [&](const PresetTable &t) { return t.name == name; });
        FUZZ_CHECK(p != presets.end(), "the preset is there");
        if (!toLatin && !p->reversible)
            return 0;
        table = *presetContextTable(name);
        args.insert(args.end(), { "--table", std::string(name) });
    } else {
        table.plain = randomTable(fdp);
        if (tableKind == 3)
            addVariants(fdp, table, words);
        const auto file = formatContextTableFile(table);
        FUZZ_CHECK(file, "a table without line breaks can be written");
        writeFile(folder() + "/table", *file);
        args.insert(args.end(), { "--table-file", folder() + "/table" });
    }
    // The converter the filter must act as, on the whole text at once; kept
    // for the next input with the same table, as preparing one for a table
    // with variants takes long in this build.
    const Table &cyr = builtinCyrLetters();
    static std::unique_ptr<TextRoute> route;
    static std::optional<std::pair<ContextTable, bool>> routeFor;
    if (!routeFor || routeFor->first != table || routeFor->second != faithful) {
        route.reset();
        if (table.hasVariants())
            route = std::make_unique<ContextConverter>(table, faithful);
        else if (faithful)
            route = std::make_unique<FaithfulConverter>(cyr, table.plain);
        routeFor.emplace(table, faithful);
    }
    Cli::Streams tuning;
    tuning.threads = fdp.ConsumeIntegralInRange(1u, 3u);
    tuning.jobBytes = fdp.ConsumeBool() ? 0 : fdp.ConsumeIntegralInRange<std::size_t>(1, 5000);
    tuning.threadsFrom = fdp.ConsumeBool() ? 0 : fdp.ConsumeIntegralInRange<std::size_t>(1, 70000);
    // The filler costs the reference much time: one run in eight.
    Feed feed = fdp.PickValueInArray({ Feed::File, Feed::File, Feed::File, Feed::Pipe, Feed::Pipe,
        Feed::Pipe, Feed::Pipe, Feed::AfterFiller });
    std::vector<std::size_t> pieces;
    for (int i = fdp.ConsumeIntegralInRange(0, 4); i > 0; --i)
        pieces.push_back(fdp.ConsumeIntegralInRange<std::size_t>(1, words ? 9 : 300));
    std::string input = fdp.ConsumeRemainingBytesAsString();
    if (words) {
        input = cyrillicWords(input, *codecOf(enc.encoding));
        if (feed != Feed::AfterFiller) {
            feed = Feed::PieceByPiece;
            if (pieces.empty())
                pieces.push_back(3);
        }
    }
    if (feed == Feed::AfterFiller) {
        // Plain text up to just before the first block edge.
        const std::size_t edge = 65536 - std::min<std::size_t>(input.size(), 64) / 2;
        std::string filler;
        while (filler.size() < edge)
            filler += toLatin ? "word " : "slovo ";
        filler.resize(edge);
        input = filler + input;
    }

    // The reference: the bytes taken in the encoding the filter must choose.
    const std::string_view bytes(input);
    const bool wide = bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0
        || bytes.rfind(std::string_view("\0\0\xFE\xFF", 4), 0) == 0;
    const Run run = runFilter(args, input, feed, pieces, tuning);
    if (enc.detect && wide) {
        FUZZ_CHECK(run.status == 1 && run.err.find("byte-order mark") != std::string::npos,
            "input in UTF-16 or UTF-32 is refused with a message");
        return 0;
    }
    // What the filter must do when it takes the input to be in `encoding`.
    struct Expected
    {
        bool large = false; // written or refused, either will do
        bool unencodable = false;
        std::string out;
    };
    const auto expected = [&](TextEncoding encoding) {
        Expected e;
        std::string_view body = bytes;
        if (body.rfind("\xEF\xBB\xBF", 0) == 0) {
            e.out = body.substr(0, 3);
            body.remove_prefix(3);
        }
        const auto codec = codecOf(encoding);
        FUZZ_CHECK(codec, "this system has a table for every encoding");
        Text text = codec->decode(body, false);
        if (toLatin) {
            // Tables whose entries feed each other grow the text beyond what
            // a fuzzer's run should convert.
            const Converter converter(cyr, table.plain, SortLatOrder(table.plain));
            const std::size_t length
                = route ? route->cyrToLatLength(text) : converter.cyrToLatLength(text);
            if (length > (std::size_t(1) << 21)) {
                e.large = true;
                return e;
            }
        }
        const ConvertStatus status = route
            ? (toLatin ? route->cyrToLat(text) : route->latToCyr(text))
            : (toLatin ? Reference::CyrToLat(text, cyr, table.plain)
                       : Reference::LatToCyr(text, cyr, table.plain, SortLatOrder(table.plain)));
        FUZZ_CHECK(status == ConvertStatus::Done, "the reference converts");
        const auto encoded = codec->encode(text, false);
        e.unencodable = !encoded;
        if (encoded)
            e.out += *encoded;
        return e;
    };
    const auto matches = [&](const Expected &e) {
        if (e.large)
            return run.status == 0 || (run.status == 1 && !run.err.empty());
        if (e.unencodable)
            return run.status == 1 && run.err.find("cannot encode") != std::string::npos;
        return run.status == 0 && run.err.empty() && run.out == e.out;
    };
    std::vector<TextEncoding> candidates = { enc.encoding };
    if (enc.detect) {
        candidates = { isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1251 };
        // A pipe is judged by what came before its first pause, which a
        // feeder cannot rule out.
        if (feed == Feed::Pipe || feed == Feed::PieceByPiece)
            candidates = { TextEncoding::Utf8, TextEncoding::Windows1251 };
    }
    bool matched = false;
    for (const TextEncoding e : candidates)
        matched = matched || matches(expected(e));
    if (!matched) {
        const Expected first = expected(candidates.front());
        std::fprintf(stderr, "status %d, %zu bytes out, %zu expected, error: %s\n", run.status,
            run.out.size(), first.out.size(), run.err.c_str());
    }
    FUZZ_CHECK(matched,
        "the filter writes what the reference makes of the input, or refuses what the encoding "
        "cannot carry with a message");

    if (tableKind == 2 || tableKind == 3) {
        const Run printed = runFilter(
            { "--print-table", "--table-file", folder() + "/table" }, {}, Feed::File, {}, {});
        const auto back = parseContextTableFile(printed.out, nullptr);
        FUZZ_CHECK(printed.status == 0 && back && *back == table,
            "--print-table gives the table file's table back");
    }
    return 0;
}
