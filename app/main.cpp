// The program: one application object, one document, one main window.
#include "app/commandline.h"
#include "lexoria/core/settingskeys.h"
#include "ui/program.h"
#include "ui/translations.h"

#include <QApplication>

using namespace lexoria;

int main(int argc, char *argv[])
{
    // The command line belongs to the program alone: Qt is given only the
    // program's name, so that no argument of the user's is taken as one of
    // Qt's options (it would even abort on some), and the parser sees the
    // raw bytes.
    const QList<QByteArray> arguments = rawArguments(argc, argv);
    QtArguments qtArguments(argc > 0 ? argv[0] : nullptr);
    QApplication qtApp(qtArguments.argc(), qtArguments.argv());
    QApplication::setOrganizationName(QString::fromUtf8(Settings::Organization));
    QApplication::setApplicationName(QString::fromUtf8(Settings::Application));
    installQtTranslations(qtApp);
    return runProgram(arguments);
}
