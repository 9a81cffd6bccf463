#include "cli/translit.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"
#include "lexoria/core/transliterator.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef LEXORIA_VERSION
#define LEXORIA_VERSION "unknown"
#endif

namespace lexoria::Cli {

namespace {

constexpr std::string_view Program = "lexoria-translit";
constexpr std::size_t BlockSize = 64 * 1024;
// Converted text handed to the encoder at once; a Cyrillic block whose Latin
// form would be longer is converted in smaller pieces.
constexpr std::size_t MaxPieceOutput = std::size_t(4) << 20;
// Table files are small; anything larger is not one.
constexpr std::size_t MaxTableFileSize = std::size_t(1) << 20;

constexpr std::string_view UsageLine = "Usage: lexoria-translit [OPTION]... [FILE]...\n";

constexpr std::string_view HelpText
    = "Transliterates Russian text from Cyrillic to Latin letters or back, reading\n"
      "the FILEs in turn (standard input when there are none, or for -) and writing\n"
      "the converted text to standard output.\n"
      "\n"
      "  --to-latin            Cyrillic to Latin (the default)\n"
      "  --to-cyrillic         Latin to Cyrillic\n"
      "  --table gost|user     the built-in GOST 16876 table or the user table kept\n"
      "                        in Lexoria's settings; by default the table Lexoria\n"
      "                        has in use\n"
      "  --table-file FILE     the table in FILE: UTF-8, one line per letter: the\n"
      "                        letter, a tab, its representation (the rest of the\n"
      "                        line); all 66 letters once each; blank lines and\n"
      "                        lines starting with # are ignored; a CR before the\n"
      "                        line end is not part of the representation\n"
      "  --print-table         write the chosen table in that form and stop\n"
      "  --encoding auto|utf-8|windows-1251\n"
      "                        how the input is encoded; auto (the default) takes\n"
      "                        input that is valid UTF-8 (with or without a byte\n"
      "                        order mark) as UTF-8 and anything else as\n"
      "                        Windows-1251; the output keeps the input's encoding\n"
      "  -o, --output FILE     write to FILE instead; FILE is replaced only when\n"
      "                        everything was converted and written\n"
      "  --help                show this help and stop\n"
      "  --version             show the version and stop\n"
      "\n"
      "Characters that are not table letters pass through byte for byte, also line\n"
      "ends, NUL and bytes that are not valid in the input's encoding.\n"
      "\n"
      "Input of any size is converted in blocks of 64 KiB, so memory stays below\n"
      "about 64 MiB. Latin-to-Cyrillic input is cut only at characters that no\n"
      "table entry contains; a stretch of more than 1,048,576 characters without\n"
      "such a character is refused. With --encoding auto, standard input that is\n"
      "not a regular file is copied to a temporary file until its encoding is known.\n"
      "\n"
      "Exit status: 0 on success, 1 when an input, the table or the output failed,\n"
      "2 for a command-line error.\n";

enum class Encoding { Auto, Utf8, Windows1251 };
enum class TableChoice { Settings, Gost, User, File };

struct Options
{
    bool toLatin = true;
    bool directionGiven = false;
    TableChoice table = TableChoice::Settings;
    std::string tableFile;
    Encoding encoding = Encoding::Auto;
    std::optional<std::string> output;
    bool printTable = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

void writeAllIgnoringErrors(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        s.remove_prefix(std::size_t(n));
    }
}

class Reporter
{
public:
    explicit Reporter(int fd)
        : m_fd(fd)
    {
    }
    // "lexoria-translit: what: why"
    void error(std::string_view what, std::string_view why) const
    {
        std::string line(Program);
        line += ": ";
        line += what;
        if (!why.empty()) {
            line += ": ";
            line += why;
        }
        line += '\n';
        writeAllIgnoringErrors(m_fd, line);
    }
    int usage(std::string_view message) const
    {
        std::string text(Program);
        text += ": ";
        text += message;
        text += '\n';
        text += UsageLine;
        text += "Try 'lexoria-translit --help' for more information.\n";
        writeAllIgnoringErrors(m_fd, text);
        return 2;
    }

private:
    int m_fd;
};

std::string errnoText(int e)
{
    return std::strerror(e);
}

// Buffered writes to a descriptor; the first failure is kept and every later
// write is refused, so that nothing after a lost block can look complete.
class Output
{
public:
    Output(int fd, std::string name)
        : m_fd(fd)
        , m_name(std::move(name))
    {
    }
    const std::string &name() const { return m_name; }
    int error() const { return m_errno; }

