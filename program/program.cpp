#include "program/program.h"

#include "app/commandline.h"
#include "app/lexoriaapp.h"
#include "app/prompter.h"
#include "app/qtsettingsstore.h"
#include "app/texts.h"
#include "document/lexoriadoc.h"
#include "document/mailsender.h"
#include "lexoria/core/settingskeys.h"
#include "platform/desktopintegration.h"
#include "platform/fileio.h"
#include "platform/singleinstance.h"
#include "ui/handoverwait.h"
#include "ui/lexoriaview.h"
#include "ui/mainframe.h"
#include "ui/messageboxprompter.h"
#include "ui/printservice.h"
#include "ui/qtfiledialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace lexoria {

namespace {

// While a dialog of the running program is open, a handed-over file waits;
// this is how often it looks again.
constexpr int ModalRetryMs = 100;

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

void print(std::FILE *stream, const QString &text)
{
    if (!stream)
        return;
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString absolutePath(const QString &name)
{
    return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
}

// Files handed over by later starts, opened one by one as by the Open
// command. A question of the program's own (a message box, a file dialog)
// must be answered first: opening in the middle of it would ask a second
// question on top of the first, or replace the text the first one is about.
class OpenRequests
{
public:
    OpenRequests(CLexoriaDoc &doc, CMainFrame &frame)
        : m_doc(doc)
        , m_frame(&frame)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { process(); });
    }

    void add(const QString &path)
    {
        m_pending.append(path);
        if (!m_busy)
            m_timer.start(0);
    }

private:
    void process()
    {
        if (m_busy)
            return;
        if (QApplication::activeModalWidget()) {
            m_timer.start(ModalRetryMs);
            return;
        }
        m_busy = true;
        while (!m_pending.isEmpty()) {
            const QString path = m_pending.takeFirst();
            // The user sees the window the file went to, also when opening
            // fails and only the message tells why.
            if (m_frame)
                m_frame->bringToFront();
            m_doc.OpenNamedFile(path);
            if (QApplication::activeModalWidget() && !m_pending.isEmpty())
                break;
        }
        m_busy = false;
        if (!m_pending.isEmpty())
            m_timer.start(ModalRetryMs);
    }

    CLexoriaDoc &m_doc;
    QPointer<CMainFrame> m_frame;
    QStringList m_pending;
    QTimer m_timer;
    bool m_busy = false;
};

// A file named on the command line: its bytes for messages and its
// absolute path, worked out once, for the hand-over and for opening. The
// path is empty when the bytes are no name a QString path can carry.
struct CommandLineFile
{
    QByteArray arg;
    QString path;
};

QList<CommandLineFile> commandLineFiles(const CommandLineInfo &commandLine)
{
    using Action = CommandLineInfo::Action;
    QList<QByteArray> args;
    if (commandLine.action == Action::FileOpen || commandLine.action == Action::FilePrint
        || commandLine.action == Action::FilePrintTo)
        args.append(commandLine.fileName);
    if (commandLine.action == Action::FileOpen)
        args.append(commandLine.moreFiles);
    QList<CommandLineFile> files;
    for (const QByteArray &arg : std::as_const(args)) {
        bool representable = false;
        const QString name = fileNameFromArg(arg, &representable);
        files.append({ arg, representable ? absolutePath(name) : QString() });
    }
    return files;
}

// One run with a window (or one that only unregisters), from the objects'
// construction to the shut-down; the only code that knows every part.
class Program
{
public:
    Program(const CommandLineInfo &commandLine, const ProgramHooks &hooks, QString programName)
        : m_commandLine(commandLine)
        , m_hooks(hooks)
        , m_programName(std::move(programName))
        , m_files(commandLineFiles(commandLine))
        , m_app(nullptr)
        , m_prompter(hooks.prompter ? *hooks.prompter : m_messageBoxes)
        , m_dialogs(hooks.dialogs ? hooks.dialogs : &m_fileDialogs)
    {
    }

