#include "ui/qtfiledialogs.h"

#include "app/texts.h"

#include <QFileDialog>

namespace lexoria {

namespace {

// The filter's pattern follows its name in parentheses, which QFileDialog
// reads; "*.*" would miss files without a dot, so every file is "*".
QString filter(const QString &name, const QString &pattern)
{
    return name + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

QString defaultSuffix()
{
    QString ext = documentTypeField(DocumentTypeField::FilterExtension);
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

} // namespace

QStringList QtFileDialogs::nameFilters()
{
    // The texts already name their patterns ("... (*.tlt)"); the pattern Qt
    // matches follows in parentheses of its own, which the dialogs hide, so
    // that the name shown stays exactly the text.
    const QString tlt = documentTypeField(DocumentTypeField::FilterName);
    const QString all = text(TXT_ALL_FILES);
    return { filter(tlt, QLatin1Char('*') + documentTypeField(DocumentTypeField::FilterExtension)),
        filter(all, QStringLiteral("*")) };
}

QString QtFileDialogs::getOpenFileName(const QString &folder)
{
    QFileDialog dialog(m_window, text(TXT_OPEN_TITLE), folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(nameFilters());
    // A name typed without an extension means the .tlt file.
    dialog.setDefaultSuffix(defaultSuffix());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtFileDialogs::getSaveFileName(const QString &folder, const QString &proposed)
{
    QFileDialog dialog(m_window, text(TXT_SAVE_AS_TITLE), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(nameFilters());
    dialog.setDefaultSuffix(defaultSuffix());
    // Qt asks before replacing a file unless told otherwise.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace lexoria
