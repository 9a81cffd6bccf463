/*
 * Turns the raw words of a command line into one CommandLineInfo and prepares the texts and names
 * that go with it. The parser works in two passes: the first sorts words into switches, which set
 * the action or a flag, and plain words, which are collected in order; the second checks the
 * number of plain words against the action and assigns them to fields. Words stay bytes throughout
 * the parse, and decoding or escaping is left to separate helpers. Errors are returned as a result
 * with its own action, so nothing here prints or exits.
 */
#include "app/commandline.h"

#include "app/qttext.h"
#include "lexoria/core/codepage.h"
#include "lexoria/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace lexoria {

namespace Internal {

// None means only that the word is no known switch; the caller decides whether that makes it a
// file name or an error.
enum class Switch { None, Print, PrintTo, Dde, Unregister, Embedding, Automation, Help, Version };

// The three shell switches keep their letter case; the others are matched
// without it. Help and version exist only in the dashed forms, so a file
// called "/help" stays a file.
Switch switchFor(const QByteArray &body, bool dashed)
{
    if (body == "p")
        return Switch::Print;
    if (body == "pt")
        return Switch::PrintTo;
    if (body == "dde")
        return Switch::Dde;
    // Compares the whole word, so "/UNREGISTER" is a switch while "/unregister.txt" stays a file
    // name.
    const auto is
        = [&body](const char *word) { return body.compare(word, Qt::CaseInsensitive) == 0; };
    if (is("Unregister") || is("Unregserver"))
        return Switch::Unregister;
    if (is("Embedding"))
        return Switch::Embedding;
    if (is("Automation"))
        return Switch::Automation;
    if (dashed && (body == "h" || body == "help"))
        return Switch::Help;
    if (dashed && body == "version")
        return Switch::Version;
    return Switch::None;
}

// Starts from a fresh CommandLineInfo, so flags and names gathered before the error do not reach
// the caller.
CommandLineInfo usageError(const QString &message)
{
    CommandLineInfo info;
    info.action = CommandLineInfo::Action::UsageError;
    info.errorMessage = message;
    return info;
}

// A word for the one-line message: a line end or a control character in it
// would break the line, and bytes that are not UTF-8 would not show exactly.
QString shown(const QByteArray &word)
{
    return escapedFileName(word);
}

} // namespace Internal

// Switches and plain words may be mixed: "a.txt /p" gives the same result as "/p a.txt". If
// several switches set an action, the last one wins.
CommandLineInfo parseCommandLine(const QList<QByteArray> &args)
{
    using Internal::Switch;
    using Action = CommandLineInfo::Action;

    CommandLineInfo info;
    QList<QByteArray> words;
    bool switchesEnded = false;
    for (const QByteArray &arg : args) {
        // Only the first "--" is dropped; a second one is collected as a file name like any other
        // word.
        if (!switchesEnded && arg == "--") {
            switchesEnded = true;
            continue;
        }
        Switch sw = Switch::None;
        // The size test keeps a lone "-" or "/" out of the switch lookup, so both are collected as
        // plain words.
        if (!switchesEnded && arg.size() > 1 && (arg[0] == '/' || arg[0] == '-')) {
            const bool dashed = arg[0] == '-';
            // Strips one or two characters: "/p", "-p" and "--p" all give "p". "---p" gives "-p",
            // which matches nothing and is reported as unknown.
            const QByteArray body = arg.mid(dashed && arg.startsWith("--") ? 2 : 1);
            sw = Internal::switchFor(body, dashed);
            // Only dashed words fail here. An unmatched word with "/" keeps Switch::None and is
            // collected below as a possible absolute path.
            if (sw == Switch::None && dashed)
                return Internal::usageError(
                    QCoreApplication::translate("CommandLine", "unknown option '%1'")
                        .arg(Internal::shown(arg)));
        }
        switch (sw) {
        case Switch::None:
            words.append(arg);
            break;
        case Switch::Print:
            info.action = Action::FilePrint;
            break;
        case Switch::PrintTo:
            info.action = Action::FilePrintTo;
            break;
        case Switch::Dde:
            info.dde = true;
            break;
        case Switch::Unregister:
            info.action = Action::AppUnregister;
            break;
        case Switch::Embedding:
            info.embedding = true;
            break;
        case Switch::Automation:
            info.automation = true;
            break;
        case Switch::Help:
        case Switch::Version: {
            // Answers at once with a fresh result, so later words are not examined: "--help -x"
            // shows the help, while "-x --help" has already failed on "-x".
            CommandLineInfo answer;
            answer.action = sw == Switch::Help ? Action::Help : Action::Version;
            return answer;
        }
        }
    }

    // Holds for whichever action was chosen, so the cases below need not check the first word
    // again.
    if (!words.isEmpty() && words.first().isEmpty())
        return Internal::usageError(QCoreApplication::translate("CommandLine", "empty file name"));

    // Only now are all the words known, so counts can be checked wherever the switch stood among
    // them.
    switch (info.action) {
    case Action::ShellNew:
    case Action::FileOpen:
        if (!words.isEmpty()) {
            info.action = Action::FileOpen;
            // Taking the first word out leaves exactly the further files in words: "a b c" gives
            // fileName "a" and moreFiles "b", "c".
            info.fileName = words.takeFirst();
            for (const QByteArray &more : std::as_const(words)) {
                if (more.isEmpty())
                    return Internal::usageError(
                        QCoreApplication::translate("CommandLine", "empty file name"));
            }
            info.moreFiles = words;
        }
        break;
    case Action::FilePrint:
        if (words.size() != 1)
            return Internal::usageError(words.isEmpty()
                    ? QCoreApplication::translate(
                        "CommandLine", "/p needs the name of a file to print")
                    : QCoreApplication::translate("CommandLine", "/p prints exactly one file"));
        info.fileName = words.first();
        break;
    case Action::FilePrintTo:
        // The count must be exact, but only the file name has been checked for being empty; an
        // empty printer, driver or port passes through as given.
        if (words.size() != 4)
            return Internal::usageError(QCoreApplication::translate(
                "CommandLine", "/pt needs a file name, a printer, a driver and a port"));
        info.fileName = words[0];
        info.printerName = words[1];
        info.driverName = words[2];
        info.portName = words[3];
        break;
    case Action::AppUnregister:
        if (!words.isEmpty())
            return Internal::usageError(QCoreApplication::translate(
                "CommandLine", "/Unregister takes no file name, got '%1'")
                                            .arg(Internal::shown(words.first())));
        break;
    // The loop returns directly for these three, so they are listed only to cover the whole enum.
    case Action::Help:
    case Action::Version:
    case Action::UsageError:
        break;
    }
    return info;
}

