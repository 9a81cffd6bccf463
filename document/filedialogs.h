#pragma once

#include <QString>

namespace lexoria {

/// The open and save dialogs, behind an interface so that tests answer them
/// from a script. The real dialogs (titles, filters, default extension,
/// confirmation before replacing) belong to the window.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    /// The chosen file's path, the dialog starting in `folder` (the working
    /// folder when empty); "" when the user cancelled.
    virtual QString getOpenFileName(const QString &folder) = 0;
    /// The chosen file's path, starting from `proposed` (a name, or a path
    /// that names its own folder) in `folder`; "" when cancelled.
    virtual QString getSaveFileName(const QString &folder, const QString &proposed) = 0;
};

} // namespace lexoria
