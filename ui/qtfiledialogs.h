#pragma once

#include "document/filedialogs.h"

#include <QPointer>
#include <QWidget>

namespace lexoria {

/// The program's open and save dialogs on QFileDialog: titles "Открыть" and
/// "Сохранить как", the transliterated-file filter first and every file
/// last, tlt proposed as the extension, a question before a file is
/// replaced, and no read-only box.
class QtFileDialogs final : public FileDialogs
{
public:
    explicit QtFileDialogs(QWidget *window = nullptr)
        : m_window(window)
    {
    }
    void setWindow(QWidget *window) { m_window = window; }

    QString getOpenFileName(const QString &folder) override;
    QString getSaveFileName(const QString &folder, const QString &proposed) override;

    /// The name filters, in order, as QFileDialog takes them.
    static QStringList nameFilters();

private:
    QPointer<QWidget> m_window;
};

} // namespace lexoria
