#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace lexoria {

/// What a second start shows while the running Lexoria is too busy to take
/// its file: the message that standard error also gets, for a person who
/// started from the desktop and sees no terminal, and Cancel, which ends the
/// second start without a window of its own and without opening the file.
class HandOverWaitWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HandOverWaitWindow(QWidget *parent = nullptr);

    /// The file being handed over (its absolute path).
    void setFile(const QString &path);
    /// The text shown for that file.
    QString message() const;
    /// True once the person chose Cancel, pressed Escape or closed the window.
    bool cancelled() const { return m_cancelled; }

    /// The message for `path`; standard error tells the same.
    static QString messageFor(const QString &path);

protected:
    void reject() override;

private:
    QLabel *m_label;
    bool m_cancelled = false;
};

} // namespace lexoria