    bool write(std::string_view s)
    {
        if (m_errno != 0)
            return false;
        m_buffer.append(s);
        return m_buffer.size() < BlockSize || flush();
    }
    bool flush()
    {
        std::string_view s(m_buffer);
        while (!s.empty() && m_errno == 0) {
            const ssize_t n = ::write(m_fd, s.data(), s.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                m_errno = errno;
            else if (n == 0)
                m_errno = EIO;
            else
                s.remove_prefix(std::size_t(n));
        }
        m_buffer.clear();
        return m_errno == 0;
    }

private:
    int m_fd;
    std::string m_name;
    std::string m_buffer;
    int m_errno = 0;
};

// The file behind -o: a temporary file beside the target, renamed over it only
// when everything has been written and flushed.
class OutputFile
{
public:
    ~OutputFile() { discard(); }

    bool open(const std::string &target, std::string *why)
    {
        m_target = target;
        const std::size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        m_temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
        m_fd = ::mkstemp(m_temp.data());
        if (m_fd < 0) {
            *why = errnoText(errno);
            m_temp.clear();
            return false;
        }
        // The new file gets the old one's permissions, or those a new file
        // would get.
        struct stat st;
        mode_t mode;
        if (::stat(target.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(m_fd, mode);
        return true;
    }
    int fd() const { return m_fd; }

    bool commit(std::string *why)
    {
        if (::fsync(m_fd) != 0 && errno != EINVAL) {
            *why = errnoText(errno);
            return false;
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            *why = errnoText(errno);
            return false;
        }
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            *why = errnoText(errno);
            return false;
        }
        m_temp.clear();
        return true;
    }
    void discard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
        m_temp.clear();
    }

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};

ssize_t readSome(int fd, char *buf, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// Feeds UTF-8 bytes through the validity check one block at a time: a
// sequence cut by the block's end is judged when the rest has arrived.
class Utf8Check
{
public:
    void feed(std::string_view block)
    {
        if (!m_valid)
            return;
        m_carry.append(block);
        const std::size_t n = utf8CompletePrefix(m_carry);
        m_valid = isValidUtf8(std::string_view(m_carry).substr(0, n));
        m_carry.erase(0, n);
    }
    bool valid() const { return m_valid; }
    bool validAtEnd() const { return m_valid && m_carry.empty(); }

private:
    std::string m_carry;
    bool m_valid = true;
};

// An input: the descriptor, and for standard input that had to be looked at
// first, the copy of what was read then.
struct Source
{
    int fd = -1;
    int spool = -1; // read first, then fd
    std::string name;

    ssize_t read(char *buf, std::size_t size)
    {
        if (spool >= 0) {
            const ssize_t n = readSome(spool, buf, size);
            if (n != 0)
                return n;
            ::close(spool);
            spool = -1;
        }
        return readSome(fd, buf, size);
    }
    ~Source()
    {
        if (spool >= 0)
            ::close(spool);
    }
};

int makeSpoolFile(std::string *why)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/lexoria-translit.XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        *why = path.substr(0, path.rfind('/')) + ": " + errnoText(errno);
        return -1;
    }
    ::unlink(path.c_str());
    return fd;
}

bool writeFd(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        s.remove_prefix(std::size_t(n));
    }
    return true;
}

// Decides between UTF-8 and Windows-1251 by reading the input once. A regular
// file is read to the end (or to the first byte that is not UTF-8) and then
// rewound; anything else is copied into an unlinked temporary file while it is
// read, so memory stays bounded. Returns false with the error reported.
bool detectEncoding(Source &src, Encoding *encoding, const Reporter &report)
{
    struct stat st;
    const off_t start = ::lseek(src.fd, 0, SEEK_CUR);
    const bool seekable = start >= 0 && ::fstat(src.fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string why;
    int spool = -1;
    if (!seekable) {
        spool = makeSpoolFile(&why);
        if (spool < 0) {
            report.error(src.name, "cannot keep a copy to detect the encoding: " + why);
            return false;
        }
    }
    Utf8Check check;
    std::string buf(BlockSize, '\0');
    for (;;) {
        const ssize_t n = readSome(src.fd, buf.data(), buf.size());
        if (n < 0) {
            report.error(src.name, errnoText(errno));
            if (spool >= 0)
                ::close(spool);
            return false;
        }
        if (n == 0)
            break;
        const std::string_view block(buf.data(), std::size_t(n));
        check.feed(block);
        if (spool >= 0 && !writeFd(spool, block)) {
            report.error(
                src.name, "cannot keep a copy to detect the encoding: " + errnoText(errno));
            ::close(spool);
            return false;
        }
        if (!check.valid())
            break; // Windows-1251; the rest need not be looked at
    }
    *encoding = check.validAtEnd() ? Encoding::Utf8 : Encoding::Windows1251;
    if (seekable) {
        if (::lseek(src.fd, start, SEEK_SET) != start) {
            report.error(src.name, errnoText(errno));
            return false;
        }
    } else {
        if (::lseek(spool, 0, SEEK_SET) != 0) {
            report.error(src.name, errnoText(errno));
            ::close(spool);
            return false;
        }
        src.spool = spool;
    }
    return true;
}

// Converts and writes one input.
class Filter
{
public:
    Filter(const Converter &converter, bool toLatin, Output &out, const Reporter &report)
        : m_converter(converter)
        , m_toLatin(toLatin)
        , m_out(out)
        , m_report(report)
    {
    }

    bool run(Source &src, Encoding encoding)
    {
        m_name = src.name;
        m_encoding = encoding;
        if (encoding == Encoding::Auto && !detectEncoding(src, &m_encoding, m_report))
            return false;
        std::string buf(BlockSize, '\0');
        std::string carry; // the start of a UTF-8 sequence cut by the block's end
        m_pending.clear();
        for (;;) {
            const ssize_t n = src.read(buf.data(), buf.size());
            if (n < 0) {
                m_report.error(m_name, errnoText(errno));
                return false;
            }
            if (n == 0)
                break;
            const std::string_view block(buf.data(), std::size_t(n));
            Text text;
            if (m_encoding == Encoding::Utf8) {
                carry.append(block);
                const std::size_t complete = utf8CompletePrefix(carry);
                text = decodeUtf8(std::string_view(carry).substr(0, complete));
                carry.erase(0, complete);
            } else {
                text = decodeWindows1251(block);
            }
            if (!feed(std::move(text), false))
                return false;
        }
        // A sequence still open at the end is not UTF-8: its bytes pass as they are.
        return feed(decodeUtf8(carry), true);
    }

private:
    bool feed(Text text, bool last)
    {
        if (m_toLatin)
            return convertToLatin(text);
        m_pending += text;
        std::size_t cut = m_pending.size();
        if (!last) {
            // Only after a character that no match can contain.
            while (cut > 0 && !m_converter.isLatBreak(m_pending[cut - 1]))
                --cut;
            if (m_pending.size() - cut > MaxUncutStretch) {
                m_report.error(m_name,
                    "more than 1,048,576 characters without a place where the text "
                    "may be cut (a character that no table entry contains); "
                    "refusing to hold it all in memory");
                return false;
            }
        }
        Text piece = m_pending.substr(0, cut);
        m_pending.erase(0, cut);
        if (m_converter.latToCyr(piece) != ConvertStatus::Done) {
            m_report.error(m_name, "the converted text would be too large");
            return false;
        }
        return emit(piece);
    }

    bool convertToLatin(Text &text)
    {
        if (text.empty())
            return true;
        if (m_converter.cyrToLatLength(text) > MaxPieceOutput) {
            if (text.size() == 1) {
                m_report.error(m_name,
                    "the table turns the letter " + encodeUtf8(text)
                        + " into more than 4,194,304 characters");
                return false;
            }
            Text second = text.substr(text.size() / 2);
            text.resize(text.size() / 2);
            return convertToLatin(text) && convertToLatin(second);
        }
        if (m_converter.cyrToLat(text) != ConvertStatus::Done) {
            m_report.error(m_name, "the converted text would be too large");
            return false;
        }
        return emit(text);
    }

    bool emit(const Text &text)
    {
        std::string bytes;
        if (m_encoding == Encoding::Utf8) {
            bytes = encodeUtf8(text);
        } else {
            std::size_t bad = 0;
            auto encoded = encodeWindows1251(text, &bad);
            if (!encoded) {
                m_report.error(m_name,
                    "the result holds " + codePointName(text[bad])
                        + ", which Windows-1251 cannot encode "
                          "(the table has characters outside that "
                          "code page)");
                return false;
            }
            bytes = std::move(*encoded);
        }
        if (!m_out.write(bytes)) {
            m_report.error(m_out.name(), errnoText(m_out.error()));
            return false;
        }
        return true;
    }

    const Converter &m_converter;
    bool m_toLatin;
    Output &m_out;
    const Reporter &m_report;
    std::string m_name;
    Encoding m_encoding = Encoding::Auto;
    Text m_pending; // Latin text after the last safe cut
};

// Parses the command line; returns 0 to go on, or the exit status of a usage
// error (already reported).
int parseOptions(const std::vector<std::string> &args, Options *o, const Reporter &report)
{
    bool tableGiven = false;
    bool tableFileGiven = false;
    bool directionLatin = false;
    bool directionCyrillic = false;
    bool endOfOptions = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (endOfOptions || arg == "-" || arg.empty() || arg[0] != '-') {
            o->files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (arg.rfind("--", 0) == 0) {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
        } else if (arg.size() > 2) {
            // -oFILE
            name = arg.substr(0, 2);
            value = arg.substr(2);
        }
        const bool takesValue = name == "--table" || name == "--table-file" || name == "--encoding"
            || name == "-o" || name == "--output";
        const bool known = takesValue || name == "--to-latin" || name == "--to-cyrillic"
            || name == "--print-table" || name == "--help" || name == "-h" || name == "--version";
        if (!known)
            return report.usage("unknown option '" + arg + "'");
        if (!takesValue && value)
            return report.usage("option '" + name + "' takes no value");
        if (takesValue && !value) {
            if (i + 1 >= args.size())
                return report.usage("option '" + name + "' needs a value");
            value = args[++i];
        }
        if (name == "--to-latin") {
            directionLatin = true;
            o->toLatin = true;
        } else if (name == "--to-cyrillic") {
            directionCyrillic = true;
            o->toLatin = false;
        } else if (name == "--table") {
            if (*value == "gost")
                o->table = TableChoice::Gost;
            else if (*value == "user")
                o->table = TableChoice::User;
            else
                return report.usage("--table takes gost or user, not '" + *value + "'");
            tableGiven = true;
        } else if (name == "--table-file") {
            o->table = TableChoice::File;
            o->tableFile = *value;
            tableFileGiven = true;
        } else if (name == "--encoding") {
            if (*value == "auto")
                o->encoding = Encoding::Auto;
            else if (*value == "utf-8" || *value == "UTF-8" || *value == "utf8")
                o->encoding = Encoding::Utf8;
            else if (*value == "windows-1251" || *value == "cp1251" || *value == "CP1251")
                o->encoding = Encoding::Windows1251;
            else
                return report.usage(
                    "--encoding takes auto, utf-8 or windows-1251, not '" + *value + "'");
        } else if (name == "-o" || name == "--output") {
            if (value->empty())
                return report.usage("option '" + name + "' needs a file name");
            o->output = *value;
        } else if (name == "--print-table") {
            o->printTable = true;
        } else if (name == "--help" || name == "-h") {
            o->help = true;
        } else if (name == "--version") {
            o->version = true;
        }
    }
    if (directionLatin && directionCyrillic)
        return report.usage("--to-latin and --to-cyrillic exclude each other");
    if (tableGiven && tableFileGiven)
        return report.usage("--table and --table-file exclude each other");
    if (o->printTable && !o->files.empty())
        return report.usage("--print-table reads no input files");
    return 0;
}

bool readTableFile(const std::string &path, Table *table, const Reporter &report)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report.error(path, errnoText(errno));
        return false;
    }
    std::string bytes;
    std::string buf(BlockSize, '\0');
    for (;;) {
        const ssize_t n = readSome(fd, buf.data(), buf.size());
        if (n < 0) {
            report.error(path, errnoText(errno));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf.data(), std::size_t(n));
        if (bytes.size() > MaxTableFileSize) {
            report.error(path, "too large for a table file (more than 1 MiB)");
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    TableFileError error;
    const auto parsed = parseTableFile(bytes, &error);
    if (!parsed) {
        report.error(error.line > 0 ? path + ":" + std::to_string(error.line) : path, error.reason);
        return false;
    }
    *table = *parsed;
    return true;
}

// Runs with SIGPIPE ignored, so that a reader that has gone shows up as EPIPE.
class IgnoreSigpipe
{
public:
    IgnoreSigpipe() { m_old = std::signal(SIGPIPE, SIG_IGN); }
    ~IgnoreSigpipe()
    {
        if (m_old != SIG_ERR)
            std::signal(SIGPIPE, m_old);
    }

private:
    void (*m_old)(int);
};

int finish(Output &out, OutputFile *file, const Reporter &report)
{
    if (!out.flush()) {
        report.error(out.name(), errnoText(out.error()));
        return 1;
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
    const IgnoreSigpipe ignoreSigpipe;
    const Reporter report(streams.err);
    Options o;
    if (const int status = parseOptions(args, &o, report))
        return status;

    if (o.help || o.version) {
        Output out(streams.out, "standard output");
        if (o.help) {
            out.write(UsageLine);
            out.write(HelpText);
        } else {
            out.write(std::string(Program) + " (Lexoria) " + LEXORIA_VERSION + "\n");
        }
        return finish(out, nullptr, report);
    }

    Transliterator translit(store);
    translit.BuildTables();
    switch (o.table) {
    case TableChoice::Settings:
        translit.CurrentTable = store
            ? store->ReadInt(Settings::CurrentTable.section, Settings::CurrentTable.name,
                Settings::CurrentTable.defaultValue)
            : 1;
        translit.InitActiveTable();
        break;
    case TableChoice::Gost:
        translit.UseGostTable();
        break;
    case TableChoice::User:
        translit.UseUserTable(translit.LoadUserTable());
        break;
    case TableChoice::File: {
        Table table;
        if (!readTableFile(o.tableFile, &table, report))
            return 1;
        translit.UseUserTable(table);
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
    Output out(o.output ? file.fd() : streams.out, o.output ? *o.output : "standard output");
    OutputFile *target = o.output ? &file : nullptr;

    if (o.printTable) {
        TableFileError error;
        const auto text = formatTableFile(translit.activeTable(), &error);
        if (!text) {
            report.error("cannot write the table", error.reason);
            return 1;
        }
        if (!out.write(*text)) {
            report.error(out.name(), errnoText(out.error()));
            return 1;
        }
        return finish(out, target, report);
    }

    if (o.files.empty())
        o.files.push_back("-");
    Filter filter(translit.converter(), o.toLatin, out, report);
    for (const std::string &name : o.files) {
        Source src;
        const bool isStdin = name == "-";
        src.name = isStdin ? "standard input" : name;
        src.fd = isStdin ? streams.in : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (src.fd < 0) {
            report.error(name, errnoText(errno));
            return 1;
        }
        const bool ok = filter.run(src, o.encoding);
        if (!isStdin)
            ::close(src.fd);
        if (!ok)
            return 1;
    }
    return finish(out, target, report);
}

} // namespace lexoria::Cli
