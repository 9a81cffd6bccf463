#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lexoria {

QString qtTranslationsPath()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installQtTranslations(QCoreApplication &app)
{
    // One translator for the whole run, owned by the application object.
    static const char name[] = "lexoria-qtbase-ru";
    if (app.findChild<QTranslator *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(QLatin1String(name));
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
            QStringLiteral("_"), qtTranslationsPath())) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

} // namespace lexoria
