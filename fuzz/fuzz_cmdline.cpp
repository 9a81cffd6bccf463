// The command lines of both programs: words split at NUL bytes.
//
// lexoria-translit: either a usage error (status 2) with a message on
// standard error that names the program, or options that, written back as a
// canonical command line (every option spelt out, "--", the files), parse to
// the same options. lexoria: either a usage error with a one-line message,
// or an action that, written back likewise, parses to the same.

#include "fuzzcheck.h"

#include "app/commandline.h"
#include "cli/options.h"
#include "cli/report.h"

#include <QCoreApplication>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lexoria;
namespace C = lexoria::Cli::Internal;

namespace {

// The loop runs while pos is at most the size, so a NUL at the very end still yields a last empty
// word: "a\0" gives "a" and "", and a lone NUL gives two empty words. Input of no bytes gives no
// words at all.
std::vector<std::string> words(std::string_view bytes)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= bytes.size() && !bytes.empty()) {
        // With no NUL left, find returns npos and min turns it into the size; pos then becomes
        // size + 1, which ends the loop.
        const std::size_t end = std::min(bytes.find('\0', pos), bytes.size());
        out.emplace_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

struct Parsed
{
    int status;
    C::Options options;
    std::string message;
};

// Hands the parser the write end of a pipe as its error stream, then reads back what was reported.
// Nothing drains the pipe until the parser returns, so a message has to fit in the pipe's buffer.
Parsed parseFilter(const std::vector<std::string> &args)
{
    int fds[2];
    FUZZ_CHECK(::pipe(fds) == 0, "a pipe");
    Parsed p;
    p.status = C::parseOptions(args, &p.options, C::Reporter(fds[1]));
    ::close(fds[1]);
    char buf[4096];
    ssize_t n;
    // read returns 0 only once the write end is closed, hence the close before this loop; without
    // it the loop would wait forever.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        p.message.append(buf, std::size_t(n));
    ::close(fds[0]);
    return p;
}

// An unset encoding is written as "auto", which has to parse back to unset for the round trip to
// hold.
std::string encodingName(const std::optional<lexoria::TextEncoding> &e)
{
    return e ? std::string(lexoria::textEncodingName(*e).name) : std::string("auto");
}

std::vector<std::string> canonical(const C::Options &o)
{
    std::vector<std::string> a = { o.toLatin ? "--to-latin" : "--to-cyrillic" };
    switch (o.table) {
    // No word is written, so a command line without a table option must parse to Settings again.
    case C::TableChoice::Settings:
        break;
    case C::TableChoice::Gost:
        a.insert(a.end(), { "--table", "gost" });
        break;
    case C::TableChoice::User:
        a.insert(a.end(), { "--table", "user" });
        break;
    case C::TableChoice::Preset:
        a.insert(a.end(), { "--table", o.preset });
        break;
    case C::TableChoice::File:
        a.insert(a.end(), { "--table-file", o.tableFile });
        break;
    }
    a.insert(a.end(), { "--encoding", encodingName(o.encoding) });
    // Tests whether a name was given, not whether it is empty: an empty name is still written, as
    // "-o" and "".
    if (o.output)
        a.insert(a.end(), { "-o", *o.output });
    for (const auto &[on, word] :
        { std::pair { o.printTable, "--print-table" }, { o.listTables, "--list-tables" },
            { o.help, "--help" }, { o.version, "--version" } }) {
        if (on)
            a.push_back(word);
    }
    // Keeps a file whose name looks like an option, such as "-o", a file on the second parse.
    a.push_back("--");
    a.insert(a.end(), o.files.begin(), o.files.end());
    return a;
}

// The table file and preset name count only when the table choice uses them, because canonical()
// writes them only then; a value left by an overridden option would not come back.
bool same(const C::Options &x, const C::Options &y)
{
    return x.toLatin == y.toLatin && x.table == y.table
        && (x.table != C::TableChoice::File || x.tableFile == y.tableFile)
        && (x.table != C::TableChoice::Preset || x.preset == y.preset) && x.encoding == y.encoding
        && x.output == y.output && x.printTable == y.printTable && x.listTables == y.listTables
        && x.help == y.help && x.version == y.version && x.files == y.files;
}

void checkFilter(const std::vector<std::string> &args)
{
    const Parsed p = parseFilter(args);
    if (p.status != 0) {
        FUZZ_CHECK(p.status == 2, "a usage error has status 2");
        // The prefix has 18 characters, so a size above 20 asks for at least three more after it.
        FUZZ_CHECK(p.message.rfind("lexoria-translit: ", 0) == 0 && p.message.size() > 20,
            "a usage error says what is wrong");
        return;
    }
    FUZZ_CHECK(p.message.empty(), "an accepted command line says nothing");
    for (const std::string &f : p.options.files)
        FUZZ_CHECK(std::find(args.begin(), args.end(), f) != args.end(), "files are words given");
    const Parsed again = parseFilter(canonical(p.options));
    FUZZ_CHECK(again.status == 0 && same(again.options, p.options),
        "the options written back parse to the same");
}

using Action = CommandLineInfo::Action;

// Switches come first, then "--", then the names, whose order alone tells the parser which is
// which.
QList<QByteArray> canonical(const CommandLineInfo &info)
{
    QList<QByteArray> a;
    switch (info.action) {
    // Help and version return alone, so same() also requires that the first parse kept no files or
    // flags beside them.
    case Action::Help:
        return { "--help" };
    case Action::Version:
        return { "--version" };
    case Action::FilePrint:
        a.append("/p");
        break;
    case Action::FilePrintTo:
        a.append("/pt");
        break;
    case Action::AppUnregister:
        a.append("/Unregister");
        break;
    default:
        break;
    }
    if (info.embedding)
        a.append("/Embedding");
    if (info.automation)
        a.append("/Automation");
    if (info.dde)
        a.append("/dde");
    a.append("--");
    if (info.action != Action::ShellNew && info.action != Action::AppUnregister)
        a.append(info.fileName);
    a.append(info.moreFiles);
    // The printer, driver and port follow all files: "/pt", "--", file, printer, driver, port.
    if (info.action == Action::FilePrintTo)
        a.append({ info.printerName, info.driverName, info.portName });
    return a;
}

// The error message is not compared; a second parse ending in a usage error already differs in its
// action.
bool same(const CommandLineInfo &x, const CommandLineInfo &y)
{
    return x.action == y.action && x.fileName == y.fileName && x.moreFiles == y.moreFiles
        && x.printerName == y.printerName && x.driverName == y.driverName
        && x.portName == y.portName && x.embedding == y.embedding && x.automation == y.automation
        && x.dde == y.dde;
}

void checkWindow(const std::vector<std::string> &args)
{
    QList<QByteArray> raw;
    for (const std::string &w : args)
        raw.append(QByteArray(w.data(), qsizetype(w.size())));
    const CommandLineInfo info = parseCommandLine(raw);
    if (info.action == Action::UsageError) {
        FUZZ_CHECK(!info.errorMessage.isEmpty(), "a usage error says what is wrong");
        FUZZ_CHECK(!info.errorMessage.contains(QLatin1Char('\n')), "in one line");
        return;
    }
    // An empty name passes, since an action may come without a file.
    for (const QByteArray &f : QList<QByteArray> { info.fileName } + info.moreFiles)
        FUZZ_CHECK(f.isEmpty() || raw.contains(f), "files are words given");
    const CommandLineInfo again = parseCommandLine(canonical(info));
    FUZZ_CHECK(same(again, info), "the command line written back parses to the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_cmdline";
    static char *argv[] = { name, nullptr };
    // QCoreApplication keeps references to argc and argv, so they are static as well; the one
    // object is built on the first input and serves all later ones.
    static QCoreApplication app(argc, argv);
    const std::vector<std::string> args
        = words(std::string_view(reinterpret_cast<const char *>(data), size));
    checkFilter(args);
    checkWindow(args);
    return 0;
}
