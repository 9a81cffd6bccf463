#include "cli/translit.h"

#include "cli/filter.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/outputfile.h"
#include "cli/report.h"
#include "cli/streams.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"
#include "lexoria/core/transliterator.h"
#include "lexoria/version.h"

#include <algorithm>
#include <cerrno>

namespace lexoria::Cli {

using namespace Internal;

namespace {

// Table files are small; anything larger is not one.
constexpr std::size_t MaxTableFileSize = std::size_t(1) << 20;

// The core's reason, in the person's language.
std::string tableFileReason(const TableFileError &error)
{
    using Kind = TableFileError::Kind;
    switch (error.kind) {
    case Kind::InvalidUtf8:
        return tr("invalid UTF-8");
    case Kind::NoTab:
        return tr("no tab between the letter and its representation");
    case Kind::NotALetter:
        return tr("\"%1\" is not one of the 66 Russian letters", { error.subject });
    case Kind::LetterAgain:
        return tr("letter %1 again (first on line %2)",
            { error.subject, std::to_string(error.firstLine) });
    case Kind::LettersMissing: {
        const auto count
            = std::size_t(std::count(error.subject.begin(), error.subject.end(), ' ')) + 1;
        return trPlural(
            "%1 letter missing: %2", "%1 letters missing: %2", count, { error.subject });
    }
    case Kind::LineBreak:
        return tr("the entry of %1 holds a line break", { error.subject });
    case Kind::NotEncodable:
        return tr("the entry of %1 holds %2, which UTF-8 cannot carry",
            { error.subject, codePointName(error.codePoint) });
    case Kind::UnknownContext:
        return tr("\"%1\" is no context (start, end, after-vowel, after-consonant, after-sign, "
                  "before-vowel, before-consonant, before-sign, after- or before- a letter)",
            { error.subject });
    case Kind::ContextAgain: {
        const std::size_t blank = error.subject.find(' ');
        return tr("context %1 of %2 again (first on line %3)",
            { error.subject.substr(blank + 1), error.subject.substr(0, blank),
                std::to_string(error.firstLine) });
    }
    case Kind::HasContexts:
        return tr("the entry of %1 has a variant for a context, which only a context table can "
                  "hold",
            { error.subject });
    case Kind::None:
        break;
    }
    return error.reason;
}

bool readTableFile(const std::string &path, ContextTable *table, const Reporter &report)
{
    const int fd = lexoria::Internal::openForReading(path);
    if (fd < 0) {
        report.error(path, errnoText(errno));
        return false;
    }
    std::string bytes;
    std::string buf(BlockSize, '\0');
    for (;;) {
        const ByteCount n = readSome(fd, buf.data(), buf.size());
        if (n < 0) {
            report.error(path, errnoText(errno));
            lexoria::Internal::closeDescriptor(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf.data(), std::size_t(n));
        if (bytes.size() > MaxTableFileSize) {
            report.error(path, tr("too large for a table file (more than 1 MiB)"));
            lexoria::Internal::closeDescriptor(fd);
            return false;
        }
    }
    lexoria::Internal::closeDescriptor(fd);
    TableFileError error;
    const auto parsed = parseContextTableFile(bytes, &error);
    if (!parsed) {
        report.error(error.line > 0 ? path + ":" + std::to_string(error.line) : path,
            tableFileReason(error));
        return false;
    }
    *table = *parsed;
    return true;
}

int finish(Output &out, OutputFile *file, const Reporter &report)
{
    if (!out.flush()) {
        report.outputFailed(out.name(), out.error());
        return report.readerGone() ? lexoria::Internal::readerGoneStatus() : 1;
    }
    if (file) {
        std::string why;
        if (!file->commit(&why)) {
            report.error(out.name(), why);
            return 1;
        }
    }
    return 0;
}

} // namespace

int runTranslit(const std::vector<std::string> &args, const Streams &streams, SettingsStore *store)
{
    return runTranslit(args, streams, [store](std::string *) { return store; });
}

int runTranslit(
    const std::vector<std::string> &args, const Streams &streams, const SettingsSource &settings)
{
    // A reader that has gone shows up as EPIPE.
    const lexoria::Internal::BrokenPipeAsError brokenPipeAsError;
    const Reporter report(streams.err);
    Options o;
    if (const int status = parseOptions(args, &o, report))
        return status;

    // A standard stream that the run needs must be there: otherwise the text
    // would go nowhere, or a file opened later would take its number.
    const bool readsStandardInput = !o.help && !o.version && !o.printTable
        && (o.files.empty() || std::find(o.files.begin(), o.files.end(), "-") != o.files.end());
    const bool writesStandardOutput = o.help || o.version || !o.output;
    if (writesStandardOutput && !descriptorOpen(streams.out)) {
        report.error(tr("standard output"), tr("not open (the descriptor is closed)"));
        return 1;
    }
    if (readsStandardInput && !descriptorOpen(streams.in)) {
        report.error(tr("standard input"), tr("not open (the descriptor is closed)"));
        return 1;
    }
    const StandardDescriptorGuard keepStandardNumbers;

    if (o.help || o.version) {
        Output out(streams.out, tr("standard output"));
        if (o.help) {
            out.write(UsageLine);
            out.write(helpText());
        } else {
            out.write(std::string(Program) + " (Lexoria) " + LEXORIA_VERSION + "\n");
        }
        return finish(out, nullptr, report);
    }

    if (o.listTables) {
        Output out(streams.out, tr("standard output"));
        std::string list = "gost\tGOST 16876, built in\n"
                           "user\tthe user table kept in Lexoria's settings\n";
        for (const PresetTable &preset : presetTables())
            list += std::string(preset.name) + "\t" + std::string(preset.summary) + "\n";
        out.write(list);
        return finish(out, nullptr, report);
    }

    Transliterator translit;
    translit.BuildTables();
    std::optional<ContextTable> contextTable; // as read, for --print-table
    if (o.table == TableChoice::Settings || o.table == TableChoice::User) {
        std::string why;
        SettingsStore *store = settings ? settings(&why) : nullptr;
        if (!store && !why.empty()) {
            report.error(tr("settings"), why);
            return 1;
        }
        translit.setSettingsStore(store);
    }
    switch (o.table) {
    case TableChoice::Settings:
        translit.UseStoredTable();
        break;
    case TableChoice::Gost:
        translit.UseGostTable();
        break;
    case TableChoice::User:
        translit.UseUserTable(translit.LoadUserTable());
        break;
    case TableChoice::Preset:
        translit.UseContextTable(*presetContextTable(o.preset));
        break;
    case TableChoice::File: {
        ContextTable table;
        if (!readTableFile(o.tableFile, &table, report))
            return 1;
        translit.UseContextTable(table);
        contextTable = std::move(table);
        break;
    }
    }

    OutputFile file;
    if (o.output) {
        std::string why;
        if (!file.open(*o.output, &why)) {
            report.error(*o.output, why);
            return 1;
        }
    }
    Output out(o.output ? file.fd() : streams.out, o.output ? *o.output : tr("standard output"),
        o.output ? file.writeFunction() : nullptr);
    OutputFile *target = o.output ? &file : nullptr;
    if (o.output && file.synced())
        out.setSyncedAtEnd();

    if (o.printTable) {
        TableFileError error;
        if (o.table == TableChoice::Preset)
            contextTable = presetContextTable(o.preset);
        const auto text = contextTable ? formatContextTableFile(*contextTable, &error)
                                       : formatTableFile(translit.activeTable(), &error);
        if (!text) {
            report.error(tr("cannot write the table"), tableFileReason(error));
            return 1;
        }
        if (!out.write(*text)) {
            report.outputFailed(out.name(), out.error());
            return report.readerGone() ? lexoria::Internal::readerGoneStatus() : 1;
        }
        return finish(out, target, report);
    }

    if (o.files.empty())
        o.files.push_back("-");
    const unsigned threads = streams.threads
        ? streams.threads
        : std::clamp(lexoria::Internal::usableProcessors(), 1u, MaxThreads);
    // Before the filter takes the converters: switching prepares them anew.
    translit.UseFaithful(o.faithful);
    Filter filter(translit.converter(), o.toLatin, out, report, threads, streams.jobBytes,
        streams.threadsFrom, streams.threads != 0, translit.faithfulConverter());
    // As cat does: an input that fails is named and the others are still
    // converted, in order; only a failed output ends the run at once. A file
    // given with -o is then not replaced, since not everything was converted.
    bool inputFailed = false;
    for (const std::string &name : o.files) {
        Source src;
        const bool isStdin = name == "-";
        src.name = isStdin ? tr("standard input") : name;
        src.fd = isStdin ? streams.in : lexoria::Internal::openForReading(name);
        if (src.fd < 0) {
            report.error(name, errnoText(errno));
            inputFailed = true;
            continue;
        }
        const bool ok = filter.run(src, o.encoding);
        if (!isStdin)
            lexoria::Internal::closeDescriptor(src.fd);
        if (report.readerGone())
            return lexoria::Internal::readerGoneStatus();
        if (!ok && out.error() != 0)
            return 1;
        inputFailed = inputFailed || !ok;
    }
    if (inputFailed) {
        if (!out.flush()) {
            report.outputFailed(out.name(), out.error());
            return report.readerGone() ? lexoria::Internal::readerGoneStatus() : 1;
        }
        return 1;
    }
    return finish(out, target, report);
}

} // namespace lexoria::Cli