    int run();

private:
    using Action = CommandLineInfo::Action;

    std::optional<int> handOverToRunningInstance();
    int unregister();
    bool createDocumentAndWindow();
    bool runCommandLine();
    bool openFile(const CommandLineFile &file);
    bool printFile();
    void showMainWindow();
    /// What a start does that the first window does not wait for: the
    /// desktop registration and the removal of crashed runs' leftovers.
    void keepHouse();
    int shutDown(int exitCode);

    const CommandLineInfo &m_commandLine;
    const ProgramHooks &m_hooks;
    const QString m_programName;
    QList<CommandLineFile> m_files;

    std::unique_ptr<InstanceServer> m_server;
    std::unique_ptr<DesktopIntegration> m_desktop;
    bool m_houseKept = false;
    QtSettingsStore m_store;
    CLexoriaApp m_app;
    MessageBoxPrompter m_messageBoxes;
    Prompter &m_prompter;
    QtFileDialogs m_fileDialogs;
    FileDialogs *m_dialogs;
    std::unique_ptr<CLexoriaDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<OpenRequests> m_requests;
    int m_commandLineExit = ExitFailed;
};

int Program::run()
{
    // A run that shows a window serves later starts; one that prints or
    // unregisters ends at once and leaves them to start on their own.
    if (const std::optional<int> handedOver = handOverToRunningInstance())
        return *handedOver;

    // A file-size limit must make a save fail with an error the document
    // reports, not end the program and lose the unsaved text.
    Internal::keepRunningPastFileSizeLimit();

    m_app.StartUp(&m_store);
    // Unregistering ends before any window and must not leave settings
    // written by one behind.
    if (m_commandLine.action == Action::AppUnregister)
        return shutDown(unregister());
    m_desktop = createDesktopIntegration(QCoreApplication::applicationFilePath());
    // Asking a desktop that has no global menu for one can cost more than the
    // rest of the menu bar.
    if (!m_desktop->mayShowGlobalMenu())
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    m_desktop->skipSessionBusThatCannotStart();
    if (!createDocumentAndWindow()) {
        m_desktop.reset(); // a start that failed registers nothing
        return shutDown(ExitFailed);
    }
    if (!runCommandLine())
        return shutDown(m_commandLineExit);
    showMainWindow();
    // The window is shown and painted (showMainWindow): the housekeeping
    // follows as soon as the event loop runs.
    QTimer::singleShot(0, m_frame.get(), [this] { keepHouse(); });
    if (m_hooks.started)
        m_hooks.started(*m_frame, *m_doc);
    return shutDown(QApplication::exec());
}

