#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace lexoria {

class CLexoriaDoc;
class CMainFrame;
class FileDialogs;
class PrintSystem;
class Prompter;
struct CommandLineInfo;

/// What a run takes from outside besides its arguments. The program passes
/// nothing but the streams; tests answer the questions and look at the window.
struct ProgramHooks
{
    /// Questions and messages; null: real message boxes on the main window.
    Prompter *prompter = nullptr;
    /// Open and save dialogs; null: the real ones.
    FileDialogs *dialogs = nullptr;
    /// The printers and print dialogs; null: the desktop's.
    std::function<std::unique_ptr<PrintSystem>()> printSystem;
    /// Called once the window is shown, just before the event loop runs.
    std::function<void(CMainFrame &, CLexoriaDoc &)> started;
    /// Help and version go to `out`, usage errors and unusable names to `err`.
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    /// The name that --help and messages show; empty: the executable's file
    /// name.
    QString programName;
};

/// Help, version and usage errors: answered from the command line alone,
/// before any toolkit object exists, so that they work without a display.
/// Returns the exit code (0, or 2 for a usage error) when the run ends here.
std::optional<int> answerWithoutWindow(
    const CommandLineInfo &commandLine, const QString &programName, std::FILE *out, std::FILE *err);

/// One whole run after the QApplication exists (which must have seen only
/// argv[0]): handing files to a running instance, start-up, the event loop
/// and shut-down. Returns the exit code: 0 for a normal end, help, version,
/// a handed-over file and a file printed by /p or /pt; 2 for a usage error;
/// 1 when the command line's file did not open, was not printed, or
/// unregistering left something behind.
int runProgram(const CommandLineInfo &commandLine, const ProgramHooks &hooks = {});
/// The same from the raw words of the command line (argv[1..]).
int runProgram(const QList<QByteArray> &rawArgs, const ProgramHooks &hooks = {});

} // namespace lexoria
