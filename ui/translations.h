#pragma once

class QCoreApplication;
class QString;

namespace lexoria {

/// Loads Qt's own Russian texts (qtbase_ru from Qt's translations folder)
/// into the application, so the standard buttons and dialogs read in Russian
/// beside the program's own texts, whatever the system's language. Returns
/// false when the catalogue is not installed; Qt then stays in English.
bool installQtTranslations(QCoreApplication &app);

/// The folder the catalogue is looked up in.
QString qtTranslationsPath();

} // namespace lexoria