// The exit code when this run ends here: every file went to the running
// program, or the person gave up waiting for it.
std::optional<int> Program::handOverToRunningInstance()
{
    if (m_commandLine.action != Action::ShellNew && m_commandLine.action != Action::FileOpen)
        return std::nullopt;
    m_server = std::make_unique<InstanceServer>();
    const InstanceServer::ListenResult listening = m_server->listen();
    if (listening != InstanceServer::ListenResult::Listening)
        m_server.reset();
    if (listening != InstanceServer::ListenResult::AnotherInstance
        || m_commandLine.action != Action::FileOpen)
        return std::nullopt;
    // Files go to the running window in the order given, however long it is
    // busy: a window of this run beside it would make two windows on one
    // file. Those that it did not take (it ended meanwhile) open here. A
    // person who started from the desktop sees no standard error, so the
    // wait is also shown in a window, where it can be given up.
    std::unique_ptr<HandOverWaitWindow> window;
    while (!m_files.isEmpty()) {
        const CommandLineFile &file = m_files.first();
        const auto waiting = [this, &file, &window] {
            print(m_hooks.err,
                QCoreApplication::translate(
                    "CommandLine", "%1: the running Lexoria is busy; waiting for it to open %2\n")
                    .arg(m_programName, file.path));
            if (!QGuiApplication::primaryScreen())
                return; // no display to show a window on
            if (!window)
                window = std::make_unique<HandOverWaitWindow>();
            window->setFile(file.path);
            window->show();
            window->raise();
            window->activateWindow();
        };
        const auto keepWaiting = [&window] {
            // The window answers between the waits for the running program.
            QCoreApplication::processEvents();
            return !window || !window->cancelled();
        };
        const bool handedOver = !file.path.isEmpty()
            && sendToRunningInstance(file.path, -1, waiting, HandOverPatienceMs, keepWaiting);
        if (window && window->cancelled()) {
            // Every file still waiting is given up with it; each is named.
            for (const CommandLineFile &left : std::as_const(m_files))
                print(m_hooks.err,
                    QCoreApplication::translate(
                        "CommandLine", "%1: gave up waiting; %2 was not opened\n")
                        .arg(m_programName, left.path));
            return ExitFailed;
        }
        if (window)
            window->hide();
        if (!handedOver)
            break;
        m_files.removeFirst();
    }
    if (!m_files.isEmpty()) {
        // The running program ended meanwhile: this run takes its place, so
        // that later starts come to it rather than open windows of their own.
        m_server = std::make_unique<InstanceServer>();
        if (m_server->listen() != InstanceServer::ListenResult::Listening)
            m_server.reset();
        return std::nullopt;
    }
    return ExitOk;
}

