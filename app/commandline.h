#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace lexoria {

/// What the command line asks a run to do. File names, printer, driver and
/// port stay the raw bytes of the argument vector until they are used, so a
/// name that is not valid in the locale's encoding still reaches the file
/// system unchanged.
struct CommandLineInfo
{
    enum class Action {
        ShellNew, ///< no file: a new, empty text
        FileOpen, ///< open fileName (then each of moreFiles in turn)
        FilePrint, ///< /p FILE: open, print without a dialog, end
        FilePrintTo, ///< /pt FILE PRINTER DRIVER PORT: likewise on that printer
        AppUnregister, ///< /Unregister, /Unregserver: remove registration and settings, end
        Help, ///< --help, -h: print usageText() to standard output, end successfully
        Version, ///< --version: print versionText() to standard output, end successfully
        UsageError, ///< print errorMessage and a hint to standard error, end with exit code 2
    };

    Action action = Action::ShellNew;
    QByteArray fileName;
    /// Further file names after the first, to be opened one after another
    /// (a desktop that hands over several selected files passes them all).
    QList<QByteArray> moreFiles;
    QByteArray printerName;
    QByteArray driverName;
    QByteArray portName;
    /// Started by the system to serve an embedded object: suppresses the
    /// message after unregistering and has no other effect.
    bool embedding = false;
    /// Started for automation: no effect of its own.
    bool automation = false;
    /// The shell's wait-for-a-request switch: accepted and otherwise ignored,
    /// since open requests arrive through the single-instance socket here.
    bool dde = false;
    /// Set with UsageError: one line, without the program name.
    QString errorMessage;
};

/// Parses argv[1..argc-1] (raw bytes, argv[0] excluded).
///
/// "/" introduces a switch only when the rest of the word is exactly one of
/// the switch words (p, pt, dde with letter case; Unregister, Unregserver,
/// Embedding, Automation without), because on this system an absolute path
/// begins with "/" too: any other word beginning with "/" is a file name.
/// "-" and "--" introduce the same switches plus help and version; an
/// unknown one is a usage error. A lone "--" ends the switches: every later
/// word is a file name, even "-x" or "/p". A lone "-" is a file name.
/// The first word that is not a switch is the file; after /pt the next
/// three are printer, driver and port.
CommandLineInfo parseCommandLine(const QList<QByteArray> &args);

/// The text printed for --help; programName is argv[0]'s file name.
QString usageText(const QString &programName);
/// The text printed for --version.
QString versionText();

/// Decodes a file-name argument the way the file system will see it: the
/// bytes of a name on this system are UTF-8. *representable (when given)
/// becomes false when they are not valid UTF-8: such a name cannot be opened
/// through a QString path, and the caller reports that the name cannot be
/// represented, never that the file was not found.
QString fileNameFromArg(const QByteArray &arg, bool *representable = nullptr);

/// A file-name argument for a message: valid UTF-8 as it is, every other
/// byte (and control characters and the backslash) as \xHH, so a name that
/// cannot become a path is still shown exactly.
QString escapedFileName(const QByteArray &arg);

/// The program's name for messages and --help: argv[0]'s file name.
QString programNameFromArgv0(const char *argv0);

/// argv[1..argc-1] as raw bytes, for parseCommandLine().
QList<QByteArray> rawArguments(int argc, char **argv);

/// The argument vector handed to QApplication: only argv[0]. Qt would
/// otherwise take -platform, -session, -reverse and others from the user's
/// words (even after "--") and abort on "-platform nosuch". The storage must
/// outlive the QApplication, which keeps references to argc and argv.
class QtArguments
{
public:
    explicit QtArguments(const char *argv0);
    QtArguments(const QtArguments &) = delete;
    QtArguments &operator=(const QtArguments &) = delete;

    int &argc() { return m_argc; }
    char **argv() { return m_argv.data(); }

private:
    QByteArray m_program;
    std::vector<char *> m_argv;
    int m_argc = 1;
};

} // namespace lexoria
