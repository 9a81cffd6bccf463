// The help module (lexoria-help): the manual's window with Qt Help (and Qt
// SQL under it), which the program loads when the manual is first asked for.
#include "ui/helpwindow.h"
#include "ui/moduleexport.h"

LEXORIA_SERVICE_MODULE_VERSION();

LEXORIA_MODULE_EXPORT lexoria::HelpViewer *lexoria_open_help_viewer(
    const QStringList &folders, const QString &cacheFolder, QString *error)
{
    using lexoria::HelpWindow;
    return HelpWindow::create(folders.isEmpty() ? HelpWindow::defaultFolders() : folders,
        cacheFolder.isEmpty() ? HelpWindow::defaultCacheFolder() : cacheFolder, error)
        .release();
}