int Program::unregister()
{
    const bool unregistered = createDesktopIntegration(QCoreApplication::applicationFilePath())
                                  ->unregisterApplication();
    const bool removed = m_store.removeAll();
    m_app.setUnregistering(true);
    // Nothing may read the store again: a read recreates its file.
    m_app.setSettingsStore(nullptr);
    if (!m_commandLine.embedding)
        m_prompter.show(text(unregistered && removed ? TXT_UNREGISTER_DONE : TXT_UNREGISTER_FAILED),
            Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
    return unregistered && removed ? ExitOk : ExitFailed;
}

bool Program::createDocumentAndWindow()
{
    m_doc = std::make_unique<CLexoriaDoc>(m_app, m_prompter, m_dialogs);
    m_doc->recentFiles().load(m_store);
    m_frame = std::make_unique<CMainFrame>(m_app, *m_doc, m_prompter);
    if (m_hooks.printSystem)
        m_frame->printing().setSystem(m_hooks.printSystem());
    m_messageBoxes.setWindow(m_frame.get());
    m_fileDialogs.setWindow(m_frame.get());
    return m_doc->StartNewText();
}

bool Program::runCommandLine()
{
    switch (m_commandLine.action) {
    case Action::FileOpen: {
        // With several names the run goes on when any of them opened.
        bool anyOpened = false;
        for (const CommandLineFile &file : std::as_const(m_files))
            anyOpened = openFile(file) || anyOpened;
        return anyOpened;
    }
    case Action::FilePrint:
    case Action::FilePrintTo:
        // Printed and ended; the exit status says whether it was printed.
        if (openFile(m_files.first()) && printFile())
            m_commandLineExit = ExitOk;
        return false;
    default:
        return true;
    }
}

// A name whose bytes no path can carry is reported as such, since "not
// found" would send the user looking for a file that may well be there.
bool Program::openFile(const CommandLineFile &file)
{
    if (file.path.isEmpty()) {
        const QString message
            = formatText(TXT_NAME_NOT_REPRESENTABLE, { escapedFileName(file.arg) });
        print(m_hooks.err, QStringLiteral("%1: %2\n").arg(m_programName, message));
        m_prompter.show(message, Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        return false;
    }
    return m_doc->OpenNamedFile(file.path);
}

// The text of a Cyrillic file is in the upper pane, that of a transliterated
// one in the lower pane alone: the pane that holds the file is printed.
bool Program::printFile()
{
    const bool lower = m_frame->upperPane()->isPaneEmpty() && !m_frame->lowerPane()->isPaneEmpty();
    CLexoriaView *pane = lower ? static_cast<CLexoriaView *>(m_frame->lowerPane())
                               : static_cast<CLexoriaView *>(m_frame->upperPane());
    PrintService &printing = m_frame->printing();
    if (m_commandLine.action == Action::FilePrintTo) {
        // The driver and port words belong to another print system; here
        // the printer's name says everything.
        return printing.printTo(QFile::decodeName(m_commandLine.printerName), pane->GetPaneText(),
            m_doc->title(), pane->font(), m_frame.get());
    }
    return printing.printDirect(pane->GetPaneText(), m_doc->title(), pane->font(), m_frame.get());
}

void Program::showMainWindow()
{
    m_frame->activateFrame();
    m_frame->repaint();
    m_frame->acceptDroppedFiles();
    // Logging off asks about unsaved changes as closing the window does; the
    // session then ends the program, which stores what a normal end stores.
    // Qt itself no longer closes the windows for it.
    CLexoriaDoc *doc = m_doc.get();
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, m_frame.get(), [doc](QSessionManager &manager) {
            if (manager.allowsInteraction() && !doc->QuerySaveChanges())
                manager.cancel();
            manager.release();
        });
    if (m_server) {
        m_requests = std::make_unique<OpenRequests>(*m_doc, *m_frame);
        OpenRequests *requests = m_requests.get();
        QObject::connect(m_server.get(), &InstanceServer::openRequested, m_frame.get(),
            [requests](const QString &path) { requests->add(path); });
    }
}

void Program::keepHouse()
{
    if (m_houseKept)
        return;
    m_houseKept = true;
    // At every start, so a moved program is found again; the desktop working
    // without it is no reason to stop.
    if (m_desktop)
        m_desktop->registerApplication();
    if (m_doc)
        m_doc->mail().removeLeftovers();
}

int Program::shutDown(int exitCode)
{
    // A run that ends before its event loop turned (printing from the command
    // line, a window closed at once) still does it.
    if (m_desktop)
        keepHouse();
    m_server.reset();
    m_requests.reset();
    // The window goes first and stores its placement and split; then the
    // modes and the preview pages, then the recent-file list: all in one
    // batch, so that the settings file is replaced once rather than for each
    // value.
    SettingsBatch exitBatch(&m_store);
    m_frame.reset();
    exitCode = m_app.ShutDown(exitCode);
    if (m_doc && !m_app.unregistering())
        m_doc->recentFiles().save(m_store);
    exitBatch.commit();
    m_doc.reset();
    return exitCode;
}

} // namespace

std::optional<int> answerWithoutWindow(
    const CommandLineInfo &commandLine, const QString &programName, std::FILE *out, std::FILE *err)
{
    switch (commandLine.action) {
    case CommandLineInfo::Action::Help:
        print(out, usageText(programName));
        return ExitOk;
    case CommandLineInfo::Action::Version:
        print(out, versionText());
        return ExitOk;
    case CommandLineInfo::Action::UsageError:
        print(err,
            QStringLiteral("%1: %2\n").arg(programName, commandLine.errorMessage)
                + QCoreApplication::translate(
                    "CommandLine", "Try '%1 --help' for more information.\n")
                      .arg(programName));
        return ExitUsage;
    default:
        return std::nullopt;
    }
}

int runProgram(const CommandLineInfo &commandLine, const ProgramHooks &hooks)
{
    const QString programName = hooks.programName.isEmpty()
        ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
        : hooks.programName;
    if (const std::optional<int> answered
        = answerWithoutWindow(commandLine, programName, hooks.out, hooks.err))
        return *answered;
    return Program(commandLine, hooks, programName).run();
}

int runProgram(const QList<QByteArray> &rawArgs, const ProgramHooks &hooks)
{
    return runProgram(parseCommandLine(rawArgs), hooks);
}

} // namespace lexoria
