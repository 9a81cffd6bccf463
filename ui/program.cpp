#include "ui/program.h"

#include "app/commandline.h"
#include "app/lexoriaapp.h"
#include "app/prompter.h"
#include "app/settingsstore.h"
#include "app/texts.h"
#include "document/lexoriadoc.h"
#include "lexoria/core/settingskeys.h"
#include "platform/desktopintegration.h"
#include "platform/singleinstance.h"
#include "ui/filedialogs.h"
#include "ui/mainframe.h"
#include "ui/messageboxprompter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <memory>

namespace lexoria {

namespace {

constexpr unsigned UnregisterDoneText = 61707;
constexpr unsigned UnregisterFailedText = 61708;
// How long a second start waits for the running program to take its file.
constexpr int HandOverTimeoutMs = 3000;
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

} // namespace

namespace Internal {

QString escapedFileName(const QByteArray &arg)
{
    QString shown;
    const auto *bytes = reinterpret_cast<const unsigned char *>(arg.constData());
    const qsizetype size = arg.size();
    qsizetype i = 0;
    auto escape = [&shown](unsigned char b) {
        shown += QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
    };
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F || lead == '\\')
                escape(lead);
            else
                shown += QChar(lead);
            ++i;
            continue;
        }
        // The length of a well-formed sequence, by its lead byte; overlong
        // forms, surrogates and values past U+10FFFF count as bad bytes.
        int length = 0;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        }
        bool good = length > 0 && i + length <= size;
        for (int k = 1; good && k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                good = false;
            else
                cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        if (good) {
            const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
            good = cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (!good) {
            escape(lead);
            ++i;
            continue;
        }
        shown += QString::fromUcs4(&cp, 1);
        i += length;
    }
    return shown;
}

} // namespace Internal

