// The program: one application object, one document, one main window.
#include "app/commandline.h"
#include "app/lexoriaapp.h"
#include "app/settingsstore.h"
#include "document/lexoriadoc.h"
#include "lexoria/core/settingskeys.h"
#include "ui/filedialogs.h"
#include "ui/mainframe.h"
#include "ui/messageboxprompter.h"
#include "ui/translations.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QList>

#include <memory>

using namespace lexoria;

int main(int argc, char *argv[])
{
    // The command line belongs to the program alone: Qt is given only the
    // program's name, so that no argument of the user's is taken as one of
    // Qt's options, and the parser sees the raw bytes.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication qtApp(qtArgc, qtArgv);
    QApplication::setOrganizationName(QString::fromUtf8(Settings::Organization));
    QApplication::setApplicationName(QString::fromUtf8(Settings::Application));
    installQtTranslations(qtApp);

    QtSettingsStore store;
    CLexoriaApp app(nullptr);
    MessageBoxPrompter prompter;
    QtFileDialogs dialogs;
    std::unique_ptr<CLexoriaDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    const CommandLineInfo commandLine = parseCommandLine(arguments);

    CLexoriaApp::StartUpSteps steps;
    steps.createDocumentAndWindow = [&] {
        doc = std::make_unique<CLexoriaDoc>(app, prompter, &dialogs);
        doc->recentFiles().load(store);
        frame = std::make_unique<CMainFrame>(app, *doc, prompter);
        prompter.setWindow(frame.get());
        dialogs.setWindow(frame.get());
        return doc->StartNewText();
    };
    steps.runCommandLine = [&] {
        // Shell open and registration, printing and unregistering join here,
        // before the window is first shown.
        switch (commandLine.action) {
        case CommandLineInfo::Action::FileOpen:
            doc->OpenNamedFile(QFile::decodeName(commandLine.fileName));
            for (const QByteArray &more : commandLine.moreFiles)
                doc->OpenNamedFile(QFile::decodeName(more));
            return true;
        default:
            return true;
        }
    };
    steps.showMainWindow = [&] { frame->activateFrame(); };

    int exitCode = 0;
    if (app.StartUp(&store, steps))
        exitCode = qtApp.exec();
    // The window goes first and stores its placement and split; then the
    // modes, the recent-file list and the preview pages.
    frame.reset();
    exitCode = app.ShutDown({[&](SettingsStore &s) {
                                if (doc)
                                    doc->recentFiles().save(s);
                            }},
                            exitCode);
    doc.reset();
    return exitCode;
}
