// The program: the command line first, then one application object, one
// document, one main window.
#include "app/commandline.h"
#include "lexoria/core/settingskeys.h"
#include "program/program.h"
#include "ui/barstyle.h"
#include "ui/translations.h"

#include <QApplication>
#include <QStyle>

#include <cstdio>

using namespace lexoria;

int main(int argc, char *argv[])
{
    // The command line belongs to the program alone and is read from its raw
    // bytes before any toolkit object exists: help, version and usage errors
    // need no display. Qt is then given only the program's name, so that no
    // argument of the user's is taken as one of Qt's options (it would even
    // abort on some).
    const char *argv0 = argc > 0 ? argv[0] : nullptr;
    const CommandLineInfo commandLine = parseCommandLine(rawArguments(argc, argv));
    ProgramHooks hooks;
    hooks.programName = programNameFromArgv0(argv0);
    if (const auto answered = answerWithoutWindow(commandLine, hooks.programName, stdout, stderr))
        return *answered;

    QtArguments qtArguments(argv0);
    QApplication qtApp(qtArguments.argc(), qtArguments.argv());
    QApplication::setOrganizationName(QString::fromUtf8(Settings::Organization));
    QApplication::setApplicationName(QString::fromUtf8(Settings::Application));
    // Over the style the application chose (the desktop's, or the one the
    // environment asks for).
    QApplication::setStyle(new BarStyle(QApplication::style()->name()));
    installQtTranslations(qtApp);
    return runProgram(commandLine, hooks);
}