int runProgram(const QList<QByteArray> &rawArgs, const ProgramHooks &hooks)
{
    using Action = CommandLineInfo::Action;
    const CommandLineInfo commandLine = parseCommandLine(rawArgs);
    const QString programName = hooks.programName.isEmpty()
        ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
        : hooks.programName;

    switch (commandLine.action) {
    case Action::Help:
        print(hooks.out, usageText(programName));
        return ExitOk;
    case Action::Version:
        print(hooks.out, versionText());
        return ExitOk;
    case Action::UsageError:
        print(hooks.err,
            QStringLiteral("%1: %2\n").arg(programName, commandLine.errorMessage)
                + QCoreApplication::translate(
                    "CommandLine", "Try '%1 --help' for more information.\n")
                      .arg(programName));
        return ExitUsage;
    default:
        break;
    }

    QList<QByteArray> fileArgs;
    if (commandLine.action == Action::FileOpen || commandLine.action == Action::FilePrint
        || commandLine.action == Action::FilePrintTo)
        fileArgs.append(commandLine.fileName);
    if (commandLine.action == Action::FileOpen)
        fileArgs.append(commandLine.moreFiles);

    // A run that shows a window serves later starts; one that prints or
    // unregisters ends at once and leaves them to start on their own.
    std::unique_ptr<InstanceServer> server;
    if (commandLine.action == Action::ShellNew || commandLine.action == Action::FileOpen) {
        server = std::make_unique<InstanceServer>();
        const InstanceServer::ListenResult listening = server->listen();
        if (listening != InstanceServer::ListenResult::Listening)
            server.reset();
        if (listening == InstanceServer::ListenResult::AnotherInstance
            && commandLine.action == Action::FileOpen) {
            // Files go to the running window in the order given; those that it
            // did not take (it ended meanwhile) open in a window of this run.
            while (!fileArgs.isEmpty()) {
                bool representable = false;
                const QString name = fileNameFromArg(fileArgs.first(), &representable);
                if (!representable || !sendToRunningInstance(absolutePath(name), HandOverTimeoutMs))
                    break;
                fileArgs.removeFirst();
            }
            if (fileArgs.isEmpty())
                return ExitOk;
        }
    }

#ifdef SIGXFSZ
    // A file-size limit must make a save fail with an error the document
    // reports, not end the program and lose the unsaved text.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    QtSettingsStore store;
    CLexoriaApp app(nullptr);
    MessageBoxPrompter messageBoxes;
    Prompter &prompter = hooks.prompter ? *hooks.prompter : messageBoxes;
    QtFileDialogs fileDialogs;
    FileDialogs *dialogs = hooks.dialogs ? hooks.dialogs : &fileDialogs;
    std::unique_ptr<CLexoriaDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<OpenRequests> requests;
    int failureCode = ExitFailed;

    // Opens one command-line name; a name whose bytes no path can carry is
    // reported as such, since "not found" would send the user looking for a
    // file that may well be there.
    auto openArg = [&](const QByteArray &arg) {
        bool representable = false;
        const QString name = fileNameFromArg(arg, &representable);
        if (!representable) {
            const QString message
                = formatText(TXT_NAME_NOT_REPRESENTABLE, {Internal::escapedFileName(arg)});
            print(hooks.err, QStringLiteral("%1: %2\n").arg(programName, message));
            prompter.show(message, Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
            return false;
        }
        return doc->OpenNamedFile(name);
    };

    CLexoriaApp::StartUpSteps steps;
    steps.createDocumentAndWindow = [&] {
        // Unregistering ends before any window and must not leave settings
        // written by one behind.
        if (commandLine.action == Action::AppUnregister)
            return true;
        doc = std::make_unique<CLexoriaDoc>(app, prompter, dialogs);
        doc->recentFiles().load(store);
        frame = std::make_unique<CMainFrame>(app, *doc, prompter);
        messageBoxes.setWindow(frame.get());
        fileDialogs.setWindow(frame.get());
        return doc->StartNewText();
    };
    steps.runCommandLine = [&] {
        if (commandLine.action != Action::AppUnregister) {
            // At every start, so a moved program is found again; the desktop
            // working without it is no reason to stop.
            createDesktopIntegration(QCoreApplication::applicationFilePath())
                ->registerApplication();
        }
        switch (commandLine.action) {
        case Action::FileOpen: {
            // With several names the run goes on when any of them opened.
            bool anyOpened = false;
            for (const QByteArray &arg : std::as_const(fileArgs))
                anyOpened = openArg(arg) || anyOpened;
            return anyOpened;
        }
        case Action::FilePrint:
        case Action::FilePrintTo:
            if (openArg(commandLine.fileName))
                prompter.show(text(TXT_PRINTING_UNAVAILABLE), Prompter::Buttons::Ok,
                    Prompter::Icon::Exclamation);
            return false;
        case Action::AppUnregister: {
            const bool unregistered
                = createDesktopIntegration(QCoreApplication::applicationFilePath())
                      ->unregisterApplication();
            const bool removed = store.removeAll();
            app.setUnregistering(true);
            // Nothing may read the store again: a read recreates its file.
            app.setSettingsStore(nullptr);
            if (!commandLine.embedding)
                prompter.show(
                    text(unregistered && removed ? UnregisterDoneText : UnregisterFailedText),
                    Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
            failureCode = unregistered && removed ? ExitOk : ExitFailed;
            return false;
        }
        default:
            return frame != nullptr;
        }
    };
    steps.showMainWindow = [&] {
        frame->activateFrame();
        frame->repaint();
        frame->acceptDroppedFiles();
        // Logging off asks about unsaved changes as closing the window does;
        // the session then ends the program, which stores what a normal end
        // stores. Qt itself no longer closes the windows for it.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, frame.get(),
            [&doc](QSessionManager &manager) {
                if (manager.allowsInteraction() && !doc->QuerySaveChanges())
                    manager.cancel();
                manager.release();
            });

        if (server) {
            requests = std::make_unique<OpenRequests>(*doc, *frame);
            QObject::connect(server.get(), &InstanceServer::openRequested, frame.get(),
                [&requests](const QString &path) { requests->add(path); });
        }
    };

    int exitCode = failureCode;
    if (app.StartUp(&store, steps)) {
        if (hooks.started)
            hooks.started(*frame, *doc);
        exitCode = QApplication::exec();
    } else {
        exitCode = failureCode;
    }
    server.reset();
    requests.reset();
    // The window goes first and stores its placement and split; then the
    // modes, the recent-file list and the preview pages.
    frame.reset();
    exitCode = app.ShutDown({ [&](SettingsStore &s) {
        if (doc)
            doc->recentFiles().save(s);
    } },
        exitCode);
    doc.reset();
    return exitCode;
}

} // namespace lexoria