QString usageText(const QString &programName)
{
    // One arg() call fills every %1 in the text.
    return QCoreApplication::translate("CommandLine",
        "Usage: %1 [FILE...]\n"
        "       %1 /p FILE\n"
        "       %1 /pt FILE PRINTER DRIVER PORT\n"
        "       %1 /Unregister\n"
        "\n"
        "Transliterates Russian text between Cyrillic and Latin letters.\n"
        "Opens FILE (.tlt: transliterated text, .txt: Cyrillic text); when Lexoria\n"
        "is already running, the file is handed to the running window.\n"
        "\n"
        "Every switch may be written with \"/\", \"-\" or \"--\". Since an absolute\n"
        "path begins with \"/\", any other word beginning with \"/\" is a file name.\n"
        "\n"
        "  -p, /p FILE                  print FILE on the default printer and end\n"
        "  -pt, /pt FILE PRINTER DRIVER PORT\n"
        "                               print FILE on the given printer and end\n"
        "  --unregister, /Unregister    remove Lexoria's desktop registration and\n"
        "  --unregserver, /Unregserver  all its settings, then end\n"
        "  --embedding, /Embedding      with /Unregister: no message\n"
        "  --automation, /Automation    accepted, no effect\n"
        "  --dde, /dde                  accepted, no effect\n"
        "  -h, --help                   show this help and end\n"
        "  --version                    show the version and end\n"
        "  --                           every later word is a file name\n"
        "\n"
        "p, pt and dde are matched with letter case, the other switches without.\n")
        .arg(programName);
}

QString versionText()
{
    return QStringLiteral("Lexoria " LEXORIA_VERSION "\n");
}

QString fileNameFromArg(const QByteArray &arg, bool *representable)
{
    const bool valid = isValidUtf8(std::string_view(arg.constData(), size_t(arg.size())));
    if (representable)
        *representable = valid;
    // An empty argument is valid UTF-8 and also yields an empty string, so only *representable
    // tells it from an undecodable name.
    return valid ? QString::fromUtf8(arg) : QString();
}

QString escapedFileName(const QByteArray &arg)
{
    QString shown;
    for (const char32_t c : decodeUtf8(std::string_view(arg.constData(), size_t(arg.size())))) {
        // decodeUtf8() gives a byte it cannot decode as RawByteBase plus that byte, which sets it
        // apart from a real character. Subtracting the base gets the byte back.
        const bool rawByte = c >= RawByteBase + 0x80 && c <= RawByteBase + 0xFF;
        // The backslash is escaped too, as \x5c, so a typed "\x0a" cannot be mistaken for an
        // escaped line feed.
        if (rawByte || c < 0x20 || c == 0x7F || c == U'\\') {
            const uint byte = rawByte ? uint(c - RawByteBase) : uint(c);
            // Padded to two lower-case hex digits: a line feed becomes \x0a, a stray byte 0xFF
            // becomes \xff.
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        } else {
            appendCodePoint(shown, c);
        }
    }
    return shown;
}

QString programNameFromArgv0(const char *argv0)
{
    // The name is empty for a null argv0 and for a path ending in "/"; both fall back to the fixed
    // name below.
    const QString name = argv0 ? QFileInfo(QFile::decodeName(argv0)).fileName() : QString();
    return name.isEmpty() ? QStringLiteral("lexoria") : name;
}

QList<QByteArray> rawArguments(int argc, char **argv)
{
    // Each word is copied, so the list does not depend on argv afterwards. With argc 0 or 1 the
    // list is empty.
    QList<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args.append(QByteArray(argv[i]));
    return args;
}

// m_argv points into m_program's buffer, so m_program must stay declared before it and must not be
// changed later. The closing null follows the convention for argv.
QtArguments::QtArguments(const char *argv0)
    : m_program(argv0 ? argv0 : "lexoria")
    , m_argv { m_program.data(), nullptr }
{
}

} // namespace lexoria
